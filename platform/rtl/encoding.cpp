// encoding: being written.
#include "rtl/encoding.h"
