// What the list-box routines need of a list box; the Qt adapter implements
// it for a real widget, tests use a fake.
#pragma once

#include <string>

namespace kx {

class ListBoxView {
 public:
  virtual ~ListBoxView() = default;
  virtual bool MultiSelect() const = 0;
  virtual int Count() const = 0;
  virtual bool Selected(int index) const = 0;
  virtual std::string Item(int index) const = 0;  // Windows-1252
  virtual int ItemIndex() const = 0;              // -1 for none
};

}  // namespace kx
