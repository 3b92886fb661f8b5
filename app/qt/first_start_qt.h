// First start of a new installation: while neither rights password is set,
// the password form is shown once after the main window appears, with a
// line saying so. OK stores what was typed, as the form always does;
// Cancel leaves both unset (the form then comes again at the next start).
#pragma once

#include <QWidget>

namespace station {

// The line above the form's fields.
inline constexpr const char* kKeinePasswoerterText = "Es sind noch keine Passw\xF6rter gesetzt.";

// Shows the password form modally over parent when no password is set;
// returns at once otherwise.
void PasswoerterErstmalsSetzen(QWidget* parent);

}  // namespace station
