// The control classes scripts see (TControl with Name, Visible and Width;
// TForm and TListBox derived from it), served by the window target. They
// fill the platform's "Controls" and "StdCtrls" placeholders, which load
// before the in-house libraries, so the library forms TFoMsg and TFoEingabe
// derive from TForm. TForm is defined with TControl rather than in "Forms":
// that import loads before "Controls" and a parent must exist first.
#pragma once

namespace kx {

// Call after ap_ImportKXImport() and before an engine is made; entries that
// are missing are appended as automatic.
void InstallControlImports();

}  // namespace kx
