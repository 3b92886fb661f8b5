// The simulator's polling thread and its public operations.
#include "tools/devsim/simulator.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace devsim {
namespace {

// Input without any ";" is dropped beyond this length.
constexpr std::size_t kLongestFrame = 4096;
// Stream of the seed for the fault rules' draws.
constexpr std::uint64_t kFaultStream = 3;

}  // namespace

// The model is built from the member config_, since the parameter has been moved from by then;
// this relies on config_ being declared before model_.
Simulator::Simulator(Config config)
    : config_(std::move(config)), created_(Clock::now()), model_(config_), faultRng_(config_.seed, kFaultStream, 0) {}

Simulator::~Simulator() { stop(); }

void Simulator::start() {
  std::unique_lock lock(mutex_);
  if (running_) return;
  int fds[2];
  if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category(), "pipe");
  wakeRead_ = Fd(fds[0]);
  wakeWrite_ = Fd(fds[1]);
  if (!config_.transcriptPath.empty()) {
    transcriptFile_.open(config_.transcriptPath, std::ios::out | std::ios::trunc | std::ios::binary);
    if (!transcriptFile_)
      throw std::system_error(std::make_error_code(std::errc::io_error), config_.transcriptPath);
  }
  pty_ = Pty::Open();
  slave_ = pty_->slavePath();
  if (!config_.linkPath.empty()) PointLink(config_.linkPath, slave_);
  // Set only after everything that opens files: if one of those steps throws, running_ stays false
  // and stop() does not join a thread that never began.
  running_ = true;
  stopping_ = false;
  // The new thread first waits for mutex_, which start() holds until it returns, so Run() sees the
  // finished state.
  thread_ = std::thread([this] { Run(); });
}

void Simulator::stop() {
  {
    // The lock ends with this block. Run() needs the mutex to see stopping_ and leave, so joining
    // while holding it would deadlock.
    std::lock_guard lock(mutex_);
    if (!running_) return;
    stopping_ = true;
  }
  // The polling thread may be asleep in poll() without a time limit; a byte in the pipe wakes it.
  // The byte's value is never looked at, only the flags are.
  const char wake = 's';
  [[maybe_unused]] const ssize_t n = ::write(wakeWrite_.get(), &wake, 1);
  thread_.join();
  std::lock_guard lock(mutex_);
  if (!config_.linkPath.empty() && !slave_.empty()) RemoveLinkIfOurs(config_.linkPath, slave_);
  pty_.reset();
  slave_.clear();
  pending_.clear();
  output_.clear();
  running_ = false;
  replugRequested_ = false;
  changed_.notify_all();
}

std::string Simulator::slavePath() const {
  std::lock_guard lock(mutex_);
  return slave_;
}

void Simulator::addFault(const std::string& rule) {
  // Parsed before locking, so a malformed rule throws with the list unchanged.
  FaultRule parsed = ParseFaultRule(rule);
  std::lock_guard lock(mutex_);
  faults_.push_back(std::move(parsed));
}

void Simulator::setReady(bool ready) {
  std::lock_guard lock(mutex_);
  model_.SetReady(ready);
}

void Simulator::replug() {
  std::unique_lock lock(mutex_);
  if (!running_ || pty_) return;
  replugRequested_ = true;
  const char wake = 'r';
  [[maybe_unused]] const ssize_t n = ::write(wakeWrite_.get(), &wake, 1);
  // Waiting releases the mutex so that the polling thread can do the work. The request also counts
  // as done when no new pty could be opened; slavePath() is then still empty.
  changed_.wait(lock, [this] { return !replugRequested_ || !running_; });
}

std::vector<Event> Simulator::transcript() const {
  std::lock_guard lock(mutex_);
  return events_;
}

bool Simulator::waitForFrames(std::size_t n, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  // Run() holds the mutex while it handles a frame, so once the count is seen here the frame's
  // events are recorded too. Its reply may still be waiting for its due time.
  return changed_.wait_for(lock, timeout, [&] { return frames_ >= n; });
}

double Simulator::NowMs() const {
  // Counts from construction, not from start().
  return std::chrono::duration<double, std::milli>(Clock::now() - created_).count();
}

