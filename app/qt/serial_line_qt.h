// The device line over QSerialPort: the stored port settings applied at
// each opening, DTR and RTS set off after opening (a refusal is ignored: a
// pseudo-terminal has no modem lines). Callbacks tell the traffic window
// about writes, reads and the port opening or closing.
#pragma once

#include <QSerialPort>
#include <functional>
#include <string>

#include "app/device/device_line.h"
#include "app/device/port_settings.h"

namespace station {

class SerialLine : public device::DeviceLine {
 public:
  // A line over port (which must outlive it) with these settings.
  SerialLine(QSerialPort& port, device::PortSettings settings);

  std::string PortName() const override { return settings_.Port; }
  bool IsOpen() const override { return port_.isOpen(); }
  void Open() override;
  void Close() override;
  bool Write(std::string_view bytes) override;
  std::string ReadAll() override;

  // The settings applied at opening.
  const device::PortSettings& Settings() const { return settings_; }

  std::function<void()> onWrite;            // a frame was written
  std::function<void()> onRead;             // bytes were read
  std::function<void(bool open)> onActive;  // the port opened or closed

 private:
  QSerialPort& port_;
  device::PortSettings settings_;
};

}  // namespace station
