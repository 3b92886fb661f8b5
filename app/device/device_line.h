// What the link needs of its surroundings: the serial line, a one-shot
// timer and a clock that delays and waits while events keep running. The
// Qt program implements them over QSerialPort, QTimer and nested event
// loops; tests use fakes with a fake clock. The owner of an implementation
// forwards its events to the link: bytes arriving (OnBytesAvailable), the
// timer firing (TimeoutFired) and a line failing while open (LineFailed).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace station::device {

// The serial line to the device; bytes are Windows-1252.
class DeviceLine {
 public:
  virtual ~DeviceLine() = default;
  // The port as configured ("COM1", "ttyUSB0", a full path): the start of
  // the error "<port> nicht bereit".
  virtual std::string PortName() const = 0;
  // Whether the line is open.
  virtual bool IsOpen() const = 0;
  // Tries to open the line; IsOpen() tells the outcome (it may also throw).
  virtual void Open() = 0;
  // Closes the line; nothing when it is closed.
  virtual void Close() = 0;
  // Writes all bytes; false when the line failed.
  virtual bool Write(std::string_view bytes) = 0;
  // Every byte received and not read yet ("" for none).
  virtual std::string ReadAll() = 0;
};

// The reply time-out: one shot, restarted by Start.
class LinkTimer {
 public:
  virtual ~LinkTimer() = default;
  // Arms the timer to fire once after ms milliseconds (replacing an armed shot).
  virtual void Start(int ms) = 0;
  // Disarms the timer; nothing when it is not armed.
  virtual void Stop() = 0;
};

// Time as the link sees it: delays and waits during which events (bytes,
// the timer, buttons, program end) keep being handled.
class LinkClock {
 public:
  virtual ~LinkClock() = default;
  // Waits ms milliseconds while handling events (kx::Appdelay by default).
  virtual void Delay(std::uint16_t ms);
  // Handles events until done() holds; done() is checked first.
  virtual void WaitUntil(const std::function<bool()>& done) = 0;
};

// Where the link reports what a measuring dialog shows inside itself rather
// than in the error window: a port that cannot be opened or failed, and a
// malformed reply.
class LinkNotices {
 public:
  virtual ~LinkNotices() = default;
  // The port failed: text is "<port> nicht bereit" (called on every failed command).
  virtual void PortNichtBereit(const std::string& text) = 0;
  // The device answered again.
  virtual void PortBereit() = 0;
  // A malformed or contradictory reply: text is "Ungültige Antwort des Messgeräts: <reply>".
  virtual void UngueltigeAntwort(const std::string& text) = 0;
};

// Where the link shows its traffic: the traffic window. Does nothing by default.
class TrafficView {
 public:
  virtual ~TrafficView() = default;
  // Shows the traffic window (every command while Debugmodus is set).
  virtual void ShowTraffic() {}
  // Appends one line to the traffic log ("-> " frame or "<- " reply).
  virtual void Log(const std::string& /*line*/) {}
};

}  // namespace station::device
