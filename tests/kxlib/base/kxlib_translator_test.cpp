// TranslateText: without a translation table every text, bytes of any value
// included, comes back unchanged whatever the flag.
#include "kxlib/base/kxlib_translator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace {

TEST(KxlibTranslator, TranslateTextReturnsTheTextForAnyFlag) {
  const std::string texts[] = {std::string(), "Abbruch", std::string("\x00\x80\xFF", 3),
                               "Pr\xFC" "fung<BR>%s"};
  const std::int32_t flags[] = {0, 1, -1, std::numeric_limits<std::int32_t>::min(),
                                std::numeric_limits<std::int32_t>::max()};
  for (const std::string& text : texts)
    for (std::int32_t flag : flags)
      EXPECT_EQ(kx::TranslateText(text, flag), text) << testing::PrintToString(text) << " flag " << flag;
}

}  // namespace
