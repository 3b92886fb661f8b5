// Where the status bar reads Num, Caps and Scroll Lock: an interface, so
// tests fake it, and the real source, the keyboard LEDs Linux exports
// under /sys/class/leds (a lock is on when its LED's brightness is not 0).
#pragma once

#include <filesystem>

namespace kx {

// The three lock states at one moment.
struct LockKeyStates {
  bool num = false;
  bool caps = false;
  bool scroll = false;
};

class LockKeySource {
 public:
  virtual ~LockKeySource() = default;
  // The current states; false for a lock that cannot be read.
  virtual LockKeyStates Read() const = 0;
};

// Reads <root>/*::numlock/brightness, *::capslock, *::scrolllock.
class SysLedLockKeys : public LockKeySource {
 public:
  explicit SysLedLockKeys(std::filesystem::path root = "/sys/class/leds") : root_(std::move(root)) {}
  LockKeyStates Read() const override;

 private:
  std::filesystem::path root_;
};

}  // namespace kx
