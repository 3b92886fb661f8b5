// Dialogs, Forms and Graphics for scripts. Dialogs go through the engine's
// ScriptUi; without one a message is dropped and a question gets the
// cancel answer (mrCancel, False or the default text).
#include "rtl/exceptions.h"
#include "script/engine.h"
#include "script/imports.h"

namespace script {

namespace {

// Defines three script libraries: message and input dialogs, an Application object, and named
// colours. Dialog routines ask the engine for its ScriptUi on each call and fall back to a fixed
// answer when there is none. Button constants are small numbers that ButtonMask turns into bits
// for the UI. The Forms library registers a host object in Init and withdraws it in Finalize,
// while Graphics only adds constants. The value here must stay equal to the position of "mrCancel"
// in the results table.
constexpr std::int64_t mrCancel = 2;

// A set of buttons ([mbYes, mbNo]) as a bit mask.
int ButtonMask(const Value& v) {
  // A single button given without brackets is accepted too: mbCancel is 3 and gives 8. Numbers
  // outside 0 to 30 have no bit in the positive range of an int and give an empty mask.
  if (v.Kind() != ValueKind::Array) {
    const std::int64_t b = v.ToInt();
    return b >= 0 && b < 31 ? 1 << b : 0;
  }
  int mask = 0;
  for (const Value& x : v.RawArray().Items) {
    const std::int64_t b = x.ToInt();
    // Bits are joined with OR, so a button listed twice counts once. The set {0, 1, 3} gives 1 + 2
    // + 8 = 11; a number out of range is skipped and the rest kept, and an empty set gives 0.
    if (b >= 0 && b < 31) mask |= 1 << b;
  }
  return mask;
}

// Builds the same kind of array value that ButtonMask walks, so a ready-made set can be passed
// wherever a script could write its own.
Value ButtonSet(std::initializer_list<std::int64_t> buttons) {
  auto body = std::make_shared<ArrayBody>();
  for (std::int64_t b : buttons) body->Items.emplace_back(b);
  return Value::Array(std::move(body));
}

class DialogsLibrary : public TatScripterLibrary {
 public:
  using TatScripterLibrary::TatScripterLibrary;
  std::string LibraryName() const override { return "Dialogs"; }

  void Init() override {
    // A constant's value is its position in the table, so the order matters and the loop limit
    // must match the length. MessageDlg clamps to this same range, 0 to 4.
    const char* types[] = {"mtWarning", "mtError", "mtInformation", "mtConfirmation", "mtCustom"};
    for (std::int64_t k = 0; k < 5; ++k) AddConstant(types[k], Value(k));
    // These positions become bit numbers in ButtonMask: mbHelp is 10 and so 1024. Moving an entry
    // would also change the meaning of the sets built below from bare numbers.
    const char* buttons[] = {"mbYes", "mbNo", "mbOK", "mbCancel", "mbAbort", "mbRetry",
                             "mbIgnore", "mbAll", "mbNoToAll", "mbYesToAll", "mbHelp"};
    for (std::int64_t k = 0; k < 11; ++k) AddConstant(buttons[k], Value(k));
    AddConstant("mbYesNoCancel", ButtonSet({0, 1, 3}));
    AddConstant("mbYesNo", ButtonSet({0, 1}));
    AddConstant("mbOKCancel", ButtonSet({2, 3}));
    AddConstant("mbAbortRetryIgnore", ButtonSet({4, 5, 6}));
    const char* results[] = {"mrNone", "mrOk", "mrCancel", "mrAbort", "mrRetry", "mrIgnore", "mrYes", "mrNo", "mrAll"};
    for (std::int64_t k = 0; k < 9; ++k) AddConstant(results[k], Value(k));

    DefineMethod("ShowMessage", 1, ResultKind::None, [](CallContext& c) {
      if (ScriptUi* ui = c.Engine().Ui()) ui->ShowMessage(c.ArgText(0));
    });
    DefineMethod("MessageDlg", 4, ResultKind::Integer, [](CallContext& c) {
      // The arguments are read before the UI is looked up, so their conversion takes place with or
      // without one.
      const std::string text = c.ArgText(0);
      const std::int64_t type = c.ArgInt64(1);
      const int mask = ButtonMask(c.Arg(2));
      ScriptUi* ui = c.Engine().Ui();
      // The type is clamped while still 64-bit, then narrowed: 7 becomes 4 (mtCustom) and -1
      // becomes 0 (mtWarning).
      const int r = ui ? ui->MessageDlg(text, static_cast<int>(std::clamp<std::int64_t>(type, 0, 4)), mask)
                       : static_cast<int>(mrCancel);
      c.SetResult(Value(static_cast<std::int64_t>(r)));
    });
    DefineMethod("InputBox", 3, ResultKind::Text, [](CallContext& c) {
      ScriptUi* ui = c.Engine().Ui();
      const std::string def = c.ArgText(2);
      c.SetResult(Value(ui ? ui->InputBox(c.ArgText(0), c.ArgText(1), def) : def));
    });
    DefineMethod(
        "InputQuery", 3, ResultKind::Boolean,
        [](CallContext& c) {
          ScriptUi* ui = c.Engine().Ui();
          std::string value = c.ArgText(2);
          // The null test comes first, so a missing UI gives False without a call. The UI edits
          // the local copy, and the script's variable is written only after a True answer; on
          // cancel it keeps its text.
          const bool ok = ui != nullptr && ui->InputQuery(c.ArgText(0), c.ArgText(1), value);
          if (ok) c.SetArg(2, Value(value));
          c.SetResult(Value(ok));
        },
        {2});
  }
};

// The one Application object of an engine.
struct ScriptApplication {};

class FormsLibrary : public TatScripterLibrary {
 public:
  using TatScripterLibrary::TatScripterLibrary;
  std::string LibraryName() const override { return "Forms"; }

