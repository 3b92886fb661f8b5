// Base64 (RFC 4648, with padding, no line breaks) for the images of
// prepared-report files.
#pragma once

#include <string>
#include <string_view>

namespace report {

// The base64 text of bytes.
std::string Base64Encode(std::string_view bytes);
// The bytes of a base64 text; false for anything but canonical base64.
bool Base64Decode(std::string_view text, std::string& bytes);

}  // namespace report
