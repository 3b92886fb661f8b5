// The string library KXLIB_STR: padding and cleaning, booleans and dates as
// text, CSV fields, names and checksums, searching and replacing, numbers as
// text. All texts are Windows-1252; positions count from 1, 0 is "not found".
#pragma once

#include "kxlib/str/str_bool_date.h"
#include "kxlib/str/str_csv.h"
#include "kxlib/str/str_names.h"
#include "kxlib/str/str_numbers.h"
#include "kxlib/str/str_padding.h"
#include "kxlib/str/str_search.h"
