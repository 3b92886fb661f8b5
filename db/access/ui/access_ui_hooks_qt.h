// InstallAccessUiHooks: puts the engine's windows behind the access layer's
// user-interface hooks (access_state.h). The program calls it once after
// dnInitEngine, which starts from empty hooks.
#pragma once

namespace db {

// Table password: the "Table authentication" dialog, modal. Index building:
// one "Building indexes..." window at a time, made at the start, its gauge
// set to each percent reported, freed at the finish. Pending messages:
// QCoreApplication::processEvents().
void InstallAccessUiHooks();

}  // namespace db
