// The memo binder and its name resolver. The resolver answers names while
// the engine compiles (only whether a name is known: cheap, changing
// nothing but the list of datasets used) and while expressions run (the
// value: a field of the dataset's current record, a variable's expression).
#include "report/binder.h"

#include <map>

#include "dataset/dataset.h"
#include "report/report.h"
#include "report/report_dataset.h"
#include "rtl/date_format.h"
#include "rtl/exceptions.h"
#include "rtl/float_format.h"
#include "rtl/strutils.h"
#include "script/errors.h"

namespace report {
namespace {

// Turns memo texts into compiled pieces and later fills them with values. MemoBinder::Compile cuts
// a memo, renames the special names and compiles each expression against one shared Names
// resolver; Text then evaluates the pieces and joins the results. The resolver serves both stages:
// its compiling_ flag decides whether Resolve just confirms a name or also fetches its value. Text
// hands the page, total and line to the resolver before evaluating, as compiled code reads them
// from there. Compile must come first, since Text needs the handle it returns.
constexpr std::string_view kPageName = "KxPage_";
constexpr std::string_view kTotalPagesName = "KxTotalPages_";
constexpr std::string_view kLineName = "KxLine_";

bool IsIdentChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// Empty and Null stay distinct, and a DateTime stays a date so that Text can apply a date format
// to it. Strings and objects leave the switch and become text.
script::Value FromVariant(const rtl::Variant& v) {
  switch (v.Type()) {
    case rtl::VarType::Empty: return script::Value();
    case rtl::VarType::Null: return script::Value::Null();
    case rtl::VarType::Integer:
    case rtl::VarType::Int64: return script::Value(v.AsInt64());
    case rtl::VarType::Double: return script::Value(v.AsDouble());
    case rtl::VarType::Boolean: return script::Value(v.AsBoolean());
    case rtl::VarType::DateTime: return script::Value::Date(v.AsDateTime());
    case rtl::VarType::String:
    case rtl::VarType::Object: break;
  }
  return script::Value(v.AsString());
}

// The message of an error, without the engine's place suffix.
std::string MessageOf(const std::exception& e) {
  if (const auto* se = dynamic_cast<const script::EScriptError*>(&e)) return se->Message();
  return e.what();
}

}  // namespace

std::string RenameSpecialNames(std::string_view text, bool& usesTotalPages) {
  static constexpr std::pair<std::string_view, std::string_view> kNames[] = {
      {"Page#", kPageName}, {"TotalPages#", kTotalPagesName}, {"Line#", kLineName}};
  std::string out;
  char quote = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    // Quoted text is copied unchanged, so 'Page#' in a string literal stays as written. A doubled
    // quote closes and reopens at once, which leaves the state right.
    if (quote != 0) {
      if (c == quote) quote = 0;
      out += c;
      ++i;
      continue;
    }
    if (c == '\'' || c == '"') {
      quote = c;
      out += c;
      ++i;
      continue;
    }
    bool renamed = false;
    // A match must start a word: Page#+1 becomes KxPage_+1, while MyPage# stays because "y" comes
    // before the match.
    if (i == 0 || !IsIdentChar(text[i - 1])) {
      for (const auto& [from, to] : kNames) {
        if (text.size() - i >= from.size() && rtl::SameText(text.substr(i, from.size()), from)) {
          out += to;
          i += from.size();
          if (to == kTotalPagesName) usesTotalPages = true;
          renamed = true;
          break;
        }
      }
    }
    if (!renamed) {
      out += c;
      ++i;
    }
  }
  return out;
}

class MemoBinder::Names : public script::NameResolver {
 public:
  explicit Names(Report& report) : report_(report) {}

  BindContext context;
  std::set<ReportDataSet*> used;

  // Compiles text with this resolver in the compile mode.
  std::unique_ptr<script::CompiledExpression> CompileText(std::string_view text) {
    // Variables are compiled while another expression is being evaluated. The old mode must come
    // back, even after a compile error, or the running expression would get no values.
    const bool was = compiling_;
    compiling_ = true;
    struct Restore {
      bool& flag;
      bool value;
      ~Restore() { flag = value; }
    } restore{compiling_, was};
    return report_.Engine().CompileExpression(text, this);
  }

  // The order sets precedence: special names, then variables, then dataset fields. A variable
  // whose full name contains a dot therefore hides a field of the same name; a variable category
  // does not count as a match.
  bool Resolve(const std::string& name, script::Value& value) override {
    if (rtl::SameText(name, kPageName)) return Answer(value, context.Page);
    if (rtl::SameText(name, kTotalPagesName)) return Answer(value, context.TotalPages);
    if (rtl::SameText(name, kLineName)) return Answer(value, context.Line);
    const int vi = report_.Variables().IndexOf(name);
    if (vi >= 0 && !report_.Variables().IsCategory(vi)) {
      if (!compiling_) value = VariableValue(vi);
      return true;
    }
    const std::size_t dot = name.find('.');
    if (dot == std::string::npos) return false;
    ReportDataSet* rds = report_.FindDataSet(std::string_view(name).substr(0, dot));
    // A disabled or unattached dataset makes the name unknown. This also keeps null datasets out
    // of the used set, which DataSession::Start dereferences without a test.
    if (rds == nullptr || !rds->Enabled || rds->DataSet() == nullptr) return false;
    std::string field = name.substr(dot + 1);
    // Orders."Amount" splits at the first dot and loses its quotes, giving the field Amount. An
    // empty field name, or one with a further dot, is declined.
    if (field.size() >= 2 && field.front() == '"' && field.back() == '"') field = field.substr(1, field.size() - 2);
    if (field.empty() || field.find('.') != std::string::npos) return false;
    // Compiling does not look the field up, so a misspelt field of a known dataset still compiles
    // and matters only on evaluation.
    if (compiling_) {
      used.insert(rds);
    } else {
      value = FromVariant(rds->DataSet()->FieldByName(field).AsVariant());
    }
    return true;
  }

