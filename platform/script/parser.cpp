// Recursive-descent parser. Every recursion passes through Enter(), which
// bounds nesting; expression nodes carry their height so long operator
// chains are bounded as well. Constants are folded while parsing so array
// bounds and global initialisers are known before the resolver runs.
#include "script/parser.h"

#include <unordered_map>

#include "rtl/exceptions.h"
#include "script/errors.h"
#include "script/lexer.h"

namespace script {

namespace {

// Type names and the value their variables start with.
bool BuiltinType(const std::string& key, TypeSpec& out) {
  // The key must already be in the lower-case form NameKey gives. The width in a name is not kept:
  // a byte and an int64 both just start as integer 0. When no name matches, out is left untouched.
  static const char* const kInts[] = {"integer", "int64", "cardinal", "longint", "longword", "byte",
                                      "word", "smallint", "shortint", "uint64", "dword", "nativeint"};
  static const char* const kFloats[] = {"double", "real", "single", "extended", "currency", "real48", "comp"};
  static const char* const kTexts[] = {"string", "ansistring", "widestring", "shortstring", "char",
                                       "ansichar", "widechar", "pchar", "unicodestring"};
  for (const char* n : kInts) {
    if (key == n) { out.init = Value(std::int64_t{0}); return true; }
  }
  for (const char* n : kFloats) {
    if (key == n) { out.init = Value(0.0); return true; }
  }
  for (const char* n : kTexts) {
    if (key == n) { out.init = Value(std::string()); return true; }
  }
  if (key == "boolean" || key == "bytebool" || key == "wordbool" || key == "longbool") {
    out.init = Value(false);
    return true;
  }
  if (key == "tdatetime" || key == "tdate" || key == "ttime") {
    out.init = Value::Date(0.0);
    return true;
  }
  if (key == "variant" || key == "olevariant" || key == "tvarrec" || key == "const") {
    out.init = Value();
    return true;
  }
  return false;
}

constexpr std::int64_t kMaxStaticElements = 1 << 24;

// The parser walks one token list with one cursor. A parse method starts at Cur() and leaves the
// cursor on the first token it did not use, so callers can test that token next. Errors are
// thrown, so no method hands back a half-built tree.
class Parser {
 public:
  // The list must hold at least one token, as Cur() reads without a bounds check. It is not
  // changed after this, so references and pointers to tokens stay valid while the parser lives.
  explicit Parser(std::string_view src) : toks_(Tokenize(src)) {}

  std::unique_ptr<Program> ParseProgram() {
    auto prog = std::make_unique<Program>();
    prog->globalScope.level = 0;
    prog->globalScope.name = "";
    if (At(Tok::KwProgram)) {
      Next();
      prog->name = ExpectIdent().text;
      Expect(Tok::Semi);
    }
    if (At(Tok::KwUses)) {
      Next();
      for (;;) {
        const Token& t = ExpectIdent();
        prog->uses.emplace_back(t.text, Pos{t.line, t.col});
        if (!Accept(Tok::Comma)) break;
      }
      Expect(Tok::Semi);
    }
    // The global scopes must be in place before ParseDecls, because ParseConstDecl writes to
    // consts_.back().
    scopes_.push_back(&prog->globalScope);
    consts_.emplace_back();
    ParseDecls(prog->globalScope);
    // The body starts as an empty block, so a source of mere declarations still gets one. hasMain
    // tells the two cases apart.
    auto body = std::make_unique<BlockStmt>(Here());
    if (At(Tok::KwBegin)) {
      prog->hasMain = true;
      body = ParseBlock();
      Accept(Tok::Dot);
    } else if (At(Tok::KwEnd)) {
      // A source of declarations may close with "end."
      Next();
      Accept(Tok::Dot);
    }
    prog->globalScope.body = std::move(body);
    // ParseDecls simply stops at a token it does not know, so stray text between or after the
    // declarations is reported here.
    if (!At(Tok::End)) Unexpected("end of source");
    return prog;
  }

  ExprPtr ParseSingleExpression() {
    consts_.emplace_back();
    ExprPtr e = ParseExpr();
    if (!At(Tok::End)) Unexpected("end of expression");
    return e;
  }

