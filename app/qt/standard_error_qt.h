// The standard error box of the Qt program: what an exception that reaches
// the event loop shows. The box is one routine behind a replaceable handler,
// so tests record the text instead of opening a modal window.
#pragma once

#include <functional>
#include <string>

namespace station {

// What shows an error text (Windows-1252).
using StandardErrorHandler = std::function<void(const std::string&)>;

// Shows `text` through the installed handler; without one, a
// QMessageBox::critical with the application's title and the text.
// Nothing once a termination signal has arrived.
void ShowStandardError(const std::string& text);

// Installs `handler` (an empty one restores the box) and returns the
// handler installed before.
StandardErrorHandler SetStandardErrorHandler(StandardErrorHandler handler);

}  // namespace station
