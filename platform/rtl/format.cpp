// format: being written.
#include "rtl/format.h"
