// Parser: tokens to the syntax tree of a Program (names unresolved),
// with positions on every node. Nesting is bounded so hostile sources
// cannot exhaust the stack; errors are EScriptCompileError.
#pragma once

#include <memory>
#include <string_view>

#include "script/ast.h"

namespace script {

// The program is built in place: its routines point at their enclosing one.
std::unique_ptr<Program> Parse(std::string_view source);
// A single expression (debugger evaluation); must use up the whole text.
ExprPtr ParseExpression(std::string_view source);

// Longest chain of nested constructs and deepest expression tree accepted.
inline constexpr int kMaxNesting = 200;
inline constexpr int kMaxExprHeight = 1000;

}  // namespace script
