// The device link of the Qt program, `TFoMessgeraet`: one instance per run
// (`FoMessgeraet`, made by `MessgeraetBereitstellen`), owning the port
// `Messgeraet`, the time-out `timeouttimer`, the traffic window and the
// protocol core. It only adapts: port, timer and window events go to the
// core, and after each the running wait is woken to check its condition.
#pragma once

#include <QObject>
#include <QSerialPort>
#include <QTimer>
#include <cstdint>
#include <memory>
#include <string>

#include "app/device/device_link.h"
#include "app/qt/link_timing_qt.h"
#include "app/qt/serial_line_qt.h"
#include "app/widgets/traffic_window_qt.h"

namespace station {

class TFoMessgeraet : public QObject, private device::TrafficView {
  Q_OBJECT

 public:
  // The link with the device prefix, the port settings of the settings file
  // (section "Messgeraet", nothing written) and the "Fehlercodes" texts.
  explicit TFoMessgeraet(std::string mgKennung);
  ~TFoMessgeraet() override;

  bool WiderstandMessen(std::int32_t& widerstand);
  bool ZuendungAusloesen(std::int32_t strom, std::int32_t spannung, std::int32_t modus, std::int32_t impuls,
                         std::int32_t minWiderstand, std::int32_t maxWiderstand, std::int32_t maxImpuls,
                         std::int32_t& verzoegerung, std::int32_t& widerstandNachher, std::int32_t& status);
  bool GeraetBereit();
  void MessgeraetAbbrechen();
  void KommandoSenden(const std::string& command);
  bool PortOeffnen();
  bool PortSchliessen();

  // Where port failures go instead of the error window (nullptr: the window).
  void SetLinkNotices(device::LinkNotices* notices) { link_->SetLinkNotices(notices); }
  // Back to the error window when notices are the ones set.
  void ReleaseLinkNotices(const device::LinkNotices* notices) { link_->ReleaseLinkNotices(notices); }
  // The protocol core (fields, interval).
  const device::DeviceLink& Link() const { return *link_; }
  // The traffic window.
  TrafficWindow& Window() { return *window_; }

  QSerialPort* Messgeraet;   // the serial port
  QTimer* timeouttimer;      // the reply time-out

 private:
  void ShowTraffic() override;
  void Log(const std::string& line) override;
  void Wake() { clock_.Wake(); }

  std::unique_ptr<TrafficWindow> window_;
  std::unique_ptr<SerialLine> line_;
  std::unique_ptr<QtLinkTimer> timer_;
  QtLinkClock clock_;
  std::unique_ptr<device::DeviceLink> link_;
};

// Reads the device prefix once (`ReadKXSIniString("Programm", "MGKennung",
// "", 0)`); main() calls it at start.
void InitDeviceLink();
// Creates the link when none exists; true when one exists.
bool MessgeraetBereitstellen();
// The link, nullptr before MessgeraetBereitstellen.
TFoMessgeraet* FoMessgeraet();
// Frees the link (program end, tests); the next MessgeraetBereitstellen makes a new one.
void FreeDeviceLink();

// The operations of the measuring dialogs: each makes the link when needed
// (false when none results) and runs the link's operation of that name.
bool WiderstandMessen(std::int32_t& widerstand);
bool ZuendungAusloesen(std::int32_t strom, std::int32_t spannung, std::int32_t modus, std::int32_t impuls,
                       std::int32_t minWiderstand, std::int32_t maxWiderstand, std::int32_t maxImpuls,
                       std::int32_t& verzoegerung, std::int32_t& widerstandNachher, std::int32_t& status);
bool GeraetBereit();
// Makes the link when needed and ends what it awaits.
void MessgeraetAbbrechen();

}  // namespace station
