// Helpers shared by the in-house import units: registering a library class
// in the engine's registry and handing back results as Values.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "script/library.h"

namespace kx {

template <class Library>
void RegisterKXLibrary(std::string className, script::LibraryLoadMode mode) {
  script::RegisterScripterLibrary(
      [](script::PascalEngine& e) -> std::unique_ptr<script::TatScripterLibrary> {
        return std::make_unique<Library>(e);
      },
      std::move(className), mode);
}

inline script::Value IntValue(std::int64_t v) { return script::Value(v); }

}  // namespace kx
