// ap_ImportKXImport: fills the engine's library registry in the program's
// order. Called once from main() (and from psrun and tests) before the
// script host is made, never from a static initialiser.
#pragma once

namespace kx {

void ap_ImportKXImport();

}  // namespace kx
