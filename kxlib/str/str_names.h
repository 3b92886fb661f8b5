// KXLIB_STR: identifier makers, the password checksum and the keyless
// reversible scrambling of texts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kx {

// An identifier made of text: "<" ... ">" parts dropped, ASCII letters
// upper-cased, umlauts and sharp s spelled AE OE UE SS, all but 0-9, A-Z, "_" dropped.
std::string checkname(std::string_view text);
// As checkname, with special characters spelled out ("$" _DOL_, "&" _UND_,
// "(" _KA_, ...). "<" ... ">" parts go only when the text holds a ">"
// somewhere; otherwise "<" is _KL_; a ">" outside such a part is _GR_.
std::string checkstringindex(std::string_view text);
// Password checksum: the sum over the trimmed, upper-cased text of each byte
// plus its position (from 1), modulo 2^32; 0 for "".
std::int32_t crypt(std::string_view text);
// Keyless scrambling of the same length: each byte minus its position (from
// 1), modulo 256, then its two nibbles swapped. decrypt undoes encrypt.
std::string encrypt(std::string_view text);
std::string decrypt(std::string_view text);

}  // namespace kx
