// str_padding: being written.
#include "kxlib/str_padding.h"