  void Init() override {
    ClassDef& app = DefineClass("TApplication", "TObject");
    app.DefineMethod("ProcessMessages", 0, ResultKind::None, [](CallContext& c) {
      if (ScriptUi* ui = c.Engine().Ui()) ui->ProcessMessages();
    });
    // The engine knows the object by the address of application_. The lambda keeps a copy of the
    // reference, so each read of Application yields this one object.
    const ObjectRef ref = Engine().HostObject(&application_, "TApplication");
    AddVariable("Application", ResultKind::Object, [ref](CallContext& c) { c.SetResult(Value(ref)); });
  }
  // Must pass the same address as Init did, while the member still exists, so that the engine
  // doesn't keep a pointer to a destroyed object.
  void Finalize() override { Engine().ForgetObject(&application_); }

 private:
  ScriptApplication application_;
};

class GraphicsLibrary : public TatScripterLibrary {
 public:
  using TatScripterLibrary::TatScripterLibrary;
  std::string LibraryName() const override { return "Graphics"; }

  void Init() override {
    // The low byte is red and the third is blue, the reverse of web notation: clRed is 0x0000FF,
    // and clSkyBlue has red A6, green CA and blue F0. clNone and clDefault use bits above the low
    // 24, so no plain colour can equal them.
    const std::pair<const char*, std::int64_t> colours[] = {
        {"clBlack", 0x000000},    {"clMaroon", 0x000080},   {"clGreen", 0x008000},      {"clOlive", 0x008080},
        {"clNavy", 0x800000},     {"clPurple", 0x800080},   {"clTeal", 0x808000},       {"clGray", 0x808080},
        {"clSilver", 0xC0C0C0},   {"clRed", 0x0000FF},      {"clLime", 0x00FF00},       {"clYellow", 0x00FFFF},
        {"clBlue", 0xFF0000},     {"clFuchsia", 0xFF00FF},  {"clAqua", 0xFFFF00},       {"clWhite", 0xFFFFFF},
        {"clLtGray", 0xC0C0C0},   {"clDkGray", 0x808080},   {"clMoneyGreen", 0xC0DCC0}, {"clSkyBlue", 0xF0CAA6},
        {"clCream", 0xF0FBFF},    {"clMedGray", 0xA4A0A0},  {"clNone", 0x1FFFFFFF},     {"clDefault", 0x20000000},
    };
    for (const auto& [name, value] : colours) AddConstant(name, Value(value));
  }
};

}  // namespace

// The caller owns the new library. Nothing is registered until its Init runs.
std::unique_ptr<TatScripterLibrary> MakeDialogsLibrary(PascalEngine& engine) {
  return std::make_unique<DialogsLibrary>(engine);
}
std::unique_ptr<TatScripterLibrary> MakeFormsLibrary(PascalEngine& engine) {
  return std::make_unique<FormsLibrary>(engine);
}
std::unique_ptr<TatScripterLibrary> MakeGraphicsLibrary(PascalEngine& engine) {
  return std::make_unique<GraphicsLibrary>(engine);
}

}  // namespace script
