// Completion names and the three fixed call tips.
#include "kxlib/editor/script_apis_qt.h"

#include <algorithm>

#include "kxlib/ui/qt_text_qt.h"

namespace kx {

namespace {

// Answers the editor's requests for completion names and call tips. updateAutoCompletionList
// appends what Names finds, and Names asks the engine afresh on each request, while callTips only
// searches this fixed table. An entry is found by its text before the first parenthesis, so that
// part must be the bare routine name.
const char* const kScriptCallTips[] = {
    "ShowMessage(const Msg: string);",
    "MessageDlg(const Msg: string; DlgType: TMsgDlgType; Buttons: TMsgDlgButtons; HelpCtx: Longint): Integer);",
    "Print(const Msg:string);",
};

}  // namespace

ScriptMemoInterface::ScriptMemoInterface(QsciLexer* lexer, script::PascalEngine& engine)
    : QsciAbstractAPIs(lexer), engine_(engine) {
  setObjectName(QStringLiteral("atMemoInterface1"));
}

QStringList ScriptMemoInterface::Names(const QStringList& context) const {
  QStringList names;
  if (context.size() == 1) {
    for (const std::string& n : engine_.VisibleNames("")) names.append(ToQ(n));
    // If the engine lists one of these in the same spelling, the unique step below drops the copy.
    names << QStringLiteral("ShowMessage") << QStringLiteral("MessageDlg");
  } else if (context.size() == 2 && !context.front().isEmpty()) {
    for (const std::string& n : engine_.VisibleNames(FromQ(context.front()))) names.append(ToQ(n));
  }
  // After "Foo." the last entry is empty, and an empty prefix keeps every member.
  const QString prefix = context.isEmpty() ? QString() : context.back();
  QStringList out;
  for (const QString& n : names) {
    if (n.startsWith(prefix, Qt::CaseInsensitive)) out.append(n);
  }
  // The case-sensitive tie-break puts identical spellings side by side, which std::unique needs;
  // names that differ only in case both stay.
  std::sort(out.begin(), out.end(), [](const QString& a, const QString& b) {
    const int c = a.compare(b, Qt::CaseInsensitive);
    return c != 0 ? c < 0 : a < b;
  });
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

void ScriptMemoInterface::updateAutoCompletionList(const QStringList& context, QStringList& list) {
  list += Names(context);
}

QStringList ScriptMemoInterface::callTips(const QStringList& context, int, QsciScintilla::CallTipsStyle,
                                          QList<int>& shifts) {
  QStringList tips;
  // The routine name is the last word; a trailing empty entry may follow it.
  QString word;
  for (auto it = context.crbegin(); it != context.crend() && word.isEmpty(); ++it) word = *it;
  if (word.isEmpty()) return tips;
  for (const char* tip : kScriptCallTips) {
    const QString t = QString::fromLatin1(tip);
    if (t.section(QLatin1Char('('), 0, 0).compare(word, Qt::CaseInsensitive) == 0) {
      tips.append(t);
      // shifts runs parallel to tips, so each tip needs its own entry.
      shifts.append(0);
    }
  }
  return tips;
}

}  // namespace kx
