// str_bool_date: being written.
#include "kxlib/str_bool_date.h"
