// PascalMemoStyler: the editor's Pascal highlighting. QScintilla's Pascal
// lexer does the scanning; this class only fixes the keyword list and the
// colours and fonts of the styles the editor shows.
#pragma once

#include <Qsci/qscilexerpascal.h>

namespace kx {

class PascalMemoStyler : public QsciLexerPascal {
  Q_OBJECT

 public:
  explicit PascalMemoStyler(QObject* parent = nullptr);

  // Set 1: the editor's 45 keywords, lower case; no other sets.
  const char* keywords(int set) const override;
};

}  // namespace kx
