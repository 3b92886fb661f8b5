// QtScriptUi: the dialogs a script reaches (ShowMessage, MessageDlg,
// InputQuery, InputBox, Application.ProcessMessages) as Qt boxes. Texts are
// Windows-1252 and converted at this edge; MessageDlg's button mask and
// answers use the script constants' numbering (mbYes = bit 0, mrOk = 1).
#pragma once

#include <string>

#include "script/engine.h"

namespace kx {

class QtScriptUi : public script::ScriptUi {
 public:
  // An information box with an OK button.
  void ShowMessage(const std::string& text) override;
  // A box of the dialog type's icon with the masked buttons; the mr* code
  // of the button pressed (mrCancel when the box is closed otherwise).
  int MessageDlg(const std::string& text, int dlgType, int buttons) override;
  // A one-line text dialog; false when cancelled.
  bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) override;
  // Handles the pending window events.
  void ProcessMessages() override;
};

}  // namespace kx
