// The translation hook of KXLib_Translator.
#include "kxlib/base/kxlib_translator.h"

#include "kxlib/base/delays.h"

namespace kx {

std::string TranslateText(std::string_view text, std::int32_t) { return translate(text); }

}  // namespace kx
