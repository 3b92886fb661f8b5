// format_settings: being written.
#include "rtl/format_settings.h"
