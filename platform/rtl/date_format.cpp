// date_format: being written.
#include "rtl/date_format.h"