 private:
  // ---- token helpers ----
  const Token& Cur() const { return toks_[i_]; }
  bool At(Tok k) const { return Cur().kind == k; }
  // lowerWord must be given in lower case. Words such as exit, on and forward are plain
  // identifiers to the lexer and mean something special only where the parser asks for them.
  bool AtIdent(const char* lowerWord) const {
    return At(Tok::Ident) && NameKey(Cur().text) == lowerWord;
  }
  const Token& Next() {
    const Token& t = toks_[i_];
    // The cursor stops on the last token, so calling Next at the end returns that token again
    // instead of running off the list.
    if (i_ + 1 < toks_.size()) ++i_;
    return t;
  }
  bool Accept(Tok k) {
    if (!At(k)) return false;
    Next();
    return true;
  }
  Pos Here() const { return Pos{Cur().line, Cur().col}; }
  [[noreturn]] void Fail(const std::string& msg, Pos p) const { throw EScriptCompileError(msg, p.line, p.col); }
  [[noreturn]] void Fail(const std::string& msg) const { Fail(msg, Here()); }
  std::string Found() const {
    const Token& t = Cur();
    switch (t.kind) {
      case Tok::Ident: return "'" + t.text + "'";
      case Tok::Int:
      case Tok::Float: return "'" + t.text + "'";
      case Tok::String: return "string constant";
      case Tok::KwUnsupported: return "'" + t.text + "'";
      default: return TokName(t.kind);
    }
  }
  [[noreturn]] void Unexpected(const std::string& expected) const {
    // A keyword the language lacks gets its own message, whatever was expected at this place.
    if (At(Tok::KwUnsupported)) Unsupported();
    Fail(expected + " expected but " + Found() + " found");
  }
  [[noreturn]] void Unsupported() const {
    Fail("'" + NameKey(Cur().text) + "' is not supported by the script language");
  }
  void Expect(Tok k) {
    if (!Accept(k)) Unexpected(TokName(k));
  }
  const Token& ExpectIdent() {
    if (!At(Tok::Ident)) Unexpected("identifier");
    return Next();
  }

  // Every recursive construct enters here.
  struct Guard {
    explicit Guard(Parser& p) : p_(p) {
      // The count is raised before the test, so kMaxNesting open levels pass and the next one
      // fails. The destructor lowers it on return, so it measures the constructs open at once, not
      // their total number.
      if (++p_.depth_ > kMaxNesting) p_.Fail("Nesting too deep");
    }
    ~Guard() { --p_.depth_; }
    Parser& p_;
  };

  // Guard cannot see a chain such as 1 + 1 + 1 and so on: it is read by a loop, yet each operator
  // puts one more level on the tree. Testing the height bounds code that later recurses through
  // the nodes, their destruction included.
  ExprPtr Checked(ExprPtr e) {
    if (e->height > kMaxExprHeight) Fail("Expression too complex", e->pos);
    return e;
  }

  // ---- constants ----
  bool LookupConst(const std::string& name, Value& out) const {
    const std::string key = NameKey(name);
    // The search runs from the innermost routine outwards, so a local constant hides an outer one
    // of the same name.
    for (auto it = consts_.rbegin(); it != consts_.rend(); ++it) {
      auto f = it->find(key);
      if (f != it->end()) {
        out = f->second;
        return true;
      }
    }
    return false;
  }
  Value FoldConst(const Expr& e) {
    Value v;
    bool ok = false;
    try {
      ok = e.Fold([this](const std::string& n, Value& out) { return LookupConst(n, out); }, v);
    } catch (const rtl::Exception& ex) {
      // A runtime error raised while folding, such as an integer overflow, is turned into a
      // compile error at the expression.
      Fail(ex.Message(), e.pos);
    }
    if (!ok) Fail("Constant expression expected", e.pos);
    return v;
  }
  std::int64_t ConstInt(const Expr& e) {
    const Value v = FoldConst(e);
    // The kind has to be Integer itself. A bound written as 10 / 2 is refused although its value
    // is whole, since / gives a floating value.
    if (v.Kind() != ValueKind::Integer) Fail("Integer constant expected", e.pos);
    return v.RawInt();
  }

  // ---- declarations ----
  void ParseDecls(Routine& r) {
    // Sections may come in any order and more than once. The first token that opens none ends the
    // loop without being consumed, and the caller decides whether it fits.
    for (;;) {
      if (At(Tok::KwConst)) {
        Next();
        while (At(Tok::Ident)) ParseConstDecl(r);
      } else if (At(Tok::KwType)) {
        Next();
        while (At(Tok::Ident)) ParseTypeDecl(r);
      } else if (At(Tok::KwVar)) {
        Next();
        while (At(Tok::Ident)) ParseVarDecl(r);
      } else if (At(Tok::KwProcedure) || At(Tok::KwFunction)) {
        ParseRoutine(r);
      } else if (At(Tok::KwUnsupported)) {
        Unsupported();
      } else {
        return;
      }
    }
  }

