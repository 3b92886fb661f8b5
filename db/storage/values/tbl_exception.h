// UTblException: the engine's error with a native code. The code picks the
// message from one table; the text is that message filled with the raise
// site's arguments, prefixed with the component's name and followed by
// " - Native error: " and the code in five digits.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "rtl/exceptions.h"
#include "rtl/format.h"

namespace db {

class UTblException : public rtl::Exception {
 public:
  // Message taken as it stands (placeholders are not filled).
  UTblException(std::int32_t code, std::string_view componentName);
  // Message filled with `args` (texts for %s, integers for %d); a missing or
  // wrong-kind argument raises rtl::EConvertError instead.
  UTblException(std::int32_t code, std::string_view componentName,
                std::initializer_list<rtl::FormatArg> args);

  std::int32_t NativeError() const noexcept { return nativeError_; }

 private:
  std::int32_t nativeError_;
};

// The table's message for `code` ("Unknown error" when it has none).
std::string_view EngineErrorMessage(std::int32_t code);

}  // namespace db
