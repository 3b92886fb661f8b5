// The Qt side of the access layer's hooks. The index-building window lives
// in a holder shared by the three progress hooks, so it goes with the hooks
// when the engine's state is reset.
#include "db/access/ui/access_ui_hooks_qt.h"

#include <QCoreApplication>
#include <QPointer>
#include <memory>

#include "db/access/access_state.h"
#include "db/access/ui/form_build_index_qt.h"
#include "db/access/ui/pass_dialog_qt.h"
#include "kxlib/ui/qt_text_qt.h"

namespace db {

namespace {

// The one "Building indexes..." window, while a build is reported.
class TBuildIndexWindow {
 public:
  TBuildIndexWindow() = default;
  TBuildIndexWindow(const TBuildIndexWindow&) = delete;
  TBuildIndexWindow& operator=(const TBuildIndexWindow&) = delete;
  ~TBuildIndexWindow() { Finish(); }

  void Start(const std::string& tableName, std::int32_t percentDone) {
    Finish();
    form_ = new TFormBuildIndex;
    form_->lbTable->setText(kx::ToQ(tableName));
    form_->Gauge->SetProgress(percentDone);
    form_->show();
    form_->repaint();
  }
  void Step(std::int32_t percentDone) {
    if (form_) form_->Gauge->SetProgress(percentDone);
  }
  void Finish() { delete form_.data(); }

 private:
  QPointer<TFormBuildIndex> form_;  // null when none is shown
};

}  // namespace

void InstallAccessUiHooks() {
  TAccessHooks& hooks = AccessState().Hooks;
  hooks.TablePassword = [](const std::string& tableName) { return AskTablePassword(tableName); };
  const auto window = std::make_shared<TBuildIndexWindow>();
  hooks.IndexProgressBegin = [window](const std::string& tableName, std::int32_t percentDone) {
    window->Start(tableName, percentDone);
  };
  hooks.IndexProgressStep = [window](std::int32_t percentDone) { window->Step(percentDone); };
  hooks.IndexProgressEnd = [window] { window->Finish(); };
  hooks.ProcessMessages = [] { QCoreApplication::processEvents(); };
}

}  // namespace db
