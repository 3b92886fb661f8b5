// Stack bounds of the calling thread from pthread; without them a budget
// of 1 MiB below the current position.
#include "script/stack_bound.h"

#include <pthread.h>

#include <algorithm>

namespace script {

namespace {
constexpr std::uintptr_t kMinReserve = 256 * 1024;
constexpr std::uintptr_t kFallbackBudget = 1024 * 1024;
}  // namespace

std::uintptr_t StackLimitOfThisThread() {
  const std::uintptr_t here = StackPosition();
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) == 0) {
    void* addr = nullptr;
    std::size_t size = 0;
    const bool known = pthread_attr_getstack(&attr, &addr, &size) == 0;
    pthread_attr_destroy(&attr);
    if (known && size > 0) {
      const auto low = reinterpret_cast<std::uintptr_t>(addr);
      const std::uintptr_t reserve = std::max<std::uintptr_t>(size / 4, kMinReserve);
      if (here > low && here - low > reserve) return low + reserve;
    }
  }
  return here > kFallbackBudget ? here - kFallbackBudget : 0;
}

}  // namespace script
