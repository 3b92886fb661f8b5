// Resolver: binds every name of a parsed Program to its meaning (frame
// slot, global, routine, named object, library definition) and replaces
// the syntax nodes by run-time nodes. Undefined names, wrong argument
// counts and unassignable targets are compile errors here.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "script/ast.h"

namespace script {

class PascalEngine;

struct ResolvedProgram {
  std::vector<Value> globalInit;
  std::unordered_map<std::string, int> globalIndex;        // by NameKey
  std::unordered_map<std::string, const Routine*> routines;  // global routines by NameKey
  std::vector<const Stmt*> statements;                     // every statement the debugger stops on
};

ResolvedProgram Resolve(Program& program, PascalEngine& engine);

class NameResolver;

// Where an expression outside the program is resolved: in the scope of a
// routine (nullptr: the globals), refusing calls, asking a host resolver
// for (dotted) names first.
struct ExpressionScope {
  const Routine* routine = nullptr;
  bool noCalls = false;
  NameResolver* names = nullptr;
};

// program and resolved may be null when nothing is compiled.
ExprPtr ResolveExpression(ExprPtr expr, const Program* program, const ResolvedProgram* resolved,
                          PascalEngine& engine, const ExpressionScope& scope);

}  // namespace script
