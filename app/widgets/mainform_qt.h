// TMainform: the station's main window. It makes the data module, names it
// and its datasets to the script engine at its first activation, hosts one
// frame at a time in its caption panel, sees every key of its own window
// before the focused control (an application event filter) and offers the
// tool bar's commands. Handlers keep the form's names; the live window is
// found among the application's top-level widgets (Mainform()).
#pragma once

#include <QAction>
#include <QFileDialog>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "app/widgets/station_frame_qt.h"

namespace kx {
class KXLIB_ScriptHost;
class TFoTMSScriptEditor;
}  // namespace kx

namespace station {

class Tkxdm;

// The caption of a frame title: every "&" removed, the rest in "[" "]",
// each "/" turned into "][" ("A&b/Cd" gives "[Ab][Cd]").
std::string FrameCaption(std::string_view title);

class TMainform : public QMainWindow {
  Q_OBJECT

 public:
  // Builds the window and runs FormCreate (which makes the data module when none exists).
  explicit TMainform(QWidget* parent = nullptr);
  ~TMainform() override;

  // The script host the first activation names the data module and datasets to.
  void SetScriptHost(kx::KXLIB_ScriptHost* host);
  // That script host (the frames run the order's scripts on it); nullptr before SetScriptHost.
  kx::KXLIB_ScriptHost* ScriptHost() const { return host_; }
  // The script editor "Scripteditor" shows (made by the program start).
  void SetScriptEditor(kx::TFoTMSScriptEditor* editor);
  // The test frame and the results frame (owned by the caller).
  void SetFrames(TStationFrame* pruefen, TStationFrame* ergebnis);

  // Shows frame in the main panel under the caption of title (Windows-1252),
  // hiding the frame shown before.
  void FrameAnzeigen(TStationFrame* frame, const std::string& title);
  // Clears the caption and takes frame out of the panel, hidden.
  void FrameVerbergen(TStationFrame* frame);
  // Closes the shown test or results frame through its closing routine.
  void AktuellenFrameSchliessen();
  // Opens the current order: the test frame while Abgeschlossen < 1, else the results frame.
  void AuftragOeffnen();
  // The frame shown now, nullptr when none.
  TStationFrame* ShownFrame() const { return shown_; }
  // The caption of the main panel.
  QString PanelCaption() const { return MainpanelCaption->text(); }

  // Creation: caption, empty panel caption, maximised, the data module.
  void FormCreate();
  // First activation only: KXDM and the seven datasets named to the script
  // host, the "Scripteditor" item's visibility from the settings.
  void FormActivate();
  // Every key of the window: to the shown frame's FormKeyDown.
  void FormKeyDown(QKeyEvent* event);
  // A lower-case "m" shows the device link's traffic window when the link exists.
  void FormKeyPress(QKeyEvent* event);

  // Handlers of the tool bar and its menu.
  void JvToolBar1Click();
  void ToolButton1Click();
  void ToolButton3Click();
  void ToolButton4Click();
  void WeitereFunktionenClick();
  void ToolButton11Click();
  void Passwortverwaltung1Click();
  void BerichterstellenClick();
  void BerichtbearbeitenClick();
  void ScripteditorClick();

  // Components (objectName as the member's name).
  QFrame* Mainpanel;
  QLabel* MainpanelCaption;  // the panel's caption line
  QToolBar* JvToolBar1;
  QToolButton* ToolButton1;
  QToolButton* ToolButton3;
  QToolButton* ToolButton4;
  QToolButton* WeitereFunktionen;
  QToolButton* ToolButton11;
  QMenu* PopupMenu1;
  QAction* Passwortverwaltung1;
  QAction* Berichterstellen;
  QAction* Berichtbearbeiten;
  QAction* Scripteditor;
  QFileDialog* OpenDialog1;
  QStatusBar* Systembar1;
  QLabel* SpeicherPanel;  // available memory
  QLabel* TastenPanel;    // "CAPS" / "NUM"
  QLabel* DatumPanel;     // "ddd dd-mmm-yyyy"
  QLabel* ZeitPanel;      // "hh:nn:ss"

  // Refreshes the status bar's panels (each second while the window lives).
  void SystembarAktualisieren();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  // Runs a handler; an exception goes to the standard error box.
  void Guarded(const std::function<void()>& handler);
  // The key filter's part: true when the event was consumed.
  bool PreviewKey(QObject* watched, QKeyEvent* event);

  std::unique_ptr<Tkxdm> module_;  // the data module when this window made it
  kx::KXLIB_ScriptHost* host_ = nullptr;
  QPointer<kx::TFoTMSScriptEditor> scriptEditor_;
  QPointer<TStationFrame> pruefen_;
  QPointer<TStationFrame> ergebnis_;
  QPointer<TStationFrame> shown_;
  QVBoxLayout* frameHost_;         // the panel's layout below the caption
  QTimer* systembarTimer_;
  bool firstActivation_ = true;
  const QEvent* previewedKey_ = nullptr;  // the key press handled last ...
  QPointer<QObject> previewedAt_;         // ... and its receiver
};

// The live main window, nullptr when none.
TMainform* Mainform();

}  // namespace station
