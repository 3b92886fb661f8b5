// Wrappers of KXLIB_STR in the registration order scripts rely on. Texts,
// integers, floats, booleans and characters are read with the engine's
// conversions; a character argument given as "" stops the script before
// the routine is called.
#include "kxlib/scripting/ap_kxlib_str.h"

#include "kxlib/base/kx_state.h"
#include "kxlib/base/list_box_view.h"
#include "kxlib/scripting/binding_shorthands.h"
#include "kxlib/scripting/script_control.h"
#include "kxlib/scripting/script_support_registry.h"
#include "kxlib/str/str_bool_date.h"
#include "kxlib/str/str_csv.h"
#include "kxlib/str/str_names.h"
#include "kxlib/str/str_numbers.h"
#include "kxlib/str/str_padding.h"
#include "kxlib/str/str_search.h"
#include "rtl/exceptions.h"

namespace kx {

using script::CallContext;
using script::ResultKind;
using script::Value;

namespace {

using shorthand::T;
// These helpers pair a short name with one engine conversion each, so the letter used in a wrapper
// decides how the argument is read. B reads a boolean here, whereas the local B in the number
// library reads a byte; do not carry wrappers over from there unchanged.
int N(CallContext& c, int i) { return c.ArgInt(i); }
double F(CallContext& c, int i) { return c.ArgFloat(i); }
bool B(CallContext& c, int i) { return c.ArgBool(i); }
// Used for single-character arguments. Wrappers that need one beside other arguments mostly store
// it in a local first, because C++ leaves the order in which call arguments are evaluated open.
char C(CallContext& c, int i) { return c.ArgChar(i); }

using shorthand::V;
using shorthand::I;

}  // namespace

// Binds the text routines to script names. Most wrappers are a single expression that converts the
// arguments, calls the routine and sets the result. The longer ones exist for three reasons: an
// argument has to be written back to the script, conversions have to run in a fixed order, or an
// object has to be checked before use.
void TatKXLIB_STRLibrary::Init() {
  DefineClass("TatKXLIB_STRLibrary");
  // Padding, cutting and cleaning.
  DefineMethod("RPad", 2, V, [](CallContext& c) { c.SetResult(Value(RPad(T(c, 0), N(c, 1)))); });
  DefineMethod("LPad", 2, V, [](CallContext& c) { c.SetResult(Value(LPad(T(c, 0), N(c, 1)))); });
  DefineMethod("Nullstring", 2, V, [](CallContext& c) { c.SetResult(Value(Nullstring(T(c, 0), N(c, 1)))); });
  DefineMethod("Extend", 2, V, [](CallContext& c) { c.SetResult(Value(Extend(T(c, 0), N(c, 1)))); });
  DefineMethod("LExtend", 2, V, [](CallContext& c) { c.SetResult(Value(LExtend(T(c, 0), N(c, 1)))); });
  // Besides returning a value, this entry hands its first argument back to the script. The list
  // {0} after the wrapper names the index that SetArg writes; the two must agree, as they do in
  // the other entries with such a list.
  DefineMethod(
      "fillzero", 2, V,
      [](CallContext& c) {
        // A named local is needed because the routine works on the variable itself, and the text
        // it leaves there is what SetArg stores. If fillzero throws, SetArg is not reached and the
        // wrapper writes nothing back.
        std::string text = T(c, 0);
        const int n = N(c, 1);
        std::string r = fillzero(text, n);
        c.SetArg(0, Value(text));
        c.SetResult(Value(std::move(r)));
      },
      {0});
  // The character is converted before the count, so an empty first argument stops the script
  // before the second is even looked at.
  DefineMethod("Chars", 2, V, [](CallContext& c) {
    const char ch = C(c, 0);
    c.SetResult(Value(Chars(ch, N(c, 1))));
  });
  DefineMethod("kurz", 1, V, [](CallContext& c) { c.SetResult(Value(kurz(T(c, 0)))); });
  DefineMethod("dotfname", 2, V, [](CallContext& c) { c.SetResult(Value(dotfname(T(c, 0), N(c, 1)))); });
  DefineMethod("deleteblanks", 1, V, [](CallContext& c) { c.SetResult(Value(deleteblanks(T(c, 0)))); });
  DefineMethod("OhneLeerzeichen", 1, V, [](CallContext& c) { c.SetResult(Value(OhneLeerzeichen(T(c, 0)))); });
  DefineMethod("delete2blanks", 1, V, [](CallContext& c) { c.SetResult(Value(delete2blanks(T(c, 0)))); });
  // Works as a procedure: the kind is None and no result is set, so the changed text reaches the
  // script only through argument 0. Without the SetArg call or the {0} list the routine's work
  // would be lost.
  DefineMethod(
      "deleteleadingblanks", 1, ResultKind::None,
      [](CallContext& c) {
        std::string text = T(c, 0);
        deleteleadingblanks(text);
        c.SetArg(0, Value(text));
      },
      {0});
  DefineMethod(
      "deleteEndingblanks", 1, ResultKind::None,
      [](CallContext& c) {
        std::string text = T(c, 0);
        deleteEndingblanks(text);
        c.SetArg(0, Value(text));
      },
      {0});
  DefineMethod("DeleteLeading0", 1, V, [](CallContext& c) { c.SetResult(Value(DeleteLeading0(T(c, 0)))); });
  // The script passes the character first and the text second. Reading the character into a local
  // keeps that order for the conversions too, so a bad character is reported before the text is
  // read.
  DefineMethod("ZeichenAmAnfangLoeschen", 2, V, [](CallContext& c) {
    const char ch = C(c, 0);
    c.SetResult(Value(ZeichenAmAnfangLoeschen(ch, T(c, 1))));
  });
  DefineMethod("ZeichenAmEndeLoeschen", 2, V, [](CallContext& c) {
    const char ch = C(c, 0);
    c.SetResult(Value(ZeichenAmEndeLoeschen(ch, T(c, 1))));
  });
  DefineMethod("deleteSonder", 1, V, [](CallContext& c) { c.SetResult(Value(deleteSonder(T(c, 0)))); });
  DefineMethod("deletesubstrings", 2, V,
               [](CallContext& c) { c.SetResult(Value(deletesubstrings(T(c, 0), T(c, 1)))); });
  DefineMethod("gereinigt", 1, V, [](CallContext& c) { c.SetResult(Value(gereinigt(T(c, 0)))); });
  DefineMethod("cleaned", 1, V, [](CallContext& c) { c.SetResult(Value(cleaned(T(c, 0)))); });
  DefineMethod("IstLeer", 1, V, [](CallContext& c) { c.SetResult(Value(IstLeer(T(c, 0)))); });
  DefineMethod("nichtLeer", 1, V, [](CallContext& c) { c.SetResult(Value(nichtLeer(T(c, 0)))); });
  DefineMethod("SichtbareZeichen", 1, V, [](CallContext& c) { c.SetResult(Value(SichtbareZeichen(T(c, 0)))); });
  DefineMethod("OhneSteuerzeichen", 1, V, [](CallContext& c) { c.SetResult(Value(OhneSteuerzeichen(T(c, 0)))); });
  DefineMethod("OEM2ANSI", 1, V, [](CallContext& c) { c.SetResult(Value(OEM2ANSI(T(c, 0)))); });
  DefineMethod("ANSI2OEM", 1, V, [](CallContext& c) { c.SetResult(Value(ANSI2OEM(T(c, 0)))); });
  DefineMethod("sonderansistring", 1, V, [](CallContext& c) { c.SetResult(Value(sonderansistring(T(c, 0)))); });
  DefineMethod("Ansistring_", 1, V, [](CallContext& c) { c.SetResult(Value(Ansistring_(T(c, 0)))); });
  DefineMethod("strkonv", 1, V, [](CallContext& c) { c.SetResult(Value(strkonv(T(c, 0)))); });

  // Booleans, dates and times as text.
  DefineMethod("istrue", 1, V, [](CallContext& c) { c.SetResult(Value(istrue(T(c, 0)))); });
  DefineMethod("Bool2str", 1, V, [](CallContext& c) { c.SetResult(Value(Bool2str(B(c, 0)))); });
  DefineMethod("Bool2Passfail", 1, V, [](CallContext& c) { c.SetResult(Value(Bool2Passfail(B(c, 0)))); });
  DefineMethod("Bool2aktiv", 1, V, [](CallContext& c) { c.SetResult(Value(Bool2aktiv(B(c, 0)))); });
  DefineMethod("Bool2LocStr", 1, V, [](CallContext& c) { c.SetResult(Value(Bool2LocStr(B(c, 0)))); });
  DefineMethod("Bool2ONOFF", 1, V, [](CallContext& c) { c.SetResult(Value(Bool2ONOFF(B(c, 0)))); });
  DefineMethod("booltoStr", 1, V, [](CallContext& c) { c.SetResult(Value(booltoStr(B(c, 0)))); });
  DefineMethod("bool2IntChar", 1, V, [](CallContext& c) { c.SetResult(Value(bool2IntChar(B(c, 0)))); });
  DefineMethod("Bool2Int", 1, I, [](CallContext& c) { c.SetResult(IntValue(Bool2Int(B(c, 0)))); });
  DefineMethod("efc", 1, V, [](CallContext& c) { c.SetResult(Value(efc(B(c, 0)))); });
  // Both texts are converted before the call whatever the flag is, so a bad argument fails even
  // when the other one would have been chosen. The same holds for the two integers of intbool.
  DefineMethod("strbool", 3, V, [](CallContext& c) { c.SetResult(Value(strbool(B(c, 0), T(c, 1), T(c, 2)))); });
  DefineMethod("intbool", 3, I, [](CallContext& c) { c.SetResult(IntValue(intbool(B(c, 0), N(c, 1), N(c, 2)))); });
  DefineMethod("testbitString", 2, V, [](CallContext& c) { c.SetResult(Value(testbitString(T(c, 0), N(c, 1)))); });
  // Dates and times come in as floats, the form in which the C++ routines take them.
  DefineMethod("DateToDateString", 1, V, [](CallContext& c) { c.SetResult(Value(DateToDateString(F(c, 0)))); });
  DefineMethod("DateToYYYYMMDD", 1, V, [](CallContext& c) { c.SetResult(Value(DateToYYYYMMDD(F(c, 0)))); });
  DefineMethod("DateTimeToDateTimestring", 1, V,
               [](CallContext& c) { c.SetResult(Value(DateTimeToDateTimestring(F(c, 0)))); });
  DefineMethod("Time2Str", 1, V, [](CallContext& c) { c.SetResult(Value(Time2Str(F(c, 0)))); });
  // The three parsers wrap their number with Value::Date, so the script receives a value marked as
  // a date. A plain Value would hand it over as an ordinary float.
  DefineMethod("strtodate", 1, V, [](CallContext& c) { c.SetResult(Value::Date(strtodate(T(c, 0)))); });
  DefineMethod("strtotime", 1, V, [](CallContext& c) { c.SetResult(Value::Date(strtotime(T(c, 0)))); });
  DefineMethod("str2datetime", 1, V, [](CallContext& c) { c.SetResult(Value::Date(str2datetime(T(c, 0)))); });

  // CSV fields and lists.
  DefineMethod("GetCSVField", 2, V, [](CallContext& c) { c.SetResult(Value(GetCSVField(T(c, 0), N(c, 1)))); });
  // The integer variant of the field reader is registered as I, while the float variant below
  // stays V, because its fraction has to survive.
  DefineMethod("GetCSVIntField", 2, I, [](CallContext& c) { c.SetResult(IntValue(GetCSVIntField(T(c, 0), N(c, 1)))); });
  DefineMethod("GetCSVFloatField", 2, V,
               [](CallContext& c) { c.SetResult(Value(GetCSVFloatField(T(c, 0), N(c, 1)))); });
  DefineMethod("CSVsub", 2, V, [](CallContext& c) { c.SetResult(Value(CSVsub(T(c, 0), N(c, 1)))); });
  DefineMethod("Parametercount", 1, I, [](CallContext& c) { c.SetResult(IntValue(Parametercount(T(c, 0)))); });
  // Character, number and text are converted in the order the script wrote them. Note that the
  // text comes last here, while Ksub takes it first.
  DefineMethod("substring", 3, V, [](CallContext& c) {
    const char ch = C(c, 0);
    const int n = N(c, 1);
    c.SetResult(Value(substring(ch, n, T(c, 2))));
  });
  DefineMethod("substringcount", 2, I, [](CallContext& c) {
    const char ch = C(c, 0);
    c.SetResult(IntValue(substringcount(ch, T(c, 1))));
  });
  DefineMethod("Ksub", 2, V, [](CallContext& c) { c.SetResult(Value(Ksub(T(c, 0), N(c, 1)))); });
  DefineMethod("KsubInt", 2, I, [](CallContext& c) { c.SetResult(IntValue(KsubInt(T(c, 0), N(c, 1)))); });
  // Returns one piece of the text and stores what the routine left of it back into the script's
  // variable. A script can therefore call it again with the same variable and go on from the
  // shortened or changed text.
  DefineMethod(
      "nextstring", 1, V,
      [](CallContext& c) {
        std::string text = T(c, 0);
        std::string first = nextstring(text);
        c.SetArg(0, Value(text));
        c.SetResult(Value(std::move(first)));
      },
      {0});
  // The argument is read as text, not as a list object; only lbSelectedText below works on an
  // object.
  DefineMethod("List2KommaStr", 1, V, [](CallContext& c) { c.SetResult(Value(List2KommaStr(T(c, 0)))); });
  DefineMethod("lbSelectedText", 2, V, [](CallContext& c) {
    const ListBoxView* box = c.ArgObject<ListBoxView>(0);
    // The routine takes the list box by reference, so a null pointer has to be stopped here. The
    // script gets an exception with a readable message instead of a null dereference.
    if (box == nullptr) throw rtl::Exception("A list box is needed");
    c.SetResult(Value(lbSelectedText(*box, T(c, 1))));
  });

  // Names and checksums.
  DefineMethod("checkname", 1, V, [](CallContext& c) { c.SetResult(Value(checkname(T(c, 0)))); });
  DefineMethod("checkstringindex", 1, V, [](CallContext& c) { c.SetResult(Value(checkstringindex(T(c, 0)))); });
  // Yields an integer, unlike encrypt and decrypt, which are registered as V. The call is
  // unqualified, and lookup from inside kx finds a kx routine before a global C function of the
  // same name.
  DefineMethod("crypt", 1, I, [](CallContext& c) { c.SetResult(IntValue(crypt(T(c, 0)))); });
  DefineMethod("encrypt", 1, V, [](CallContext& c) { c.SetResult(Value(encrypt(T(c, 0)))); });
  DefineMethod("decrypt", 1, V, [](CallContext& c) { c.SetResult(Value(decrypt(T(c, 0)))); });

  // Searching, comparing and replacing.
  DefineMethod("Ersetze", 3, V, [](CallContext& c) { c.SetResult(Value(Ersetze(T(c, 0), T(c, 1), T(c, 2)))); });
  DefineMethod("ErsetzeAlle", 3, V,
               [](CallContext& c) { c.SetResult(Value(ErsetzeAlle(T(c, 0), T(c, 1), T(c, 2)))); });
  // A separate routine from ErsetzeAlle with the same three text arguments in the same order, so a
  // script can switch between them by name alone.
  DefineMethod("ErsetzeAlle_NotInStrings", 3, V,
               [](CallContext& c) { c.SetResult(Value(ErsetzeAlle_NotInStrings(T(c, 0), T(c, 1), T(c, 2)))); });
  DefineMethod("deleteblanks_NotInStrings", 1, V,
               [](CallContext& c) { c.SetResult(Value(deleteblanks_NotInStrings(T(c, 0)))); });
  DefineMethod("uppercase_NotInStrings", 1, V,
               [](CallContext& c) { c.SetResult(Value(uppercase_NotInStrings(T(c, 0)))); });
  DefineMethod("ErsetzeChars", 1, V, [](CallContext& c) { c.SetResult(Value(ErsetzeChars(T(c, 0)))); });
  DefineMethod("XPos", 3, I, [](CallContext& c) { c.SetResult(IntValue(XPos(T(c, 0), T(c, 1), N(c, 2)))); });
  DefineMethod("MaxPos", 4, I,
               [](CallContext& c) { c.SetResult(IntValue(MaxPos(T(c, 0), T(c, 1), T(c, 2), N(c, 3)))); });
  // As with the other character entries, the character is converted ahead of the call; the text
  // and the number then follow in no fixed order between themselves.
  DefineMethod("NotPos", 3, I, [](CallContext& c) {
    const char ch = C(c, 0);
    c.SetResult(IntValue(NotPos(ch, T(c, 1), N(c, 2))));
  });
  DefineMethod("zeichenImString", 2, V, [](CallContext& c) { c.SetResult(Value(zeichenImString(T(c, 0), T(c, 1)))); });
  DefineMethod("Bezverwenden", 2, V, [](CallContext& c) { c.SetResult(Value(Bezverwenden(T(c, 0), T(c, 1)))); });
  // Mixes three conversions: two texts, a boolean at index 2 and an integer at index 3. The script
  // has to give all four, since no default is filled in by the wrapper.
  DefineMethod("StrGleich", 4, V,
               [](CallContext& c) { c.SetResult(Value(StrGleich(T(c, 0), T(c, 1), B(c, 2), N(c, 3)))); });
  DefineMethod("LetzterBackSlash", 1, I, [](CallContext& c) { c.SetResult(IntValue(LetzterBackSlash(T(c, 0)))); });
  DefineMethod("VorfahreVon", 1, V, [](CallContext& c) { c.SetResult(Value(VorfahreVon(T(c, 0)))); });
  // Splits its work over three outputs: a boolean result and two texts written back to arguments 1
  // and 2, which is why the index list is {1, 2}. The path at index 0 is only read.
  DefineMethod(
      "ZerlegePfad", 3, V,
      [](CallContext& c) {
        const std::string path = T(c, 0);
        // The two outputs start with the texts the script passed in, so if the routine leaves one
        // untouched the script's variable keeps its content.
        std::string folder = T(c, 1);
        std::string name = T(c, 2);
        const bool ok = ZerlegePfad(path, folder, name);
        // Both texts are stored before the result and without looking at ok, so a script that gets
        // false still finds in its variables whatever the routine left there.
        c.SetArg(1, Value(folder));
        c.SetArg(2, Value(name));
        c.SetResult(Value(ok));
      },
      {1, 2});
  DefineMethod("ohneBackslash", 1, V, [](CallContext& c) { c.SetResult(Value(ohneBackslash(T(c, 0)))); });

  // Numbers as text.
  DefineMethod("ZahlAus", 1, I, [](CallContext& c) { c.SetResult(IntValue(ZahlAus(T(c, 0)))); });
  DefineMethod("Str2float", 1, V, [](CallContext& c) { c.SetResult(Value(Str2float(T(c, 0)))); });
  DefineMethod("strtodouble", 1, V, [](CallContext& c) { c.SetResult(Value(strtodouble(T(c, 0)))); });
  DefineMethod("isnumeric", 1, V, [](CallContext& c) { c.SetResult(Value(isnumeric(T(c, 0)))); });
  DefineMethod("Istnum", 1, V, [](CallContext& c) { c.SetResult(Value(Istnum(T(c, 0)))); });
  DefineMethod("hextoint", 1, I, [](CallContext& c) { c.SetResult(IntValue(hextoint(T(c, 0)))); });
  DefineMethod("hextosmallint", 1, I, [](CallContext& c) { c.SetResult(IntValue(hextosmallint(T(c, 0)))); });
  DefineMethod("HextoStr", 1, V, [](CallContext& c) { c.SetResult(Value(HextoStr(T(c, 0)))); });
  // Each character gets its own local so that the first is converted before the second. An empty
  // text in either place stops the script before Asc2tobyte runs.
  DefineMethod("Asc2tobyte", 2, I, [](CallContext& c) {
    const char c1 = C(c, 0);
    const char c2 = C(c, 1);
    c.SetResult(IntValue(Asc2tobyte(c1, c2)));
  });
  DefineMethod("flf", 1, I, [](CallContext& c) { c.SetResult(IntValue(flf(T(c, 0)))); });
  // The word is read as a float, the bit number as an integer. A double holds whole numbers beyond
  // the 32-bit int range exactly: 4294967295 would not fit an int but arrives here unharmed.
  DefineMethod("Get_Bit_aus_Word", 2, I,
               [](CallContext& c) { c.SetResult(IntValue(Get_Bit_aus_Word(F(c, 0), N(c, 1)))); });
  DefineMethod("Real2str", 3, V, [](CallContext& c) { c.SetResult(Value(Real2str(F(c, 0), N(c, 1), N(c, 2)))); });
  // Takes a character as third argument where Real2str takes an integer. The first two values go
  // into locals, so the conversions run from left to right and the character comes last.
  DefineMethod("Realtostr", 3, V, [](CallContext& c) {
    const double x = F(c, 0);
    const int n = N(c, 1);
    c.SetResult(Value(Realtostr(x, n, C(c, 2))));
  });
  DefineMethod("DOUBLEtostring", 3, V,
               [](CallContext& c) { c.SetResult(Value(DOUBLEtostring(F(c, 0), N(c, 1), N(c, 2)))); });
  // The counterpart of DOUBLEtostring for whole numbers: index 0 is read as an integer, so no
  // fraction gets through to the routine.
  DefineMethod("LONGINTtostring", 3, V,
               [](CallContext& c) { c.SetResult(Value(LONGINTtostring(N(c, 0), N(c, 1), N(c, 2)))); });
  // The argument is already an int when it is widened, so the sign is carried into the upper half:
  // -1 becomes the 64-bit -1 with all 64 bits set, while 5 keeps zeros above its low bits.
  DefineMethod("tobit64", 1, V,
               [](CallContext& c) { c.SetResult(Value(tobit64(static_cast<std::int64_t>(N(c, 0))))); });
  DefineMethod("Maske", 1, V, [](CallContext& c) { c.SetResult(Value(Maske(N(c, 0)))); });
  DefineMethod("zf", 2, V, [](CallContext& c) { c.SetResult(Value(zf(N(c, 0), N(c, 1)))); });

  // The width of a visible control, else 0.
  DefineMethod("bw", 1, I, [](CallContext& c) {
    const ScriptControl* control = ControlOf(c.Engine(), c.ArgRef(0));
    // An object that is no control raises an error rather than giving 0, so a script can read 0 as
    // hidden, or as a visible control with no width.
    if (control == nullptr) throw rtl::Exception("A control is needed");
    c.SetResult(IntValue(control->Visible() ? control->Width() : 0));
  });

  // Registered with a reader only, so this entry gives scripts no way to assign to it. The
  // variables that follow have a writer as well.
  AddVariable("HexStr", V, [](CallContext& c) { c.SetResult(Value(HexStr)); });
  // This and the next three variables live in State().Str, not in the library. A script's
  // assignment changes the setting for all C++ code that reads the same field, and a later read
  // returns the current value, whoever set it. The new value reaches the writer as argument 0.
  AddVariable(
      "defaultnk", V, [](CallContext& c) { c.SetResult(IntValue(State().Str.defaultnk)); },
      [](CallContext& c) { State().Str.defaultnk = N(c, 0); });
  AddVariable(
      "csv_Ext", V, [](CallContext& c) { c.SetResult(Value(State().Str.csv_Ext)); },
      [](CallContext& c) { State().Str.csv_Ext = T(c, 0); });
  // The writer uses the boolean conversion, matching the field; each of these writers has to use
  // the conversion that fits the type of its field.
  AddVariable(
      "uselocalizedBoolean", V, [](CallContext& c) { c.SetResult(Value(State().Str.uselocalizedBoolean)); },
      [](CallContext& c) { State().Str.uselocalizedBoolean = B(c, 0); });
  AddVariable(
      "MyDatetimeformat", V, [](CallContext& c) { c.SetResult(Value(State().Str.MyDatetimeformat)); },
      [](CallContext& c) { State().Str.MyDatetimeformat = T(c, 0); });

  // Constants are handed over as finished values, with no reader or writer behind them. This one
  // is two characters long, carriage return then line feed, which matters when a script counts or
  // cuts text.
  AddConstant("crlf", Value("\r\n"));
  AddConstant("FromStart", IntValue(1));
  AddConstant("FromEND", IntValue(2));
}

// Makes the library known under its class name with load mode ByUses and does nothing else; Init
// does the binding. The text has to stay equal to the name given to DefineClass there.
void RegisterKXLIB_STRByUses() {
  RegisterKXLibrary<TatKXLIB_STRLibrary>("TatKXLIB_STRLibrary", script::LibraryLoadMode::ByUses);
}

}  // namespace kx
