// variant: being written.
#include "rtl/variant.h"
