// str_numbers: being written.
#include "kxlib/str_numbers.h"