  void ParseConstDecl(Routine& r) {
    const Token& t = Next();
    const std::string name = t.text;
    const Pos p{t.line, t.col};
    // The type is parsed but not applied: the constant keeps the kind of its value, so const X:
    // Double = 1 is the integer 1.
    if (Accept(Tok::Colon)) ParseType(r);
    Expect(Tok::Eq);
    ExprPtr e = ParseExpr();
    Value v = FoldConst(*e);
    // The value is recorded at once so that later declarations can use it: after A = 2, B = A * 3
    // folds to 6. It is copied here because the next line moves v away.
    consts_.back()[NameKey(name)] = v;
    r.consts.emplace_back(name, std::make_unique<ConstExpr>(p, std::move(v)));
    Expect(Tok::Semi);
  }

  void ParseTypeDecl(Routine& r) {
    const std::string name = Next().text;
    Expect(Tok::Eq);
    TypeSpec t = ParseType(r);
    // Entering the type now lets the following declarations refer to it. The copy must come before
    // t is moved into the routine.
    types_[NameKey(name)] = t;
    r.types.emplace_back(name, std::move(t));
    Expect(Tok::Semi);
  }

  void ParseVarDecl(Routine& r) {
    // The type follows the names, so the name tokens are kept until it is known. Pointers are
    // enough because toks_ does not change.
    std::vector<const Token*> names;
    for (;;) {
      names.push_back(&ExpectIdent());
      if (!Accept(Tok::Comma)) break;
    }
    Expect(Tok::Colon);
    TypeSpec type = ParseType(r);
    ExprPtr init;
    if (Accept(Tok::Eq)) {
      // Level 0 is the global scope; routines start at level 1.
      if (r.level != 0) Fail("Local variables cannot be initialised");
      ExprPtr e = ParseExpr();
      init = std::make_unique<ConstExpr>(e->pos, FoldConst(*e));
    }
    for (const Token* n : names) {
      VarDecl d;
      d.name = n->text;
      d.pos = Pos{n->line, n->col};
      d.type = type;
      // Each variable needs a node of its own, so a, b: Integer = 5 builds two constants from the
      // one folded value. The cast holds because init is only ever set to a ConstExpr.
      if (init) d.initExpr = std::make_unique<ConstExpr>(init->pos, static_cast<ConstExpr&>(*init).value);
      r.locals.push_back(std::move(d));
    }
    Expect(Tok::Semi);
  }

  TypeSpec ParseType(Routine& r) {
    Guard g(*this);
    TypeSpec t;
    if (At(Tok::KwArray)) {
      Next();
      std::vector<std::pair<std::int64_t, std::int64_t>> dims;
      if (Accept(Tok::LBracket)) {
        for (;;) {
          ExprPtr lo = ParseSimple();
          Expect(Tok::DotDot);
          ExprPtr hi = ParseSimple();
          const std::int64_t l = ConstInt(*lo), h = ConstInt(*hi);
          if (h < l || h - l >= kMaxStaticElements) Fail("Invalid array bounds", lo->pos);
          dims.emplace_back(l, h);
          if (!Accept(Tok::Comma)) break;
        }
        Expect(Tok::RBracket);
      }
      Expect(Tok::KwOf);
      const Pos ofPos = Here();
      TypeSpec elem = ParseType(r);
      // Without bounds the array is dynamic: it carries the element's start value in Init and has
      // no items yet.
      if (dims.empty()) {
        auto body = std::make_shared<ArrayBody>();
        body->Init = std::make_shared<const Value>(elem.init);
        t.init = Value::Array(std::move(body));
      } else {
        std::int64_t total = 1;
        // The element count is the product over the dimensions: [1..3, 0..4] gives 3 * 5 = 15.
        // Testing after each factor stops a large product early.
        for (const auto& d : dims) {
          total *= (d.second - d.first + 1);
          if (total > kMaxStaticElements) Fail("Array too large", ofPos);
        }
        Value cur = elem.init;
        // The nested arrays are built from the last dimension outwards. For [1..3, 0..4] the first
        // pass makes an array of 5 elements with Low 0, the second an array of 3 such arrays with
        // Low 1.
        for (auto it = dims.rbegin(); it != dims.rend(); ++it) {
          auto body = std::make_shared<ArrayBody>();
          body->Low = it->first;
          body->Init = std::make_shared<const Value>(cur);
          body->Items.assign(static_cast<std::size_t>(it->second - it->first + 1), cur);
          cur = Value::Array(std::move(body));
        }
        t.init = std::move(cur);
      }
      t.isArray = true;
      return t;
    }
    if (At(Tok::KwUnsupported)) Unsupported();
    if (At(Tok::Caret)) Fail("Pointer types are not supported by the script language");
    if (At(Tok::LParen)) Fail("Enumeration types are not supported by the script language");
    if (At(Tok::KwConst)) {  // "array of const"
      Next();
      return t;
    }
    const Token& name = ExpectIdent();
    const std::string key = NameKey(name.text);
    // Built-in names are looked up first, so a script type declared with such a name does not
    // replace them.
    if (BuiltinType(key, t)) {
      if (key == "string" && Accept(Tok::LBracket)) {  // string[n]
        // The length is parsed to get past it and then dropped; the type is the same as plain
        // string.
        ParseExpr();
        Expect(Tok::RBracket);
      }
      return t;
    }
    auto f = types_.find(key);
    if (f != types_.end()) return f->second;
    // Any other name is a class: its variables start as nil.
    t.init = Value::Nil();
    (void)r;
    return t;
  }

