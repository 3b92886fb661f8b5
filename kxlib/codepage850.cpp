// codepage850: being written.
#include "kxlib/codepage850.h"
