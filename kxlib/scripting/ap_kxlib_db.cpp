// ap_KXLIB_DB: the routines of KXLIB_DB in their registration order. Each
// wrapper reads and checks all its arguments before it calls the routine,
// so a bad argument changes nothing.
#include "kxlib/scripting/ap_kxlib_db.h"

#include "kxlib/scripting/ap_db_import.h"
#include "kxlib/db/kxlib_db.h"
#include "kxlib/db/kxlib_db_form.h"
#include "kxlib/scripting/script_support_registry.h"
#include "rtl/exceptions.h"

namespace kx {

namespace {

using script::CallContext;
using script::ResultKind;
using script::Value;

// Turns argument i into a reference, so the routine behind it needs no null test. SatzEditieren
// uses it for the edit form alone; its caller form is read with ArgObject directly and may be nil.
DbForm& FormArg(const CallContext& c, int i) {
  DbForm* form = c.ArgObject<DbForm>(i);
  if (form == nullptr) throw rtl::Exception("A form is required, not nil");
  return *form;
}

}  // namespace

// The wrappers run inside DbCall, so an EDatabaseError from reading a dataset argument or from the
// routine itself reaches the script as its own EDatabaseError, which a script can catch by that
// class.
void TatKXLIB_DBLibrary::Init() {
  DefineClass("TatKXLIB_DBLibrary", "TObject");
  DefineMethod("Getdefaults", 2, ResultKind::None, DbCall([](CallContext& c) {
                 ds::TDataSet& dataSet = DataSetArg(c, 0);
                 Getdefaults(dataSet, c.ArgText(1));
               }));
  DefineMethod("setdefaults", 2, ResultKind::None, DbCall([](CallContext& c) {
                 ds::TDataSet& dataSet = DataSetArg(c, 0);
                 setdefaults(dataSet, c.ArgText(1));
               }));
  DefineMethod("SatzEditieren", 4, ResultKind::Variant, DbCall([](CallContext& c) {
                 DbForm& editForm = FormArg(c, 0);
                 ds::TDataSet& dataSet = DataSetArg(c, 1);
                 // No check for nil here: a script that has no calling form passes nil, and
                 // SatzEditieren receives a null pointer for it.
                 DbForm* callerForm = c.ArgObject<DbForm>(2);
                 const bool hideCaller = c.ArgBool(3);
                 c.SetResult(Value(SatzEditieren(editForm, dataSet, callerForm, hideCaller)));
               }));
  DefineMethod("DSSatzkopieren", 2, ResultKind::Variant, DbCall([](CallContext& c) {
                 ds::TDataSet& dataSet = DataSetArg(c, 0);
                 (void)c.ArgRef(1);  // read as an object, not used
                 // The copy depends on argument 0 alone; the second argument stays in the
                 // signature so that existing script calls with two arguments still match.
                 c.SetResult(Value(DSSatzkopieren(dataSet)));
               }));
  DefineMethod("SatzVonNachKopieren", 4, ResultKind::None, DbCall([](CallContext& c) {
                 ds::TDataSet& source = DataSetArg(c, 0);
                 ds::TDataSet& target = DataSetArg(c, 1);
                 // Reading post and append into locals first fixes the order in which the four
                 // arguments are checked; inside the call itself C++ would leave that order open.
                 const bool post = c.ArgBool(2);
                 const bool append = c.ArgBool(3);
                 SatzVonNachKopieren(source, target, post, append);
               }));
  DefineMethod("AlleSaetzeVonNachKopieren", 2, ResultKind::None, DbCall([](CallContext& c) {
                 ds::TDataSet& source = DataSetArg(c, 0);
                 ds::TDataSet& target = DataSetArg(c, 1);
                 AlleSaetzeVonNachKopieren(source, target);
               }));
  DefineMethod("KXSaveSortFields", 2, ResultKind::None, DbCall([](CallContext& c) {
                 ds::TDataSet& dataSet = DataSetArg(c, 0);
                 KXSaveSortFields(dataSet, c.ArgText(1));
               }));
  DefineMethod("KXRestoreSortFields", 2, ResultKind::None, DbCall([](CallContext& c) {
                 ds::TDataSet& dataSet = DataSetArg(c, 0);
                 KXRestoreSortFields(dataSet, c.ArgText(1));
               }));
}

// Only adds the entry that a uses clause finds. ap_ImportKXImport registers the same class again
// as automatic, after this one.
void RegisterKXLIB_DBByUses() {
  RegisterKXLibrary<TatKXLIB_DBLibrary>("TatKXLIB_DBLibrary", script::LibraryLoadMode::ByUses);
}

}  // namespace kx
