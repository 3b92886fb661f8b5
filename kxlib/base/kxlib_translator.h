// KXLib_Translator: the translation hook TranslateText. There is no
// translation table; the text comes back as the library's hook `translate`
// gives it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kx {

// Text through `translate`; flag is ignored.
std::string TranslateText(std::string_view text, std::int32_t flag);

}  // namespace kx
