// The Qt device link: construction from the settings, event forwarding and
// the one instance of the run.
#include "app/qt/fo_messgeraet_qt.h"

#include <utility>

#include "app/device/device_texts.h"
#include "app/device/port_settings.h"
#include "kxlib/base/kx_state.h"

namespace station {

namespace {

// The run's link and the prefix read at start.
struct DeviceLinkInstance {
  std::string mgKennung;
  // Lives until FreeDeviceLink, or else until static objects are destroyed after main.
  std::unique_ptr<TFoMessgeraet> link;
};

DeviceLinkInstance& Instance() {
  static DeviceLinkInstance instance;
  return instance;
}

}  // namespace

// The core holds references to the line, the timer and the clock, so these must exist before link_
// is built. link_ is also the last member declared, hence the first destroyed, ahead of everything
// it refers to. The port and the timer are children of this object and go last, in the QObject
// destructor.
TFoMessgeraet::TFoMessgeraet(std::string mgKennung)
    : Messgeraet(new QSerialPort(this)),
      timeouttimer(new QTimer(this)),
      window_(std::make_unique<TrafficWindow>()) {
  Messgeraet->setObjectName(QStringLiteral("Messgeraet"));
  timeouttimer->setObjectName(QStringLiteral("timeouttimer"));
  line_ = std::make_unique<SerialLine>(*Messgeraet,
                                       device::ReadPortSettings(kx::State().Path.DORUZEIniFilename));
  timer_ = std::make_unique<QtLinkTimer>(*timeouttimer);
  // TrafficView is a private base, so the conversion is possible only inside this class and has to
  // happen before make_unique.
  device::TrafficView* const view = this;
  link_ = std::make_unique<device::DeviceLink>(*line_, *timer_, clock_, std::move(mgKennung),
                                               device::ReadDeviceTexts(), view);
  line_->onWrite = [this] { window_->FlashTx(); };
  line_->onRead = [this] { window_->FlashRx(); };
  line_->onActive = [this](bool open) { window_->SetActive(open); };

  // The core takes in the bytes first and the wait is woken second, so the wait checks its
  // condition against the new state. The other handlers keep the same order.
  connect(Messgeraet, &QSerialPort::readyRead, this, [this] {
    link_->OnBytesAvailable();
    Wake();
  });
  connect(Messgeraet, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError error) {
    // Only these three errors count as a failed line; others, such as a failure to open, are not
    // reported to the core here.
    if (error != QSerialPort::ResourceError && error != QSerialPort::ReadError && error != QSerialPort::WriteError)
      return;
    // With the port already closed there is no line left to fail.
    if (!Messgeraet->isOpen()) return;
    link_->LineFailed();
    Wake();
  });
  connect(timeouttimer, &QTimer::timeout, this, [this] {
    link_->TimeoutFired();
    Wake();
  });
  connect(window_.get(), &TrafficWindow::commandEntered, this, [this](const std::string& command) {
    KommandoSenden(command);
  });
}

TFoMessgeraet::~TFoMessgeraet() {
  // Closed while the window and the core still exist, because the connections stay active until
  // the QObject destructor and closing may still signal them.
  if (Messgeraet->isOpen()) Messgeraet->close();
}

bool TFoMessgeraet::WiderstandMessen(std::int32_t& widerstand) { return link_->WiderstandMessen(widerstand); }

bool TFoMessgeraet::ZuendungAusloesen(std::int32_t strom, std::int32_t spannung, std::int32_t modus,
                                      std::int32_t impuls, std::int32_t minWiderstand, std::int32_t maxWiderstand,
                                      std::int32_t maxImpuls, std::int32_t& verzoegerung,
                                      std::int32_t& widerstandNachher, std::int32_t& status) {
  return link_->ZuendungAusloesen(strom, spannung, modus, impuls, minWiderstand, maxWiderstand, maxImpuls,
                                  verzoegerung, widerstandNachher, status);
}

bool TFoMessgeraet::GeraetBereit() { return link_->GeraetBereit(); }

void TFoMessgeraet::MessgeraetAbbrechen() {
  link_->MessgeraetAbbrechen();
  // Lets a wait in progress notice the abort now rather than at its next event.
  Wake();
}

void TFoMessgeraet::KommandoSenden(const std::string& command) {
  link_->KommandoSenden(command);
  Wake();
}

bool TFoMessgeraet::PortOeffnen() { return link_->PortOeffnen(); }

bool TFoMessgeraet::PortSchliessen() { return link_->PortSchliessen(); }

void TFoMessgeraet::ShowTraffic() {
  window_->show();
  window_->raise();
}

void TFoMessgeraet::Log(const std::string& line) { window_->AddLine(line); }

// Must run before the link is first made: the prefix is handed over at construction, so a later
// call affects only a link made after FreeDeviceLink.
void InitDeviceLink() { Instance().mgKennung = device::ReadMGKennung(); }

bool MessgeraetBereitstellen() {
  DeviceLinkInstance& instance = Instance();
  // An existing link is kept, so repeated calls are cheap and earlier pointers stay valid.
  if (!instance.link) instance.link = std::make_unique<TFoMessgeraet>(instance.mgKennung);
  return instance.link != nullptr;
}

// The pointer remains owned by Instance and dangles after FreeDeviceLink, so callers should fetch
// it anew.
TFoMessgeraet* FoMessgeraet() { return Instance().link.get(); }

void FreeDeviceLink() { Instance().link.reset(); }

bool WiderstandMessen(std::int32_t& widerstand) {
  // The link is made before the right side dereferences it. If none results, the answer is false
  // and widerstand stays untouched.
  return MessgeraetBereitstellen() && FoMessgeraet()->WiderstandMessen(widerstand);
}

bool ZuendungAusloesen(std::int32_t strom, std::int32_t spannung, std::int32_t modus, std::int32_t impuls,
                       std::int32_t minWiderstand, std::int32_t maxWiderstand, std::int32_t maxImpuls,
                       std::int32_t& verzoegerung, std::int32_t& widerstandNachher, std::int32_t& status) {
  return MessgeraetBereitstellen() &&
         FoMessgeraet()->ZuendungAusloesen(strom, spannung, modus, impuls, minWiderstand, maxWiderstand, maxImpuls,
                                           verzoegerung, widerstandNachher, status);
}

bool GeraetBereit() { return MessgeraetBereitstellen() && FoMessgeraet()->GeraetBereit(); }

void MessgeraetAbbrechen() {
  // Creates the link even when nothing is being awaited yet.
  if (MessgeraetBereitstellen()) FoMessgeraet()->MessgeraetAbbrechen();
}

}  // namespace station