  void ParseRoutine(Routine& outer) {
    Guard g(*this);
    const bool isFunction = Next().kind == Tok::KwFunction;
    const Token& nameTok = ExpectIdent();
    auto r = std::make_unique<Routine>();
    r->name = nameTok.text;
    r->pos = Pos{nameTok.line, nameTok.col};
    r->isFunction = isFunction;
    r->level = outer.level + 1;
    // The parent is a plain pointer, so the outer routine must outlive this one. Routines sit
    // behind unique_ptr, so moving one into nested does not change its address and the links of
    // its children hold.
    r->parent = &outer;
    if (Accept(Tok::LParen)) {
      if (!At(Tok::RParen)) {
        for (;;) {
          bool byRef = false;
          // out is no keyword and has to be matched by its text. It is treated like var; a const
          // parameter is recorded the same way as a plain one.
          if (At(Tok::KwVar) || AtIdent("out")) {
            Next();
            byRef = true;
          } else if (At(Tok::KwConst)) {
            Next();
          }
          std::vector<const Token*> names;
          for (;;) {
            names.push_back(&ExpectIdent());
            if (!Accept(Tok::Comma)) break;
          }
          TypeSpec type;
          // A parameter without a type keeps the default TypeSpec. One type serves the whole name
          // group: in a, b: Integer both get it.
          if (Accept(Tok::Colon)) type = ParseType(outer);
          if (Accept(Tok::Eq)) Fail("Default parameter values are not supported by the script language");
          for (const Token* n : names) r->params.push_back(Param{n->text, Pos{n->line, n->col}, byRef, type});
          if (!Accept(Tok::Semi)) break;
        }
      }
      Expect(Tok::RParen);
    }
    // The result type must parse, but nothing of it is stored in the routine.
    if (isFunction && Accept(Tok::Colon)) ParseType(outer);
    Expect(Tok::Semi);
    if (AtIdent("forward")) {  // calls may come in any order: a forward declaration adds nothing
      Next();
      Expect(Tok::Semi);
      return;
    }
    scopes_.push_back(r.get());
    consts_.emplace_back();
    // types_ is one flat map, so it is copied here and put back after the body. That removes the
    // routine's own types and brings back outer ones they replaced. Constants use a stack of maps
    // instead.
    const auto savedTypes = types_;
    ParseDecls(*r);
    if (!At(Tok::KwBegin)) Unexpected("'begin'");
    r->body = ParseBlock();
    types_ = savedTypes;
    consts_.pop_back();
    scopes_.pop_back();
    Expect(Tok::Semi);
    // The routine joins its parent only once it is complete, after the inner scopes are gone.
    outer.nested.push_back(std::move(r));
  }

  // ---- statements ----
  std::unique_ptr<BlockStmt> ParseBlock() {
    Guard g(*this);
    auto b = std::make_unique<BlockStmt>(Here());
    Expect(Tok::KwBegin);
    ParseStatements(b->body, Tok::KwEnd);
    Expect(Tok::KwEnd);
    return b;
  }

