// The driver's step machinery: every step runs from a timer of its own, so
// a step that opens a modal window (and blocks in its event loop) never
// stops the polls of the steps that answer that window. Progress goes to
// standard output one line per finished step (UTF-8, flushed), which the
// test reads while the program runs.
#pragma once

#include <QString>
#include <QWidget>
#include <functional>

namespace e2e {

// Writes one line to standard output and flushes it.
void Say(const QString& line);
// Writes "fail <why>" and ends the process at once with exit code 3.
[[noreturn]] void Fail(const QString& why);

// Runs step from the event loop as soon as it is idle (or from a nested loop).
void Later(std::function<void()> step);
// Polls every 20 ms until ready() holds, then runs step from its own timer;
// fails naming what after limitMs.
void WhenTrue(const QString& what, std::function<bool()> ready, std::function<void()> step, int limitMs = 60000);
// Waits for the modal window objectName, then runs step on it.
void WhenModal(const QString& objectName, std::function<void(QWidget&)> step, int limitMs = 60000);

// The active modal window when it has this objectName, else nullptr.
QWidget* ModalNamed(const QString& objectName);
// The child of parent named objectName; fails when there is none.
template <typename T>
T& Child(QWidget& parent, const QString& objectName) {
  T* child = parent.findChild<T*>(objectName);
  if (child == nullptr) Fail(QStringLiteral("no ") + objectName + QStringLiteral(" in ") + parent.objectName());
  return *child;
}

// Replaces the text of an edit (a line edit or a spin box) by typing it,
// then leaves it with Tab as an operator does.
void TypeInto(QWidget& edit, const QString& text);
// A decimal written with "." as the program reads it (its own decimal separator).
QString Decimal(QString text);

}  // namespace e2e

