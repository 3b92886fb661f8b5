// Crash-injection sweep: a scripted scenario on a compact container (map
// and directory boundaries come early) is broken at every one of its disk
// writes, once by failing that write and once by killing the process there
// (in a forked child). After each break the container must reopen, pass
// CheckContainer (leaks allowed), and hold exactly the files of the
// operations that returned, with the interrupted operation's files all old
// or all new. Torn page writes (power loss) are outside this sweep.
// A stop leaves exactly the writes before it on disk; where the failed run
// of the same write wrote nothing more, those bytes are the ones its check
// just passed, so the fork is spent only where the two runs differ.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <map>

#include "db/storage/container/check_container.h"
#include "fs_test_support.h"
#include "rtl/exceptions.h"

namespace usfs {
namespace {

using testing::Pattern;
using Bytes = std::vector<std::uint8_t>;
using Model = std::map<std::string, Bytes>;  // file path -> content

struct Op {
  std::string what;
  std::function<bool(TUSingleFileSystem&)> run;
  std::function<void(Model&)> apply;
  bool perFile = false;  // files may each be old or new (ReplaceFile's source)
};

bool WithHandle(TUSingleFileSystem& fs, const std::string& path, const std::function<bool(int)>& body) {
  const int h = fs.FileOpen(path, 2);
  if (h < 0) return false;
  const bool ok = body(h);
  fs.FileClose(h);
  return ok;
}

Op Create(const std::string& path) {
  return {"create " + path,
          [=](TUSingleFileSystem& fs) {
            const int h = fs.FileOpen(path, kCreateMode);
            fs.FileClose(h);
            return h >= 0;
          },
          [=](Model& m) { m[path] = {}; }};
}

Op Write(const std::string& path, std::int64_t pos, const Bytes& bytes) {
  return {"write " + path,
          [=](TUSingleFileSystem& fs) {
            return WithHandle(fs, path, [&](int h) {
              fs.FileSeek(h, 0, pos);
              return fs.FileWrite(h, bytes.data(), static_cast<int>(bytes.size())) == static_cast<int>(bytes.size());
            });
          },
          [=](Model& m) {
            Bytes& b = m[path];
            if (b.size() < pos + bytes.size()) b.resize(static_cast<std::size_t>(pos) + bytes.size(), 0);
            std::copy(bytes.begin(), bytes.end(), b.begin() + pos);
          }};
}

Op SetSize(const std::string& path, std::int64_t size) {
  return {"size " + path,
          [=](TUSingleFileSystem& fs) { return WithHandle(fs, path, [&](int h) { return fs.FileSetSize(h, size) == size; }); },
          [=](Model& m) { m[path].resize(static_cast<std::size_t>(size), 0); }};
}

Op Rename(const std::string& from, const std::string& to) {
  return {"rename " + from, [=](TUSingleFileSystem& fs) { return fs.RenameFile(from, to); },
          [=](Model& m) {
            m[to] = m[from];
            m.erase(from);
          }};
}

Op Delete(const std::string& path) {
  return {"delete " + path, [=](TUSingleFileSystem& fs) { return fs.DeleteFile(path); },
          [=](Model& m) { m.erase(path); }};
}

Op Replace(const std::string& source, const std::string& target) {
  return {"replace " + target, [=](TUSingleFileSystem& fs) { return fs.ReplaceFile(source, target); },
          [=](Model& m) {
            m[target] = m[source];
            m.erase(source);
          },
          true};
}

Op Folders(const std::string& path) {
  return {"folders " + path, [=](TUSingleFileSystem& fs) { return fs.ForceDirectories(path); }, [](Model&) {}};
}

std::vector<Op> Scenario() {
  std::vector<Op> ops = {Folders("a\\b"), Folders("c")};
  const std::pair<const char*, std::size_t> files[] = {{"a\\f0", 0},     {"a\\f1", 1},       {"a\\b\\f511", 511},
                                                       {"f512", 512},   {"c\\f513", 513},  {"a\\big", 70000},
                                                       {"huge", 300000}};
  unsigned seed = 1;
  for (const auto& [name, size] : files) {
    ops.push_back(Create(name));
    if (size > 0) ops.push_back(Write(name, 0, Pattern(size, seed++)));
  }
  ops.push_back(SetSize("f512", 70000));             // grows across a map page (128 x 512 bytes)
  ops.push_back(Write("a\\big", 70000, Pattern(100000, 20)));
  ops.push_back(SetSize("huge", 60000));             // shrinks back over several map pages
  ops.push_back(SetSize("a\\big", 65536));           // ends exactly on a map-page boundary
  ops.push_back(Rename("a\\f1", "a\\F1renamed"));
  ops.push_back(Rename("c\\f513", "a\\b\\f513"));    // moves between folders
  ops.push_back(Delete("a\\f0"));
  ops.push_back(Create("huge.tmp"));
  ops.push_back(Write("huge.tmp", 0, Pattern(9000, 30)));
  ops.push_back(Replace("huge.tmp", "huge"));
  ops.push_back(Folders("x\\y"));
  ops.push_back(Rename("f512", "x\\y\\f512"));
  return ops;
}

// STATION_SWEEP_ALL_STOPS=1 also stops the process at the writes whose
// failure wrote nothing after it (the same bytes, checked once more).
bool ForkEveryStop() {
  const char* all = std::getenv("STATION_SWEEP_ALL_STOPS");
  return all != nullptr && std::string(all) == "1";
}

class CrashSweepTest : public testing::ContainerTest, public ::testing::WithParamInterface<const char*> {
 protected:
  static constexpr int kParallelKills = 8;  // children stopped side by side