  // Statements separated by ';' up to (not including) the terminator.
  void ParseStatements(std::vector<StmtPtr>& out, Tok terminator, Tok alt = Tok::End) {
    for (;;) {
      // The terminator is tested before and after each statement. The first test allows an empty
      // list and a semicolon before the end, the second a last statement without one. Tok::End as
      // alt means there is no second terminator.
      if (At(terminator) || (alt != Tok::End && At(alt))) return;
      StmtPtr s = ParseStatement();
      if (s) out.push_back(std::move(s));
      if (At(terminator) || (alt != Tok::End && At(alt))) return;
      if (!Accept(Tok::Semi)) Unexpected("';'");
    }
  }

  StmtPtr ParseStatement() {
    Guard g(*this);
    const Pos p = Here();
    switch (Cur().kind) {
      case Tok::Semi:
      case Tok::KwEnd:
      case Tok::KwUntil:
      case Tok::KwExcept:
      case Tok::KwFinally:
      // The token is left for the caller, which needs it to close its own construct. The null
      // result means that bodies and branches, as in "while x do ;", can be null in the tree;
      // ParseStatements drops such entries.
      case Tok::KwElse: return nullptr;  // empty statement
      case Tok::KwBegin: return ParseBlock();
      case Tok::KwIf: {
        Next();
        auto s = std::make_unique<IfStmt>(p);
        s->cond = ParseExpr();
        Expect(Tok::KwThen);
        s->then = ParseStatement();
        // An else goes to the nearest if: the inner ParseStatement takes it before control comes
        // back to the outer one.
        if (Accept(Tok::KwElse)) s->otherwise = ParseStatement();
        return s;
      }
      case Tok::KwCase: return ParseCase();
      case Tok::KwFor: {
        Next();
        auto s = std::make_unique<ForStmt>(p);
        const Token& v = ExpectIdent();
        s->var = std::make_unique<NameExpr>(Pos{v.line, v.col}, v.text);
        Expect(Tok::Assign);
        s->from = ParseExpr();
        if (Accept(Tok::KwDownto)) {
          s->down = true;
        } else {
          Expect(Tok::KwTo);
        }
        s->to = ParseExpr();
        Expect(Tok::KwDo);
        // loops_ counts the loops around the current statement and lets Break and Continue be
        // refused elsewhere. It needs no reset per routine, because routines are declared outside
        // statements, where it is 0.
        ++loops_;
        s->body = ParseStatement();
        --loops_;
        return s;
      }
      case Tok::KwWhile: {
        Next();
        auto s = std::make_unique<WhileStmt>(p);
        s->cond = ParseExpr();
        Expect(Tok::KwDo);
        ++loops_;
        s->body = ParseStatement();
        --loops_;
        return s;
      }
      case Tok::KwRepeat: {
        Next();
        auto s = std::make_unique<RepeatStmt>(p);
        ++loops_;
        ParseStatements(s->body, Tok::KwUntil);
        --loops_;
        // The condition is parsed after loops_ is lowered, as it is not part of the loop body.
        Expect(Tok::KwUntil);
        s->cond = ParseExpr();
        return s;
      }
      case Tok::KwTry: return ParseTry();
      case Tok::KwRaise: {
        Next();
        auto s = std::make_unique<RaiseStmt>(p);
        // These are the tokens that can end a statement, so a raise before one of them has no
        // value and re-raises the current exception.
        if (!At(Tok::Semi) && !At(Tok::KwEnd) && !At(Tok::KwElse) && !At(Tok::KwUntil) &&
            !At(Tok::KwExcept) && !At(Tok::KwFinally)) {
          s->value = ParseExpr();
        } else if (excepts_ == 0) {
          Fail("Re-raising an exception is only possible in an exception handler", p);
        }
        return s;
      }
      case Tok::KwWith: {
        Next();
        std::vector<ExprPtr> objs;
        for (;;) {
          objs.push_back(ParseExpr());
          if (!Accept(Tok::Comma)) break;
        }
        Expect(Tok::KwDo);
        StmtPtr body = ParseStatement();
        // Wrapping from the last object to the first makes "with a, b do" the same as "with a do
        // with b do", with b innermost.
        for (auto it = objs.rbegin(); it != objs.rend(); ++it) {
          auto w = std::make_unique<WithStmt>(p);
          w->object = std::move(*it);
          w->body = std::move(body);
          body = std::move(w);
        }
        return body;
      }
      case Tok::KwUnsupported: Unsupported();
      case Tok::Ident: {
        // Since exit is a plain identifier, "exit := 1" is left to the assignment code below.
        if (AtIdent("exit") && !NextIs(Tok::Assign)) {
          Next();
          if (Accept(Tok::LParen)) {  // Exit(value)
            auto b = std::make_unique<BlockStmt>(p);
            // Exit(value) is rewritten as two statements, Result := value and then a plain Exit,
            // so it needs no node of its own.
            b->body.push_back(std::make_unique<AssignStmt>(p, std::make_unique<NameExpr>(p, "Result"), ParseExpr()));
            Expect(Tok::RParen);
            b->body.push_back(std::make_unique<FlowStmt>(p, Flow::Exit));
            return b;
          }
          return std::make_unique<FlowStmt>(p, Flow::Exit);
        }
        // Followed by := or a parenthesis, these words are ordinary names, so a script may assign
        // to them or call a routine so named.
        if ((AtIdent("break") || AtIdent("continue")) && !NextIs(Tok::Assign) && !NextIs(Tok::LParen)) {
          const bool isBreak = AtIdent("break");
          if (loops_ == 0) Fail(std::string(isBreak ? "Break" : "Continue") + " outside a loop");
          Next();
          return std::make_unique<FlowStmt>(p, isBreak ? Flow::Break : Flow::Continue);
        }
        break;
      }
      default: break;
    }
    // An assignment and a call both begin with an expression; only the token after it tells which
    // one it is. The = sign was already taken as a comparison, so "a = 1" ends up as an expression
    // statement.
    ExprPtr target = ParseDesignatorOrExpr();
    if (Accept(Tok::Assign)) return std::make_unique<AssignStmt>(p, std::move(target), ParseExpr());
    return std::make_unique<ExprStmt>(p, std::move(target));
  }

