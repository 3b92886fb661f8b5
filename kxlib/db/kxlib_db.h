// KXLIB_DB: routines over any dataset of the dataset framework — field
// values kept as defaults in the settings file, record copies between and
// within datasets, and the edit-form loop of a record. Errors of the
// datasets and of field conversions reach the caller unless a routine says
// otherwise.
#pragma once

#include <string_view>

#include "dataset/dataset.h"
#include "kxlib/db/kxlib_db_form.h"
#include "rtl/variant.h"

namespace kx {

// Assigns each field the value stored under its name in `section` of the
// settings file (text, integer or float kinds; the rest untouched). A
// missing key is written back with its default (a text field's current
// text; one with a line break or NUL is not written and the field keeps
// it). Needs edit or insert mode.
void Getdefaults(ds::TDataSet& dataSet, std::string_view section);
// Writes the text of each text, integer, float, currency and BCD field under
// its name into `section` (a null integer as "0"). A value with a line
// break or NUL is not written: its key keeps what it held.
void setdefaults(ds::TDataSet& dataSet, std::string_view section);

// Copies the current record of source into target's current record (Append
// false: edit mode) or a new record at its end (Append true), field by field
// by name; posts when post is true. Calculated and unmatched fields are
// skipped, a field that cannot take the value keeps its own. Fields of the
// same type are copied by value, others as text.
void SatzVonNachKopieren(ds::TDataSet& source, ds::TDataSet& target, bool post, bool append);
// Opens both datasets and appends a copy of every source record to target,
// controls disabled meanwhile. A record that fails is left out (target's
// pending insert is cancelled) and the copy goes on.
void AlleSaetzeVonNachKopieren(ds::TDataSet& source, ds::TDataSet& target);
// Appends a copy of the current record (memo and BLOB values whole, nulls
// null) and leaves it in insert mode, unposted. The second argument is not
// used. Always true.
bool DSSatzkopieren(ds::TDataSet& dataSet, const rtl::TObject* unused = nullptr);

// Shows editForm modally (callerForm hidden meanwhile when hideCaller)
// until it closes with OK and dataSet posts, or with anything else; Cancel
// in edit or insert mode cancels the record. Errors of posting and
// cancelling are swallowed. True when the last modal result was OK.
bool SatzEditieren(DbForm& editForm, ds::TDataSet& dataSet, DbForm* callerForm, bool hideCaller);

// No dataset here keeps sort fields: both do nothing.
void KXSaveSortFields(ds::TDataSet& dataSet, std::string_view iniFileName);
void KXRestoreSortFields(ds::TDataSet& dataSet, std::string_view iniFileName);

}  // namespace kx