void Simulator::Record(Event::Kind kind, std::string text, char command, std::optional<Specimen> specimen,
                       std::optional<Firing> firing) {
  Event event;
  event.kind = kind;
  event.ms = NowMs();
  event.text = std::move(text);
  event.command = command;
  event.specimen = std::move(specimen);
  event.firing = std::move(firing);
  // Written before the event is moved into events_, and flushed each time so that the file can be
  // followed while the program runs.
  if (transcriptFile_.is_open()) transcriptFile_ << ToJson(event) << '\n' << std::flush;
  events_.push_back(std::move(event));
  changed_.notify_all();
}

void Simulator::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    // Sleep until input, a wake-up, the next due write or the timed replug.
    int timeoutMs = -1;
    std::optional<Clock::time_point> next;
    if (!pending_.empty()) next = pending_.begin()->first;
    if (replugAt_ && (!next || *replugAt_ < *next)) next = replugAt_;
    if (next) {
      // Rounded up: with 0.4 ms left, rounding down would give 0 and poll() would spin until the
      // write is due. An overdue time becomes 0; a wait over a minute is cut to 60000 and worked
      // out again on the next pass.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(*next - Clock::now()).count();
      timeoutMs = static_cast<int>(std::clamp<std::int64_t>(left, 0, 60000));
    }
    // poll() skips an entry with descriptor -1, so while unplugged only the pipe and the timeout
    // wake the thread.
    pollfd fds[2] = {{wakeRead_.get(), POLLIN, 0}, {-1, 0, 0}};
    // POLLOUT is asked for only while output is left over; a writable master would otherwise end
    // every poll() at once.
    if (pty_) fds[1] = {pty_->master(), static_cast<short>(POLLIN | (output_.empty() ? 0 : POLLOUT)), 0};
    lock.unlock();
    const int ready = ::poll(fds, 2, timeoutMs);
    lock.lock();
    if (ready < 0 && errno != EINTR) break;
    if (fds[0].revents & POLLIN) {
      char drain[64];
      // Empties the pipe, as a leftover byte would wake the next poll() again; the read end is
      // non-blocking, so the loop ends.
      while (::read(wakeRead_.get(), drain, sizeof drain) > 0) {
      }
    }
    if (stopping_) break;
    // A call of replug() and the timer share this path, and either one clears the other. After a
    // failed Replug() the timer is gone as well, so only a new call tries again.
    if (replugRequested_ || (replugAt_ && Clock::now() >= *replugAt_)) {
      if (!pty_) Replug();
      replugRequested_ = false;
      replugAt_.reset();
      changed_.notify_all();
    }
    if (pty_ && (fds[1].revents & POLLIN)) ReadInput();
    WriteDue();
  }
}

void Simulator::ReadInput() {
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(pty_->master(), buf, sizeof buf);
    if (n <= 0) break;
    input_.append(buf, static_cast<std::size_t>(n));
  }
  std::size_t start = 0;
  // pty_ is tested before each frame because a fault may unplug the device inside HandleFrame,
  // which also empties input_. From "K1M;K1" this handles "K1M;" and keeps "K1" for the next read.
  for (std::size_t semi; pty_ && (semi = input_.find(';', start)) != std::string::npos; start = semi + 1)
    HandleFrame(input_.substr(start, semi + 1 - start));
  input_.erase(0, start);
  if (input_.size() > kLongestFrame) input_.clear();
}

bool Simulator::Matches(const FaultRule& rule, char letter, int specimen) {
  if (rule.command != '*' && rule.command != letter) return false;
  switch (rule.when) {
    case FaultRule::When::Always: return true;
    // counts_ already includes the current command, so index 1 means the first. A "*" rule uses
    // the count over all letters.
    case FaultRule::When::Nth: return counts_[rule.command] == rule.index;
    case FaultRule::When::Specimen: return specimen == rule.index;
    case FaultRule::When::Chance: return faultRng_.Chance(rule.probability);
  }
  return false;
}

