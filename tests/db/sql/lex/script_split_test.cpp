// SplitSQLScript: each piece, lexed alone with the earlier text blanked, gives
// exactly the lexer's statement of the whole script, positions included; and
// the cut ignores ";" in quotes, brackets and comments.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/sql/lex/lexer.h"
#include "db/sql/lex/script_split.h"
#include "db/sql/support/token_dump.h"

namespace db::testing {
namespace {

class ScriptSplit : public EngineTest {};

struct SplitCase {
  const char* Script;
  std::vector<std::string> Pieces;  // the piece texts without the blanked prefix
};

const SplitCase kSplitCases[] = {
    {"", {}},
    {" ;; -- x;y\n /* a;b */ ; ", {}},
    {"SELECT a FROM t", {"SELECT a FROM t"}},
    {"SELECT a FROM t; SELECT b FROM u;", {"SELECT a FROM t", " SELECT b FROM u"}},
    {"INSERT INTO t VALUES ('a;b', \"c;d\"); x", {"INSERT INTO t VALUES ('a;b', \"c;d\")", " x"}},
    {"SELECT 'it''s;' FROM [odd;name]; y", {"SELECT 'it''s;' FROM [odd;name]", " y"}},
    {"SELECT [a]]b;c] FROM t;y", {"SELECT [a]]b;c] FROM t", "y"}},
    {"SELECT a -- c;d\nFROM t; y", {"SELECT a -- c;d\nFROM t", " y"}},
    {"SELECT a /* c;\nd */ FROM t; y /* ; */", {"SELECT a /* c;\nd */ FROM t", " y /* ; */"}},
    {"SELECT x'y; SELECT 'z;'", {"SELECT x'y", " SELECT 'z;'"}},
    {"SELECT a||'b;c' FROM t; d", {"SELECT a||'b;c' FROM t", " d"}},
    {"SELECT 1e-5, a-'x;y' FROM t; d", {"SELECT 1e-5, a-'x;y' FROM t", " d"}},
    {"SELECT :p, 'q;r' FROM t\r\n;\r\nz", {"SELECT :p, 'q;r' FROM t\r\n", "\r\nz"}},
    {"SELECT 'open; ; end", {"SELECT 'open; ; end"}},
};

TEST_F(ScriptSplit, PiecesMatchTheLexersStatements) {
  for (const SplitCase& c : kSplitCases) {
    SCOPED_TRACE(c.Script);
    const std::string script = c.Script;
    const std::vector<TScriptPiece> pieces = SplitSQLScript(script);
    std::vector<std::string> texts;
    for (const TScriptPiece& piece : pieces) texts.push_back(script.substr(piece.Start, piece.End - piece.Start));
    EXPECT_EQ(texts, c.Pieces);

    // Where the whole script lexes, each blanked piece lexes to the same statement.
    std::string whole = LexDump(script, true);
    if (whole.rfind("#", 0) == 0) continue;
    TUlvoLexer lexer(script, nullptr);
    ASSERT_EQ(lexer.CommandCount(), static_cast<std::int32_t>(pieces.size()));
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      const std::string text = PieceText(script, pieces[i]);
      ASSERT_EQ(text.size(), pieces[i].End);
      EXPECT_EQ(LexDump(text, true), DumpCommand(lexer.Command(static_cast<std::int32_t>(i)), true));
    }
  }
}

TEST_F(ScriptSplit, ErrorsReportTheScriptsPosition) {
  const std::string script = "SELECT a FROM t;\n\n  SELECT (b FROM u";
  const std::vector<TScriptPiece> pieces = SplitSQLScript(script);
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(LexDump(PieceText(script, pieces[1])), "#1 Missing right parenthesis at line 3, column 10");
}

}  // namespace
}  // namespace db::testing
