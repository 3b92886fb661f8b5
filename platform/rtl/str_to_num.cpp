// str_to_num: being written.
#include "rtl/str_to_num.h"
