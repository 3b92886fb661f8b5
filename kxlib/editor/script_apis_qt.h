// ScriptMemoInterface: the link between the script engine and the editor
// for completion lists and call tips. Lists come from the engine's visible
// names each time they are asked for, so they follow the compiled script
// and the named objects without a rebuild step.
#pragma once

#include <Qsci/qsciabstractapis.h>

#include <QStringList>

#include "script/engine.h"

namespace kx {

class ScriptMemoInterface : public QsciAbstractAPIs {
  Q_OBJECT

 public:
  ScriptMemoInterface(QsciLexer* lexer, script::PascalEngine& engine);

  // The names that may follow the context: for one word the top-level names
  // (globals, named objects, libraries, "ShowMessage", "MessageDlg"), for
  // "word." the members of that named object or class; none for longer
  // chains. Only names starting with the last word (any case), sorted, once.
  QStringList Names(const QStringList& context) const;

  void updateAutoCompletionList(const QStringList& context, QStringList& list) override;
  // The call tips whose routine name is the context's last word.
  QStringList callTips(const QStringList& context, int commas, QsciScintilla::CallTipsStyle style,
                       QList<int>& shifts) override;

 private:
  script::PascalEngine& engine_;
};

}  // namespace kx
