// The form side of SatzEditieren: a window that can be shown modally (and
// answers with its modal result) or shown and hidden. Plain C++ so the
// dataset routines need no widgets; the Qt target wraps a QWidget
// (kxlib_db_form_qt.h), tests use fakes.
#pragma once

namespace kx {

// Modal results as the forms report them.
inline constexpr int mrNone = 0;
inline constexpr int mrOk = 1;
inline constexpr int mrCancel = 2;

class DbForm {
 public:
  virtual ~DbForm() = default;
  // Shows the form modally; returns its modal result once it closes.
  virtual int ShowModal() = 0;
  virtual void Show() = 0;
  virtual void Hide() = 0;
};

}  // namespace kx
