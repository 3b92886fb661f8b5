// str_search: being written.
#include "kxlib/str_search.h"