void Simulator::HandleFrame(const std::string& frame) {
  ++frames_;
  if (!frame.starts_with(config_.prefix)) {
    Record(Event::Kind::Ignored, frame);
    return;
  }
  Record(Event::Kind::In, frame);
  const auto received = Clock::now();
  // Cuts off the prefix and the ";": "K1M;" with prefix "K1" leaves "M".
  const std::string command = frame.substr(config_.prefix.size(), frame.size() - config_.prefix.size() - 1);
  ModelReply reply = model_.Handle(command, NowMs());
  if (reply.mounted) Record(Event::Kind::Mount, {}, 0, reply.mounted);
  if (reply.firing) Record(Event::Kind::Fire, {}, 0, {}, reply.firing);
  const char letter = reply.command;
  ++counts_[letter];
  ++counts_['*'];
  const std::optional<Specimen> specimen = reply.firing ? reply.firing->specimen : model_.Mounted();

  const std::string lineEnd = config_.lineEndLfCr ? "\n\r" : "\r\n";
  ReplyPlan plan;
  plan.body = reply.body;
  plan.lineEnd = lineEnd;
  plan.delayMs = reply.delayMs;
  // Matching rules apply in the order added, all to the same plan, so a later one works on what
  // the earlier ones left.
  for (const FaultRule& rule : faults_) {
    if (!Matches(rule, letter, specimen ? specimen->number : 0)) continue;
    Record(Event::Kind::Fault, rule.text, letter);
    if (rule.kind == FaultRule::Kind::Stale) {
      // lastReply_ is updated only after this lookup, so it still holds the reply to an earlier
      // command of the same letter; without one, plan.stale is left alone.
      const auto last = lastReply_.find(letter);
      if (last != lastReply_.end()) plan.stale = last->second;
    }
    ApplyFault(rule, letter, specimen ? specimen->resistance : 0, faultRng_, plan);
    if (plan.unplug) {
      if (reply.body) lastReply_[letter] = *reply.body;
      Unplug(rule);
      return;
    }
  }
  if (reply.body) lastReply_[letter] = *reply.body;
  // One command at a time: a reply never overtakes the one before it.
  const auto writes = PlanWrites(plan, lineEnd);
  if (writes.empty()) return;
  // If the previous reply's last write is due at 100 ms and this one would start at 60, it starts
  // at 100. Its own spacing is kept: offsets 20, 21, 22 become 100, 101, 102.
  const auto start = std::max(received + std::chrono::milliseconds(writes.front().first), lastDue_);
  for (const auto& [offset, bytes] : writes) {
    lastDue_ = start + std::chrono::milliseconds(offset - writes.front().first);
    // A multimap keeps equal times in insertion order, so writes due together go out in sequence.
    pending_.emplace(lastDue_, bytes);
  }
}

void Simulator::WriteDue() {
  // Each due write goes out on its own once the ones before it are out, so
  // a bytewise reply is one byte per write even when several are due.
  const auto now = Clock::now();
  for (;;) {
    while (pty_ && !output_.empty()) {
      const ssize_t n = ::write(pty_->master(), output_.data(), output_.size());
      if (n > 0) {
        output_.erase(0, static_cast<std::size_t>(n));
      } else {
        // A full pty keeps the rest in output_ for the next POLLOUT; any other error drops it.
        if (n < 0 && errno != EAGAIN && errno != EINTR) output_.clear();
        break;
      }
    }
    if (!output_.empty() || pending_.empty() || pending_.begin()->first > now) return;
    Record(Event::Kind::Out, pending_.begin()->second);
    output_ += pending_.begin()->second;
    pending_.erase(pending_.begin());
  }
}

void Simulator::Unplug(const FaultRule& rule) {
  Record(Event::Kind::Unplug);
  // Must come before slave_ is cleared, as the link is removed only if it points there.
  if (!config_.linkPath.empty()) RemoveLinkIfOurs(config_.linkPath, slave_);
  pty_.reset();
  slave_.clear();
  input_.clear();
  output_.clear();
  pending_.clear();
  // Otherwise replies after a replug would queue behind writes that were just dropped.
  lastDue_ = {};
  // Without an argument the device stays unplugged until replug() is called.
  if (rule.hasArg) replugAt_ = Clock::now() + std::chrono::milliseconds(rule.arg);
}

void Simulator::Replug() {
  try {
    pty_ = Pty::Open();
  } catch (const std::system_error&) {
    return;  // stays unplugged; a later replug tries again
  }
  slave_ = pty_->slavePath();
  if (!config_.linkPath.empty()) {
    try {
      PointLink(config_.linkPath, slave_);
    } catch (const std::system_error&) {
      // The device is back; only the link could not be made.
    }
  }
  Record(Event::Kind::Replug, slave_);
}

}  // namespace devsim
