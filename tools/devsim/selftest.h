// The program's own loopback check (--selftest): a simulator in the same
// process, a client on its slave, each command once, a reopened client.
#pragma once

#include <ostream>

namespace devsim {

// Runs the check; 0 when it passed, else 1 after naming the failed step on err.
int RunSelfTest(std::ostream& err);

}  // namespace devsim