 private:
  bool Answer(script::Value& value, int n) {
    if (!compiling_) value = script::Value(n);
    return true;
  }

  script::Value VariableValue(int index) {
    const ReportVariable& v = report_.Variables().Items()[static_cast<std::size_t>(index)];
    const std::string key = rtl::UpperCase(v.Name);
    // Keys are upper case so that every spelling shares one state. The reference stays valid while
    // nested variables add entries, because std::map does not move its elements.
    VarState& st = vars_[key];
    // If A reads B and B reads A, the second entry to A finds active set and stops here. Both
    // checks come before any state changes, so a refusal leaves nothing to undo.
    if (st.active) throw rtl::Exception("Variable '" + v.Name + "' refers to itself");
    if (depth_ >= kMaxVariableDepth) throw rtl::Exception("Variable '" + v.Name + "': variables nested too deeply");
    st.active = true;
    ++depth_;
    // Resets the state on return and on error alike; otherwise one failed evaluation would make
    // the next look like a self-reference.
    struct Done {
      bool& flag;
      int& depth;
      ~Done() {
        flag = false;
        --depth;
      }
    } done{st.active, depth_};
    if (v.Value.empty()) return script::Value(std::string());
    if (!st.code) {
      bool total = false;
      st.code = CompileText(RenameSpecialNames(v.Value, total));
    }
    try {
      return st.code->Evaluate();
    } catch (const script::EScriptError& e) {
      throw rtl::Exception(e.Message());  // the place inside the variable's text means nothing to the reader
    }
  }

  struct VarState {
    std::unique_ptr<script::CompiledExpression> code;
    bool active = false;
  };
  // Variables reading variables: deep enough for any template, shallow enough for the stack.
  static constexpr int kMaxVariableDepth = 64;
  Report& report_;
  bool compiling_ = false;
  int depth_ = 0;
  std::map<std::string, VarState> vars_;
};

MemoBinder::MemoBinder(Report& report) : report_(report), names_(std::make_unique<Names>(report)) {}

// Defined here because the header only declares Names, and unique_ptr needs the complete type to
// delete it.
MemoBinder::~MemoBinder() = default;

const std::set<ReportDataSet*>& MemoBinder::UsedDataSets() const { return names_->used; }

int MemoBinder::Compile(const ReportObject& memo) {
  CompiledMemo cm;
  cm.Name = memo.Name;
  cm.Format = memo.Format;
  std::vector<TextPart> parts;
  if (!SplitMemoText(memo.Text, parts)) {
    throw rtl::Exception("Memo '" + memo.Name + "': unmatched \"[\" in '" + memo.Text + "'");
  }
  for (TextPart& p : parts) {
    Piece piece;
    piece.IsExpression = p.IsExpression;
    if (p.IsExpression) {
      try {
        piece.Code = names_->CompileText(RenameSpecialNames(p.Text, usesTotalPages_));
      } catch (const std::exception& e) {
        throw rtl::Exception("Memo '" + memo.Name + "': expression [" + p.Text + "]: " + MessageOf(e));
      }
    }
    // Moved only after compiling, since the error message above still needs the text. Text quotes
    // it again when evaluation fails.
    piece.Text = std::move(p.Text);
    cm.Pieces.push_back(std::move(piece));
  }
  // Stored only once every piece has compiled, so a failing memo adds nothing. The handle is the
  // index, which stays valid because entries are not removed.
  memos_.push_back(std::move(cm));
  return static_cast<int>(memos_.size()) - 1;
}

std::string MemoBinder::Text(int handle, const BindContext& context) {
  names_->context = context;
  CompiledMemo& cm = memos_.at(static_cast<std::size_t>(handle));
  std::string out;
  for (Piece& p : cm.Pieces) {
    if (!p.IsExpression) {
      out += p.Text;
      continue;
    }
    try {
      const script::Value v = p.Code->Evaluate();
      // One Format serves both kinds, and the value's kind picks the formatter. Anything that is
      // neither a date nor a number ignores the Format.
      if (!cm.Format.empty() && v.Kind() == script::ValueKind::Date) {
        out += rtl::FormatDateTime(cm.Format, v.ToDouble());
      } else if (!cm.Format.empty() && v.IsNumber()) {
        out += rtl::FormatFloat(cm.Format, v.ToDouble());
      } else {
        out += v.ToText();
      }
    } catch (const std::exception& e) {
      throw rtl::Exception("Memo '" + cm.Name + "': expression [" + p.Text + "]: " + MessageOf(e));
    }
  }
  return out;
}

}  // namespace report
