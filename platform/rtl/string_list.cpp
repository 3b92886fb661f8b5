// string_list: being written.
#include "rtl/string_list.h"
