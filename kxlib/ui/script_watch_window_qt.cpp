// The long-run window; see script_watch_window_qt.h.
#include "kxlib/ui/script_watch_window_qt.h"

#include <QApplication>
#include <QEventLoop>
#include <QVBoxLayout>

#include "kxlib/ui/qt_text_qt.h"

namespace kx {

ScriptWatchWindow::ScriptWatchWindow() = default;

ScriptWatchWindow::~ScriptWatchWindow() = default;

void ScriptWatchWindow::Show(const std::string& text, std::function<void()> stop) {
  stop_ = std::move(stop);
  if (!window_) {
    // No parent: the window may outlive the one active now (it goes with the run).
    window_ = std::make_unique<QDialog>();
    window_->setObjectName(QStringLiteral("ScriptWarnung"));
    window_->setWindowTitle(QApplication::applicationDisplayName());
    window_->setWindowModality(Qt::ApplicationModal);
    auto* layout = new QVBoxLayout(window_.get());
    text_ = new QLabel(window_.get());
    text_->setObjectName(QStringLiteral("ScriptWarnungText"));
    layout->addWidget(text_);
    auto* button = new QPushButton(QStringLiteral("Abbrechen"), window_.get());
    button->setObjectName(QStringLiteral("BtnAbbrechen"));
    layout->addWidget(button, 0, Qt::AlignHCenter);
    QObject::connect(button, &QPushButton::clicked, window_.get(), [this] {
      if (stop_) stop_();
    });
    // Closing the window asks for the stop as the button does.
    QObject::connect(window_.get(), &QDialog::rejected, window_.get(), [this] {
      if (stop_) stop_();
    });
  }
  text_->setText(ToQ(text));
  if (!window_->isVisible()) window_->show();
}

void ScriptWatchWindow::Hide() {
  stop_ = nullptr;
  text_ = nullptr;
  window_.reset();
}

void ScriptWatchWindow::ProcessEvents() {
  QCoreApplication::processEvents(QEventLoop::ExcludeSocketNotifiers);
}

}  // namespace kx
