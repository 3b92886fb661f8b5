// str_names: being written.
#include "kxlib/str_names.h"