  bool NextIs(Tok k) const { return i_ + 1 < toks_.size() && toks_[i_ + 1].kind == k; }

  ExprPtr ParseDesignatorOrExpr() {
    // A statement that reaches this point must begin with a name or a parenthesis, so a line such
    // as "5;" is refused.
    if (!At(Tok::Ident) && !At(Tok::LParen)) Unexpected("statement");
    return ParseExpr();
  }

  StmtPtr ParseCase() {
    const Pos p = Here();
    Next();
    auto s = std::make_unique<CaseStmt>(p);
    s->selector = ParseExpr();
    Expect(Tok::KwOf);
    while (!At(Tok::KwElse) && !At(Tok::KwEnd)) {
      CaseStmt::Branch br;
      for (;;) {
        // lows and highs grow together, and a null high marks a single value. The labels 1, 3..5
        // give lows {1, 3} and highs {null, 5}.
        br.lows.push_back(ParseExpr());
        if (Accept(Tok::DotDot)) {
          br.highs.push_back(ParseExpr());
        } else {
          br.highs.push_back(nullptr);
        }
        if (!Accept(Tok::Comma)) break;
      }
      Expect(Tok::Colon);
      br.body = ParseStatement();
      s->branches.push_back(std::move(br));
      // Without a semicolon no further branch may follow, so only else or end can come next. With
      // one, the loop condition still accepts either of them.
      if (!Accept(Tok::Semi)) break;
    }
    if (Accept(Tok::KwElse)) {
      auto b = std::make_unique<BlockStmt>(Here());
      ParseStatements(b->body, Tok::KwEnd);
      s->otherwise = std::move(b);
    }
    Expect(Tok::KwEnd);
    return s;
  }

