// The "DB" import library: datasets of the dataset framework as scripts see
// them (TDataSet, TField, the state, locate and field type constants and
// EDatabaseError). Datasets enter the engine as program-owned handles of
// class TDataSet; a script TField holds only its dataset's handle and the
// field name and looks the field up at each use, so a field that went away
// with Close is a script error, never a dangling pointer.
#pragma once

#include <memory>

#include "dataset/dataset.h"
#include "script/engine.h"
#include "script/library.h"

namespace kx {

// The library object; it answers to the unit name "DB".
std::unique_ptr<script::TatScripterLibrary> MakeDBLibrary(script::PascalEngine& engine);

// Puts the library into the registry entry "TatDBLibrary" that
// script::RegisterPlatformImports left as a placeholder (appended as
// automatic when there is none). Call it after RegisterPlatformImports.
void InstallDBImport();

// Makes a program dataset reachable by scripts (class TDataSet); the same
// dataset always gives the same handle. Name it with engine.AddObject.
script::ObjectRef HostDataSet(script::PascalEngine& engine, ds::TDataSet& dataSet);

// The dataset behind a value: nullptr for anything that is not a live
// dataset handle.
ds::TDataSet* DataSetOf(script::PascalEngine& engine, const script::Value& value);

// The dataset of argument i of a wrapper: a run-time error for nil, a
// stale handle or an object of another class.
ds::TDataSet& DataSetArg(const script::CallContext& c, int i);

// fn with the framework's EDatabaseError raised as the script exception
// EDatabaseError.
script::NativeFn DbCall(script::NativeFn fn);

}  // namespace kx
