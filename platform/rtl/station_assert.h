// STATION_ASSERT(cond): the invariant checks of debug and sanitizer builds.
// A failed check prints file, line and condition to stderr and aborts.
// Checks are on where STATION_ASSERTS is 1: CMake defines it for Debug and
// -DSANITIZE=ON builds (the latter also define NDEBUG, so NDEBUG alone does
// not decide); without the definition an address-sanitizer build or a build
// without NDEBUG turns them on. Elsewhere the macro is a no-op whose
// condition is compiled but never evaluated, so it costs nothing in release.
#pragma once

#include <cstdio>
#include <cstdlib>

#if !defined(STATION_ASSERTS)
#if defined(__SANITIZE_ADDRESS__)
#define STATION_ASSERTS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define STATION_ASSERTS 1
#endif
#endif
#endif
#if !defined(STATION_ASSERTS) && !defined(NDEBUG)
#define STATION_ASSERTS 1
#endif
#if !defined(STATION_ASSERTS)
#define STATION_ASSERTS 0
#endif

namespace rtl {

// Whether STATION_ASSERT checks in this translation unit; code that gathers
// data only for a check runs under `if constexpr (kStationAssertsActive)`.
inline constexpr bool kStationAssertsActive = STATION_ASSERTS != 0;

[[noreturn]] inline void StationAssertFailed(const char* file, int line, const char* condition) {
  std::fprintf(stderr, "%s:%d: assertion failed: %s\n", file, line, condition);
  std::fflush(stderr);
  std::abort();
}

}  // namespace rtl

#if STATION_ASSERTS
#define STATION_ASSERT(cond) \
  do {                       \
    if (!(cond)) ::rtl::StationAssertFailed(__FILE__, __LINE__, #cond); \
  } while (false)
#else
#define STATION_ASSERT(cond)          \
  do {                                \
    static_cast<void>(sizeof(!(cond))); \
  } while (false)
#endif
