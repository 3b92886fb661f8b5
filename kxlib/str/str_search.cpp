// str_search: finding, comparing and replacing parts of texts, the
// single-quoted parts of script texts, and taking paths apart.
//
// ErsetzeAlle's rule is "replace the first occurrence, search again from the
// beginning, until none is left". Replaying that literally is quadratic, so
// the text streams through a matcher instead: characters move one by one from
// a stack of pending input to the output, and an occurrence is recognised
// when its last character arrives. All occurrences have the same length, so
// the first one to end is the first one to start. A replacement puts repl
// back on the pending stack; the output before the occurrence is unchanged
// and holds no occurrence, and every window that reaches into the new
// characters is examined again as they arrive, so the result is the literal
// rule's. The matcher keeps the Knuth-Morris-Pratt state after every output
// character, which lets a removal step back without rescanning.
//
// Replacements may keep forming new occurrences with their surroundings for
// ever (find "xy", repl "yyxx" on "xxy"). The restarting search therefore gets
// a budget of 16 * (length + 16) replacements; when it is spent, the result
// is the single left-to-right pass that also serves when repl contains find.
#include "kxlib/str/str_search.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "rtl/strutils.h"

namespace kx {
namespace {

bool IsPathSeparator(char c) { return c == '\\' || c == '/'; }

// A 1-based position as the int the routines return; positions beyond the
// int range cannot be reported and count as not found.
int ToPos(std::size_t pos) { return pos <= INT_MAX ? static_cast<int>(pos) : 0; }

// A 1-based start position below 1 counts as 1.
std::size_t StartOffset(int start) { return start < 1 ? 1 : static_cast<std::size_t>(start); }

// Streams characters against `find` (ASCII case folded) and keeps the text
// produced so far together with the quote parity of that text.
class Matcher {
 public:
  explicit Matcher(std::string_view find)
      : find_(rtl::UpperCase(find)), fail_(find_.size() + 1, 0) {
    // fail_[k]: length of the longest proper border of find_[0, k).
    for (std::size_t k = 1, b = 0; k < find_.size(); ++k) {
      while (b > 0 && find_[k] != find_[b]) b = fail_[b];
      if (find_[k] == find_[b]) ++b;
      fail_[k + 1] = b;
    }
    states_.push_back(0);
  }

  void Reserve(std::size_t n) {
    out_.reserve(n);
    states_.reserve(n + 1);
  }

  // Appends c; true when an occurrence of find ends with it.
  bool Push(char c) {
    std::size_t st = states_.back();
    if (st == find_.size()) st = fail_[st];
    const char u = rtl::UpCase(c);
    while (st > 0 && u != find_[st]) st = fail_[st];
    if (u == find_[st]) ++st;
    out_.push_back(c);
    states_.push_back(st);
    if (c == '\'') quotes_odd_ = !quotes_odd_;
    return st == find_.size();
  }

  // Appends text that takes no part in later matches.
  void AppendLiteral(std::string_view text) {
    for (char c : text) {
      out_.push_back(c);
      states_.push_back(0);
      if (c == '\'') quotes_odd_ = !quotes_odd_;
    }
  }

  // Whether the occurrence that just ended starts outside a quoted part,
  // i.e. an even number of "'" stands before it.
  bool MatchOutsideQuotes() const {
    const auto tail = std::string_view(out_).substr(out_.size() - find_.size());
    const bool odd_in_match = std::count(tail.begin(), tail.end(), '\'') % 2 != 0;
    return quotes_odd_ == odd_in_match;
  }

  // Removes the occurrence that just ended.
  void RemoveMatch() {
    const auto tail = std::string_view(out_).substr(out_.size() - find_.size());
    if (std::count(tail.begin(), tail.end(), '\'') % 2 != 0) quotes_odd_ = !quotes_odd_;
    out_.resize(out_.size() - find_.size());
    states_.resize(states_.size() - find_.size());
  }

  std::string Take() { return std::move(out_); }

