// PictureCheck: whether the bytes of a picture file that begin like a PNG,
// JPEG, BMP or GIF image hold a well-formed image of that kind, so a damaged
// file is refused with a reason instead of being embedded unchanged. The
// check walks the format's structure (PNG chunks with their CRCs, JPEG
// segments up to the scan and its end marker, BMP headers against the file
// size, GIF screen descriptor and trailer); it does not decompress pixels.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace report {

// The kind a picture's first bytes claim ("PNG", "JPEG", "BMP", "GIF"), or
// empty when they claim none of them.
std::string_view PictureKind(std::string_view bytes);

// Empty when bytes hold a well-formed image of the kind they claim (or
// claim none); otherwise the reason, e.g. "CRC error in chunk IDAT".
std::optional<std::string> PictureDefect(std::string_view bytes);

}  // namespace report