  std::string template_ = dir_ / "TEMPLATE.UDB";
  std::string path_ = dir_ / "KTVDB.UDB";
  std::string password_ = GetParam();
  std::vector<Op> ops_ = Scenario();
  std::vector<Model> models_;                         // models_[k]: files before op k
  std::vector<std::vector<std::uint8_t>> snapshots_;  // snapshots_[k]: the container before op k
  std::vector<std::int64_t> writes_;                  // writes_[k]: disk writes of op k

  void SetUp() override {
    testing::ContainerTest::SetUp();
    testing::MakeContainer(template_, TDatabaseFileMode::dfmCompact, password_).reset();
    models_.push_back({});
    for (const Op& op : ops_) {
      models_.push_back(models_.back());
      op.apply(models_.back());
    }
  }

  std::unique_ptr<TUSingleFileSystem> Open(const std::string& path, std::uint16_t mode = 2) {
    auto fs = testing::OpenContainer(path, password_, mode);
    fs->PageManager().SyncWrites = false;
    return fs;
  }

  // Runs op k on the container in path, freshly opened, with write n of the
  // op broken (0: none); true when the op reported success.
  bool RunOp(const std::string& path, std::size_t k, std::int64_t n, TWriteFaultAction action) {
    auto fs = Open(path);
    State().WriteFault = {};
    State().WriteFault.FailAt = n;
    State().WriteFault.Action = action;
    bool ok = false;
    try {
      ok = ops_[k].run(*fs);
    } catch (const rtl::Exception&) {
    }
    State().WriteFault.FailAt = 0;
    return ok;
  }

  // The scenario in one session, then op by op, each on a reopened container,
  // noting the container before each op and the writes of each op.
  void Record() {
    testing::WriteAll(path_, testing::ReadAll(template_));
    {
      auto fs = Open(path_);
      for (const Op& op : ops_) EXPECT_TRUE(op.run(*fs)) << op.what;
    }
    Verify(ops_.size(), "completed in one session");
    testing::WriteAll(path_, testing::ReadAll(template_));
    for (std::size_t k = 0; k < ops_.size(); ++k) {
      snapshots_.push_back(testing::ReadAll(path_));
      EXPECT_TRUE(RunOp(path_, k, 0, TWriteFaultAction::Fail)) << ops_[k].what;
      writes_.push_back(State().WriteFault.WriteCount);
    }
    Verify(ops_.size(), "completed op by op");
  }

