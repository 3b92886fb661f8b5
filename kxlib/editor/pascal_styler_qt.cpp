// Keywords bold green, strings blue, symbols red, comments grey italic,
// numbers fuchsia bold, all in a 13-pixel fixed font. QScintilla sizes a
// style by the font's point size (a font sized in pixels reports -1 there and
// comes out a few pixels high), so the 13 pixels are given as points at the
// reference 96 dots per inch.
#include "kxlib/editor/pascal_styler_qt.h"

#include <QColor>
#include <QFont>
#include <QStringList>

namespace kx {

namespace {

const char* const kStylerKeywords =
    "begin break class const constructor continue default destructor do else end except finalise finally for "
    "function if implementation inherited initialise interface nil not override private procedure program property "
    "protected public published raise repeat stored then to try type unit until uses var virtual while with";

constexpr double kStylerPixels = 13;

QFont StylerFont(bool bold, bool italic) {
  QFont font;
  font.setFamilies({QStringLiteral("Courier New"), QStringLiteral("Liberation Mono")});
  font.setStyleHint(QFont::TypeWriter);
  font.setPointSizeF(kStylerPixels * 72.0 / 96.0);
  font.setBold(bold);
  font.setItalic(italic);
  return font;
}

}  // namespace

PascalMemoStyler::PascalMemoStyler(QObject* parent) : QsciLexerPascal(parent) {
  setObjectName(QStringLiteral("AdvPascalMemoStyler"));
  setDefaultFont(StylerFont(false, false));
  setDefaultColor(Qt::black);
  setFont(StylerFont(false, false), -1);
  setColor(Qt::black, -1);
  const QColor green(0, 128, 0), grey(128, 128, 128), fuchsia(255, 0, 255);
  setColor(green, Keyword);
  setFont(StylerFont(true, false), Keyword);
  for (int style : {SingleQuotedString, Character}) setColor(Qt::blue, style);
  setColor(Qt::red, Operator);
  for (int style : {Comment, CommentParenthesis, CommentLine}) {
    setColor(grey, style);
    setFont(StylerFont(false, true), style);
  }
  for (int style : {Number, HexNumber}) {
    setColor(fuchsia, style);
    setFont(StylerFont(true, false), style);
  }
}

const char* PascalMemoStyler::keywords(int set) const { return set == 1 ? kStylerKeywords : nullptr; }

}  // namespace kx
