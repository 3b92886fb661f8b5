// The headless UI hooks and access to the hooks in use.
#include "kxlib/base/ui_hooks.h"

#include <cstdio>
#include <utility>

#include "kxlib/base/kx_state.h"
#include "rtl/encoding.h"

namespace kx {

namespace {
// The whole line goes out in one fwrite and is flushed at once, so it is visible even if the
// program dies right after.
void WriteLine(const char* prefix, const std::string& text) {
  std::string line = prefix;
  line += rtl::cp1252ToUtf8(text);
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}
}  // namespace

void HeadlessUi::messageBox(BoxKind kind, const std::string& text) {
  switch (kind) {
    case BoxKind::Confirmation: WriteLine("confirmation: ", text); break;
    case BoxKind::Information: WriteLine("information: ", text); break;
    case BoxKind::Plain: WriteLine("plain: ", text); break;
  }
}

void HeadlessUi::notice(const std::string& text) { WriteLine("notice: ", text); }

void HeadlessUi::error(const std::string& text) { WriteLine("error: ", text); }

void HeadlessUi::info(const std::string& text) { WriteLine("info: ", text); }

// The headless set is created on first use and stored in the state, so later calls share it. The
// reference is good only while the state holds those hooks; SetUi or ResetState may destroy them,
// so fetch it anew for each use.
UiHooks& Ui() {
  auto& hooks = State().Ui;
  if (!hooks) hooks = std::make_shared<HeadlessUi>();
  return *hooks;
}

void SetUi(std::shared_ptr<UiHooks> hooks) { State().Ui = std::move(hooks); }

}  // namespace kx