  StmtPtr ParseTry() {
    const Pos p = Here();
    Next();
    std::vector<StmtPtr> body;
    // The list stops at whichever of the two keywords comes first, and that keyword decides which
    // kind of node is built.
    ParseStatements(body, Tok::KwExcept, Tok::KwFinally);
    if (Accept(Tok::KwFinally)) {
      auto s = std::make_unique<TryFinallyStmt>(p);
      s->body = std::move(body);
      ParseStatements(s->final, Tok::KwEnd);
      Expect(Tok::KwEnd);
      return s;
    }
    Expect(Tok::KwExcept);
    auto s = std::make_unique<TryExceptStmt>(p);
    s->body = std::move(body);
    // The count is raised after the protected body has been parsed, so a bare raise is accepted in
    // the handlers but not in the try part itself.
    ++excepts_;
    if (AtIdent("on")) {
      while (AtIdent("on")) {
        TryExceptStmt::Handler h;
        h.pos = Here();
        Next();
        const Token& a = ExpectIdent();
        // Whether the first name is a variable or the class shows only at the colon. "on E: EFoo
        // do" sets both names, "on EFoo do" only the class; h.pos ends on the class name in either
        // case.
        if (Accept(Tok::Colon)) {
          h.varName = a.text;
          const Token& c = ExpectIdent();
          h.className = c.text;
          h.pos = Pos{c.line, c.col};
        } else {
          h.className = a.text;
          h.pos = Pos{a.line, a.col};
        }
        Expect(Tok::KwDo);
        h.body = ParseStatement();
        s->handlers.push_back(std::move(h));
        if (!Accept(Tok::Semi)) break;
      }
      if (Accept(Tok::KwElse)) {
        s->hasElse = true;
        ParseStatements(s->otherwise, Tok::KwEnd);
      }
    } else {
      // An except part without "on" is stored as an else without handlers, so both forms share one
      // field.
      s->hasElse = true;
      ParseStatements(s->otherwise, Tok::KwEnd);
    }
    --excepts_;
    Expect(Tok::KwEnd);
    return s;
  }

  // ---- expressions ----
  ExprPtr ParseExpr() {
    // Precedence follows from the call chain: comparisons bind loosest, then ParseSimple,
    // ParseTerm and ParseFactor. As and and or sit in the lower levels, "a = 1 and b = 2" groups
    // as (a = (1 and b)) = 2, so such conditions need parentheses.
    Guard g(*this);
    ExprPtr l = ParseSimple();
    for (;;) {
      // The position is taken before Next, so the node points at its operator and not at the right
      // operand.
      const Pos p = Here();
      BinOp op;
      switch (Cur().kind) {
        case Tok::Eq: op = BinOp::Eq; break;
        case Tok::Ne: op = BinOp::Ne; break;
        case Tok::Lt: op = BinOp::Lt; break;
        case Tok::Gt: op = BinOp::Gt; break;
        case Tok::Le: op = BinOp::Le; break;
        case Tok::Ge: op = BinOp::Ge; break;
        case Tok::KwIn: {
          Next();
          ExprPtr r = ParseSimple();
          l = Checked(MakeIn(p, std::move(l), std::move(r)));
          continue;
        }
        default: return l;
      }
      Next();
      l = Checked(MakeBinary(p, op, std::move(l), ParseSimple()));
    }
  }

  ExprPtr ParseSimple() {
    Guard g(*this);
    ExprPtr l = ParseTerm();
    // The loop makes operators of one level group to the left: 1 - 2 - 3 is (1 - 2) - 3 = -4.
    for (;;) {
      const Pos p = Here();
      BinOp op;
      switch (Cur().kind) {
        case Tok::Plus: op = BinOp::Add; break;
        case Tok::Minus: op = BinOp::Sub; break;
        case Tok::KwOr: op = BinOp::Or; break;
        case Tok::KwXor: op = BinOp::Xor; break;
        default: return l;
      }
      Next();
      l = Checked(MakeBinary(p, op, std::move(l), ParseTerm()));
    }
  }

  ExprPtr ParseTerm() {
    Guard g(*this);
    ExprPtr l = ParseFactor();
    for (;;) {
      const Pos p = Here();
      BinOp op;
      // Shifts and and bind like multiplication, so 1 + 2 shl 3 is 1 + 16 = 17.
      switch (Cur().kind) {
        case Tok::Star: op = BinOp::Mul; break;
        case Tok::Slash: op = BinOp::Div; break;
        case Tok::KwDiv: op = BinOp::IntDiv; break;
        case Tok::KwMod: op = BinOp::Mod; break;
        case Tok::KwAnd: op = BinOp::And; break;
        case Tok::KwShl: op = BinOp::Shl; break;
        case Tok::KwShr: op = BinOp::Shr; break;
        default: return l;
      }
      Next();
      l = Checked(MakeBinary(p, op, std::move(l), ParseFactor()));
    }
  }

