// The QSerialPort line: settings mapping, opening and the byte transfer.
#include "app/qt/serial_line_qt.h"

#include <QByteArray>
#include <utility>

#include "kxlib/ui/qt_text_qt.h"

namespace station {

namespace {

// Counts other than 5, 6 and 7 map to eight data bits, so a stored 0 or 9 opens with Data8 instead
// of being refused.
QSerialPort::DataBits ToQt(int bits) {
  switch (bits) {
    case 5: return QSerialPort::Data5;
    case 6: return QSerialPort::Data6;
    case 7: return QSerialPort::Data7;
    default: return QSerialPort::Data8;
  }
}

// One leaves the switch for the return below it, which also takes a value outside the enumerators.
// The parity and flow mappings are built the same way.
QSerialPort::StopBits ToQt(device::StopBitsKind stop) {
  switch (stop) {
    case device::StopBitsKind::OneAndHalf: return QSerialPort::OneAndHalfStop;
    case device::StopBitsKind::Two: return QSerialPort::TwoStop;
    case device::StopBitsKind::One: break;
  }
  return QSerialPort::OneStop;
}

QSerialPort::Parity ToQt(device::ParityKind parity) {
  switch (parity) {
    case device::ParityKind::Even: return QSerialPort::EvenParity;
    case device::ParityKind::Odd: return QSerialPort::OddParity;
    case device::ParityKind::Space: return QSerialPort::SpaceParity;
    case device::ParityKind::Mark: return QSerialPort::MarkParity;
    case device::ParityKind::None: break;
  }
  return QSerialPort::NoParity;
}

QSerialPort::FlowControl ToQt(device::FlowKind flow) {
  switch (flow) {
    case device::FlowKind::Hardware: return QSerialPort::HardwareControl;
    case device::FlowKind::Software: return QSerialPort::SoftwareControl;
    case device::FlowKind::None: break;
  }
  return QSerialPort::NoFlowControl;
}

}  // namespace

SerialLine::SerialLine(QSerialPort& port, device::PortSettings settings)
    : port_(port), settings_(std::move(settings)) {}

// A failed open returns before onActive and before clearError, so the caller learns of it from
// IsOpen() and the port keeps its error.
void SerialLine::Open() {
  port_.setPortName(kx::ToQ(settings_.Port));
  port_.setBaudRate(settings_.BaudRate);
  port_.setDataBits(ToQt(settings_.DataBits));
  port_.setStopBits(ToQt(settings_.StopBits));
  port_.setParity(ToQt(settings_.Parity));
  port_.setFlowControl(ToQt(settings_.FlowControl));
  if (!port_.open(QIODevice::ReadWrite)) return;
  port_.setDataTerminalReady(false);
  // Under hardware flow control RTS belongs to the driver, and QSerialPort refuses to set it by
  // hand.
  if (settings_.FlowControl != device::FlowKind::Hardware) port_.setRequestToSend(false);
  // Drops the error that a refused DTR or RTS change leaves behind, so it is not taken for a
  // failure of the opening.
  port_.clearError();
  if (onActive) onActive(true);
}

void SerialLine::Close() {
  // Without this check a repeated Close would report onActive(false) again.
  if (!port_.isOpen()) return;
  port_.close();
  if (onActive) onActive(false);
}

bool SerialLine::Write(std::string_view bytes) {
  const auto size = static_cast<qint64>(bytes.size());
  // QSerialPort buffers the bytes, so true means they were accepted, not that they have left the
  // port. An error gives -1, which differs from size as well.
  if (port_.write(bytes.data(), size) != size) return false;
  if (onWrite) onWrite();
  return true;
}

std::string SerialLine::ReadAll() {
  const QByteArray bytes = port_.readAll();
  if (!bytes.isEmpty() && onRead) onRead();
  // Built from pointer and length because device bytes may contain zeros, which would cut a C
  // string short.
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

}  // namespace station