 private:
  std::string find_;                 // find, upper-cased
  std::vector<std::size_t> fail_;    // border lengths, see the constructor
  std::string out_;                  // the text produced so far
  std::vector<std::size_t> states_;  // matched length after each out_ prefix
  bool quotes_odd_ = false;          // odd number of "'" in out_
};

// Every occurrence of find in text replaced once, left to right; inserted
// replacements are not searched again. With `outside_quotes`, occurrences
// that start inside a quoted part of the text being built stay.
std::string ReplaceSinglePass(std::string_view text, std::string_view find,
                              std::string_view repl, bool outside_quotes) {
  Matcher m(find);
  m.Reserve(text.size());
  for (char c : text) {
    if (m.Push(c) && (!outside_quotes || m.MatchOutsideQuotes())) {
      m.RemoveMatch();
      m.AppendLiteral(repl);
    }
  }
  return m.Take();
}

// The restarting rule; nullopt when more than `budget` replacements would
// be needed.
std::optional<std::string> ReplaceRestarting(std::string_view text, std::string_view find,
                                             std::string_view repl, bool outside_quotes,
                                             std::size_t budget) {
  Matcher m(find);
  m.Reserve(text.size());
  std::string pending(text.rbegin(), text.rend());  // next character at the back
  std::size_t done = 0;
  while (!pending.empty()) {
    const char c = pending.back();
    pending.pop_back();
    if (m.Push(c) && (!outside_quotes || m.MatchOutsideQuotes())) {
      if (done == budget) return std::nullopt;
      ++done;
      m.RemoveMatch();
      pending.append(repl.rbegin(), repl.rend());
    }
  }
  return m.Take();
}

std::string ReplaceAll(std::string_view text, std::string_view find, std::string_view repl,
                       bool outside_quotes) {
  if (find.empty()) return std::string(text);
  if (rtl::PosText(find, repl) == 0) {
    constexpr std::size_t kMax = SIZE_MAX / 16 - 16;
    const std::size_t budget = text.size() < kMax ? 16 * (text.size() + 16) : SIZE_MAX;
    if (auto r = ReplaceRestarting(text, find, repl, outside_quotes, budget)) return std::move(*r);
  }
  return ReplaceSinglePass(text, find, repl, outside_quotes);
}

// Applies f to every character outside single-quoted parts; "'" itself
// counts as outside and is passed to f.
template <typename F>
std::string ForEachOutsideQuotes(std::string_view text, F f) {
  std::string r;
  r.reserve(text.size());
  bool inside = false;
  for (char c : text) {
    if (c == '\'') {
      inside = !inside;
      r += c;
    } else if (inside) {
      r += c;
    } else {
      f(r, c);
    }
  }
  return r;
}

}  // namespace

std::string Ersetze(std::string_view text, std::string_view find, std::string_view repl) {
  const std::size_t p = rtl::PosText(find, text);
  if (p == 0) return std::string(text);
  std::string r(text.substr(0, p - 1));
  r.append(repl);
  r.append(text.substr(p - 1 + find.size()));
  return r;
}

std::string ErsetzeAlle(std::string_view text, std::string_view find, std::string_view repl) {
  return ReplaceAll(text, find, repl, false);
}

std::string ErsetzeAlle_NotInStrings(std::string_view text, std::string_view find,
                                     std::string_view repl) {
  return ReplaceAll(text, find, repl, true);
}

std::string deleteblanks_NotInStrings(std::string_view text) {
  return ForEachOutsideQuotes(text, [](std::string& r, char c) {
    if (c != ' ') r += c;
  });
}

std::string uppercase_NotInStrings(std::string_view text) {
  return ForEachOutsideQuotes(text, [](std::string& r, char c) { r += rtl::UpCase(c); });
}

std::string ErsetzeChars(std::string_view text) {
  return ErsetzeAlle(ErsetzeAlle(text, "'#13'", "\r"), "'#13#10'", "\r\n");
}

int XPos(std::string_view part, std::string_view text, int start) {
  return ToPos(rtl::Pos(part, text, StartOffset(start)));
}

int MaxPos(std::string_view part1, std::string_view part2, std::string_view text, int start) {
  return std::max(XPos(part1, text, start), XPos(part2, text, start));
}

int NotPos(char c, std::string_view text, int start) {
  const std::size_t from = StartOffset(start) - 1;
  if (from >= text.size()) return 0;
  const std::size_t p = text.find_first_not_of(c, from);
  return p == std::string_view::npos ? 0 : ToPos(p + 1);
}

bool zeichenImString(std::string_view text, std::string_view chars) {
  return !chars.empty() && text.find_first_of(chars) != std::string_view::npos;
}

bool Bezverwenden(std::string_view text, std::string_view part) {
  return !text.empty() && rtl::PosText(part, text) == 0;
}

bool StrGleich(std::string_view a, std::string_view b, bool upper, int n) {
  if (n == 0) return rtl::SameText(a, b);
  if (n < 0) return true;
  // Past both texts the padded forms hold blanks only.
  const std::size_t len = std::min(static_cast<std::size_t>(n), std::max(a.size(), b.size()));
  for (std::size_t i = 0; i < len; ++i) {
    char x = i < a.size() ? a[i] : ' ';
    char y = i < b.size() ? b[i] : ' ';
    if (upper) {
      x = rtl::UpCase(x);
      y = rtl::UpCase(y);
    }
    if (x != y) return false;
  }
  return true;
}

int LetzterBackSlash(std::string_view text) {
  const std::size_t p = text.find_last_of("\\/");
  return p == std::string_view::npos ? 0 : ToPos(p + 1);
}

std::string VorfahreVon(std::string_view path) {
  const std::size_t p = path.find_last_of("\\/");
  if (p == std::string_view::npos) return std::string(path);
  // At most 200 characters go, from the separator on.
  std::string r(path.substr(0, p));
  if (path.size() - p > 200) r.append(path.substr(p + 200));
  return r;
}

bool ZerlegePfad(std::string_view path, std::string& folder, std::string& name) {
  const std::size_t p = path.find_last_of("\\/");
  if (p == std::string_view::npos) return false;
  folder = path.substr(0, p);
  name = path.substr(p + 1, 30);
  return true;
}

std::string ohneBackslash(std::string_view path) {
  while (!path.empty() && IsPathSeparator(path.back())) path.remove_suffix(1);
  // A path that begins with two separators (a network path) keeps every
  // doubled separator. Otherwise the first doubled one never stands at the
  // beginning, so removing them one by one collapses each run of separators
  // to its first character.
  if (path.size() >= 2 && IsPathSeparator(path[0]) && IsPathSeparator(path[1]))
    return std::string(path);
  std::string r;
  r.reserve(path.size());
  for (char c : path)
    if (!IsPathSeparator(c) || r.empty() || !IsPathSeparator(r.back())) r += c;
  return r;
}

}  // namespace kx
