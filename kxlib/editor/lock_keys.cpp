// Any LED whose name ends in "::numlock" (and so on) that is lit counts:
// several keyboards each export their own.
#include "kxlib/editor/lock_keys.h"

#include <fstream>
#include <string>
#include <system_error>

namespace kx {

namespace {

bool LedLit(const std::filesystem::path& led) {
  std::ifstream in(led / "brightness");
  long value = 0;
  return in && (in >> value) && value != 0;
}

bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

LockKeyStates SysLedLockKeys::Read() const {
  LockKeyStates states;
  std::error_code ec;
  std::filesystem::directory_iterator it(root_, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (EndsWith(name, "::numlock")) states.num = states.num || LedLit(it->path());
    if (EndsWith(name, "::capslock")) states.caps = states.caps || LedLit(it->path());
    if (EndsWith(name, "::scrolllock")) states.scroll = states.scroll || LedLit(it->path());
  }
  return states;
}

}  // namespace kx
