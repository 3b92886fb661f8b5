// str_csv: being written.
#include "kxlib/str_csv.h"
