// The lowest stack address a script run may reach on the calling thread.
// Script calls nest C++ calls, so besides counting call levels the
// interpreter stops a run before the thread's stack runs out: a quarter of
// the stack (at least 256 KiB) stays free for the work done between checks.
#pragma once

#include <cstdint>

namespace script {

// Computed from the thread's stack bounds; a run that passes below it
// raises EStackOverflow.
std::uintptr_t StackLimitOfThisThread();

// The address of a local of the caller, for comparing with the limit.
inline std::uintptr_t StackPosition() {
  return reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
}

}  // namespace script
