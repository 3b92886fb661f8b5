// psrun: compiles a Pascal script with every automatic library and runs its
// main block or one routine. `print` writes a line to standard output;
// dialogs are answered from --answer options in order. Texts cross the
// process edge as UTF-8. Exit codes: 0 done, 1 compile or run-time error,
// 2 bad usage.
#include <charconv>
#include <cstdio>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "rtl/encoding.h"
#include "rtl/exceptions.h"
#include "rtl/str_to_num.h"
#include "rtl/strutils.h"
#include "script/engine.h"

namespace {

constexpr int kMrCancel = 2;

void WriteLine(std::FILE* f, const std::string& cp1252) {
  const std::string utf8 = rtl::cp1252ToUtf8(cp1252);
  std::fwrite(utf8.data(), 1, utf8.size(), f);
  std::fputc('\n', f);
  std::fflush(f);  // keeps print lines and dialog lines in order
}

// Dialogs on the console: each shows as "<Routine>: <text>" on stderr.
class ConsoleUi : public script::ScriptUi {
 public:
  explicit ConsoleUi(std::deque<std::string> answers) : answers_(std::move(answers)) {}
  void ShowMessage(const std::string& text) override { WriteLine(stderr, "ShowMessage: " + text); }
  int MessageDlg(const std::string& text, int, int) override {
    WriteLine(stderr, "MessageDlg: " + text);
    std::string a;
    if (!Next(a)) return kMrCancel;
    std::int64_t v = 0;
    return rtl::TryStrToInt64(a, v) ? static_cast<int>(v) : kMrCancel;
  }
  bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) override {
    WriteLine(stderr, "InputQuery: " + caption + " " + prompt);
    std::string a;
    if (!Next(a)) return false;
    value = a;
    return true;
  }
  std::string InputBox(const std::string& caption, const std::string& prompt, const std::string& def) override {
    WriteLine(stderr, "InputBox: " + caption + " " + prompt);
    std::string a;
    return Next(a) ? a : def;
  }

 private:
  bool Next(std::string& out) {
    if (answers_.empty()) return false;
    out = answers_.front();
    answers_.pop_front();
    return true;
  }
  std::deque<std::string> answers_;
};

script::Value ParseArg(const std::string& utf8) {
  const char* b = utf8.data();
  const char* e = b + utf8.size();
  std::int64_t i = 0;
  auto ri = std::from_chars(b, e, i);
  if (!utf8.empty() && ri.ec == std::errc() && ri.ptr == e) return script::Value(i);
  if (utf8.find('.') != std::string::npos) {
    double d = 0;
    auto rd = std::from_chars(b, e, d);
    if (rd.ec == std::errc() && rd.ptr == e) return script::Value(d);
  }
  if (rtl::SameText(utf8, "True")) return script::Value(true);
  if (rtl::SameText(utf8, "False")) return script::Value(false);
  return script::Value(rtl::utf8ToCp1252(utf8));
}

int Usage(const std::string& reason) {
  WriteLine(stderr, "error: " + reason);
  std::fputs("usage: psrun [--answer V]... FILE.psc [ROUTINE [ARG...]]\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::deque<std::string> answers;
  std::vector<std::string> rest;
  for (int k = 1; k < argc; ++k) {
    const std::string_view a = argv[k];
    if (a == "--answer") {
      if (k + 1 >= argc) return Usage("--answer needs a value");
      answers.push_back(rtl::utf8ToCp1252(argv[++k]));
    } else if (a.size() > 2 && a.substr(0, 2) == "--") {
      return Usage("unknown option " + rtl::utf8ToCp1252(a));
    } else {
      rest.emplace_back(a);
    }
  }
  if (rest.empty()) return Usage("no script file given");
  std::string source;
  try {
    source = rtl::readTextFile(rest[0]);
  } catch (const rtl::Exception& e) {
    return Usage(e.Message());
  }
  script::RegisterPlatformImports();
  script::PascalEngine engine;
  ConsoleUi ui(std::move(answers));
  engine.SetScriptUi(&ui);
  engine.FindLibrary("TatSystemLibrary")
      ->DefineMethod("print", 1, script::ResultKind::None,
                     [](script::CallContext& c) { WriteLine(stdout, c.ArgText(0)); });
  try {
    engine.SetSourceCode(std::move(source));
    engine.Compile();
    if (rest.size() == 1) {
      engine.Execute();
    } else {
      std::vector<script::Value> args;
      for (std::size_t k = 2; k < rest.size(); ++k) args.push_back(ParseArg(rest[k]));
      const script::Value result = engine.ExecuteSubroutine(rtl::utf8ToCp1252(rest[1]), std::move(args));
      if (engine.RoutineIsFunction(rtl::utf8ToCp1252(rest[1]))) WriteLine(stdout, "result: " + result.ToText());
    }
  } catch (const script::EScriptError& e) {
    std::fflush(stdout);
    WriteLine(stderr, "error at line " + std::to_string(e.Line()) + ", column " + std::to_string(e.Col()) + ": " +
                          e.Message());
    return 1;
  } catch (const std::exception& e) {
    std::fflush(stdout);
    WriteLine(stderr, std::string("error: ") + e.what());
    return 1;
  }
  return 0;
}