  ExprPtr ParseFactor() {
    Guard g(*this);
    const Pos p = Here();
    // t keeps naming this token after Next moves the cursor, so the branches can still read its
    // value or text.
    const Token& t = Cur();
    switch (t.kind) {
      // The operand is one factor with its postfix parts, so "not a = b" is (not a) = b and "-a.b"
      // negates a.b.
      case Tok::KwNot: Next(); return Checked(MakeNot(p, ParseFactor()));
      case Tok::Minus: Next(); return Checked(MakeNegate(p, ParseFactor()));
      case Tok::Plus: Next(); return ParseFactor();
      case Tok::Int: Next(); return ParsePostfix(std::make_unique<ConstExpr>(p, Value(t.intValue)));
      case Tok::Float: Next(); return std::make_unique<ConstExpr>(p, Value(t.floatValue));
      case Tok::String: Next(); return ParsePostfix(std::make_unique<ConstExpr>(p, Value(t.text)));
      case Tok::KwNil: Next(); return std::make_unique<ConstExpr>(p, Value::Nil());
      case Tok::LParen: {
        Next();
        ExprPtr e = ParseExpr();
        Expect(Tok::RParen);
        return ParsePostfix(std::move(e));
      }
      case Tok::LBracket: {
        Next();
        auto s = std::make_unique<SetLitExpr>(p);
        if (!At(Tok::RBracket)) {
          for (;;) {
            ExprPtr lo = ParseExpr();
            // The set's height is worked out by hand, one more than its tallest element, so that
            // Checked below has the right number to test.
            s->height = std::max(s->height, lo->height + 1);
            s->lows.push_back(std::move(lo));
            if (Accept(Tok::DotDot)) {
              ExprPtr hi = ParseExpr();
              s->height = std::max(s->height, hi->height + 1);
              s->highs.push_back(std::move(hi));
            } else {
              s->highs.push_back(nullptr);
            }
            if (!Accept(Tok::Comma)) break;
          }
        }
        Expect(Tok::RBracket);
        return Checked(std::move(s));
      }
      case Tok::Ident: {
        Next();
        return ParsePostfix(std::make_unique<NameExpr>(p, t.text));
      }
      case Tok::Caret:
      case Tok::At: Fail("Pointers are not supported by the script language");
      case Tok::KwUnsupported: Unsupported();
      default: Unexpected("expression");
    }
  }

  // Each round wraps what was read so far, so the last part ends up outermost: a.b[1](2) is a call
  // on an index on a member of a.
  ExprPtr ParsePostfix(ExprPtr e) {
    for (;;) {
      const Pos p = Here();
      if (Accept(Tok::Dot)) {
        const Token& n = ExpectIdent();
        e = Checked(std::make_unique<MemberExpr>(Pos{n.line, n.col}, std::move(e), n.text, n.quoted));
      } else if (At(Tok::LBracket)) {
        Next();
        std::vector<ExprPtr> idx;
        for (;;) {
          idx.push_back(ParseExpr());
          if (!Accept(Tok::Comma)) break;
        }
        Expect(Tok::RBracket);
        // Indices parted by commas stay together in one node, while a[1][2] makes two nested ones.
        e = Checked(std::make_unique<IndexSyntax>(p, std::move(e), std::move(idx)));
      } else if (At(Tok::LParen)) {
        Next();
        std::vector<ExprPtr> args;
        if (!At(Tok::RParen)) {
          for (;;) {
            args.push_back(ParseExpr());
            if (!Accept(Tok::Comma)) break;
          }
        }
        Expect(Tok::RParen);
        // The call takes the position of its callee. Reading e->pos beside std::move(e) works in
        // any evaluation order, as make_unique receives a reference and e is emptied only inside
        // the constructor.
        e = Checked(std::make_unique<CallSyntax>(e->pos, std::move(e), std::move(args)));
      } else if (At(Tok::Caret)) {
        Fail("Pointers are not supported by the script language");
      } else {
        return e;
      }
    }
  }

  std::vector<Token> toks_;
  std::size_t i_ = 0;
  int depth_ = 0;
  int loops_ = 0;
  int excepts_ = 0;
  std::vector<Routine*> scopes_;
  // One map per open routine with the global one first; the back is where ParseConstDecl adds.
  std::vector<std::unordered_map<std::string, Value>> consts_;
  std::unordered_map<std::string, TypeSpec> types_;
};

}  // namespace

// There is no recovery: the parser's first error leaves as an EScriptCompileError carrying its
// line and column, and no tree is returned.
std::unique_ptr<Program> Parse(std::string_view source) {
  Parser p(source);
  return p.ParseProgram();
}

ExprPtr ParseExpression(std::string_view source) {
  Parser p(source);
  return p.ParseSingleExpression();
}

}  // namespace script
