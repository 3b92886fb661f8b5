// File-name masks of the Masks unit: '*' any run of characters, '?' one
// character, "[a-z_]" one character of a set, "[!0-9]" one character not in
// it; everything else stands for itself. Matching ignores case with the
// Windows-1252 case rules.
#pragma once

#include <string_view>

#include "rtl/exceptions.h"

namespace rtl {

// A mask that cannot be read (a '[' without its ']').
class EMaskException : public Exception {
 public:
  using Exception::Exception;
};

// Message of EMaskException.
inline constexpr const char* SInvalidMask = "Invalid mask";

// Whether the whole of `name` matches `mask`; an empty mask matches only an
// empty name. EMaskException for an unterminated set, even when the name
// fails to match before reaching it.
bool MatchesMask(std::string_view name, std::string_view mask);

}  // namespace rtl
