// The system's reason for a failed file operation, appended to the engine's
// own error text so that a full disk says so. Callers clear errno before the
// failing call and read it right after, as the reason is only known there.
#pragma once

#include <string>
#include <system_error>

namespace usfs {

// text + " (<the system's text for err>)"; text alone when err is 0.
inline std::string WithSystemReason(std::string text, int err) {
  if (err != 0) text += " (" + std::generic_category().message(err) + ")";
  return text;
}

}  // namespace usfs
