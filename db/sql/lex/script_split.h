// Cutting a script of several statements at ";" before any statement runs,
// so a tool can run each one on its own and report errors at the script's
// lines and columns. The cut follows the lexer's rules: ";" inside a quoted
// text, a bracketed name or a comment separates nothing, and a quote in the
// middle of a word is part of the word.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace db {

// One statement of a script: the bytes [Start, End) of the script text, the
// ";" after it excluded.
struct TScriptPiece {
  std::size_t Start = 0;  // offset of the statement's first byte (0-based)
  std::size_t End = 0;    // offset just past its last byte
};

// The statements of `script` in order; pieces holding only blanks and
// comments are left out (an empty script gives none).
std::vector<TScriptPiece> SplitSQLScript(std::string_view script);

// The piece's text preceded by the script's earlier text with every byte but
// line feeds and carriage returns turned into a blank, so the lexer reports
// the script's own lines and columns.
std::string PieceText(std::string_view script, const TScriptPiece& piece);

}  // namespace db
