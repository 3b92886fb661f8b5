// KXLIB_STR: identifier makers, the password checksum and the keyless
// reversible scrambling of texts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kx {

std::string checkname(std::string_view text);
std::string checkstringindex(std::string_view text);
std::int32_t crypt(std::string_view text);
std::string encrypt(std::string_view text);
std::string decrypt(std::string_view text);

}  // namespace kx
