// datetime: being written.
#include "rtl/datetime.h"
