// float_format: being written.
#include "rtl/float_format.h"
