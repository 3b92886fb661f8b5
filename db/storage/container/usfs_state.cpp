// The container's one state object.
#include "db/storage/container/usfs_state.h"

namespace usfs {

namespace {
TContainerState& Instance() {
  static TContainerState state;
  return state;
}
}  // namespace

TContainerState& State() { return Instance(); }

void ResetState() { Instance() = TContainerState{}; }

}  // namespace usfs