  // The container after a break inside op k holds the files before or after it.
  void Verify(std::size_t k, const std::string& how, const std::string& path = {}) {
    SCOPED_TRACE(how + " during " + (k < ops_.size() ? ops_[k].what : std::string("nothing")));
    const std::string& file = path.empty() ? path_ : path;
    struct KeepHook {  // the check leaves the write count alone
      TWriteFaultHook saved = State().WriteFault;
      ~KeepHook() { State().WriteFault = saved; }
    } keepHook;
    const TCheckResult check = CheckContainer(file, password_);
    for (const std::string& f : check.Faults) ADD_FAILURE() << f;
    std::unique_ptr<TUSingleFileSystem> fs;
    try {
      fs = Open(file, 0);
    } catch (const rtl::Exception& e) {
      FAIL() << "does not reopen: " << e.Message();
    }
    const Model& before = models_[k];
    const Model& after = models_[std::min(k + 1, models_.size() - 1)];
    Model actual;
    std::vector<std::string> paths;
    for (const Model* m : {&before, &after})
      for (const auto& [p, bytes] : *m) paths.push_back(p);
    for (const std::string& p : paths) {
      const int n = fs->Directory().FindPath(p);
      if (n >= 0 && !fs->Directory().Items().ReadItem(n).IsDirectory) actual[p] = testing::GetFile(*fs, p, "");
    }
    auto restrict = [&](const Model& m) {
      Model r;
      for (const std::string& p : paths)
        if (m.count(p)) r[p] = m.at(p);
      return r;
    };
    if (k < ops_.size() && ops_[k].perFile) {
      for (const std::string& p : paths) {
        const bool inActual = actual.count(p) > 0;
        const bool asBefore = inActual == (before.count(p) > 0) && (!inActual || actual[p] == before.at(p));
        const bool asAfter = inActual == (after.count(p) > 0) && (!inActual || actual[p] == after.at(p));
        EXPECT_TRUE(asBefore || asAfter) << p;
      }
    } else {
      EXPECT_TRUE(actual == restrict(before) || actual == restrict(after));
    }
  }
};

// Each break starts from the container as it was before the op. A failed
// write lets the op and the closing run on in this process; a stop kills a
// forked child at that write, several children side by side, each on its
// own copy of the container.
TEST_P(CrashSweepTest, EveryWriteFailedOrKilled) {
  Record();
  ASSERT_EQ(writes_.size(), ops_.size());
  std::int64_t total = 0;
  for (std::int64_t w : writes_) total += w;
  ASSERT_GT(total, 100);
  std::vector<std::string> copies;
  for (int i = 0; i < kParallelKills; ++i) copies.push_back(dir_ / ("KILL" + std::to_string(i) + ".UDB"));

  std::int64_t before = 0;  // writes of the ops before k
  for (std::size_t k = 0; k < ops_.size() && !HasFailure(); before += writes_[k], ++k) {
    std::vector<std::int64_t> kills;  // writes whose stop leaves a file not yet checked
    for (std::int64_t n = 1; n <= writes_[k] && !HasFailure(); ++n) {
      SCOPED_TRACE("write " + std::to_string(before + n) + " of " + std::to_string(total));
      testing::WriteFresh(path_, snapshots_[k]);
      RunOp(path_, k, n, TWriteFaultAction::Fail);
      EXPECT_GE(State().WriteFault.WriteCount, n) << "the failure never struck";
      Verify(k, "failed");
      // With no write after the failed one (closing included), a stop at
      // that write leaves these very bytes, which were just checked.
      if (State().WriteFault.WriteCount > n || ForkEveryStop()) kills.push_back(n);
    }
    for (std::size_t first = 0; first < kills.size() && !HasFailure(); first += kParallelKills) {
      const std::size_t last = std::min(first + kParallelKills, kills.size());
      for (std::size_t i = first; i < last; ++i) testing::WriteFresh(copies[i - first], snapshots_[k]);
      std::vector<pid_t> children;
      children.reserve(kParallelKills);
      for (std::size_t i = first; i < last; ++i) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
          RunOp(copies[i - first], k, kills[i], TWriteFaultAction::Kill);
          _exit(3);  // not reached when the stop struck
        }
        children.push_back(child);
      }
      for (std::size_t i = first; i < last; ++i) {
        SCOPED_TRACE("write " + std::to_string(before + kills[i]) + " of " + std::to_string(total));
        int status = 0;
        ASSERT_EQ(waitpid(children[i - first], &status, 0), children[i - first]);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
        Verify(k, "killed", copies[i - first]);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(PlainAndEncrypted, CrashSweepTest, ::testing::Values("", "geheim"),
                         [](const auto& info) { return std::string(info.param[0] ? "Encrypted" : "Plain"); });

}  // namespace
}  // namespace usfs
