// The serial line's basic settings, read from section "Messgeraet" of the
// settings file and never written back (the settings routines would write
// the defaults; this reads the file directly). Each value text is compared
// ignoring case; a text that is not understood keeps that setting's default.
#pragma once

#include <string>

namespace station::device {

// Parity of the line.
enum class ParityKind { None, Even, Odd, Space, Mark };
// Stop bits of the line.
enum class StopBitsKind { One, OneAndHalf, Two };
// Flow control of the line.
enum class FlowKind { None, Hardware, Software };

// The stored settings of the device's serial line.
struct PortSettings {
  std::string Port = "COM1";                  // "Port": a device name ("ttyUSB0") or a full path
  int BaudRate = 57600;                       // "BaudRate": a positive integer
  int DataBits = 8;                           // "DataBits": "5" to "8"
  StopBitsKind StopBits = StopBitsKind::One;  // "StopBits": "1", "1.5", "2"
  ParityKind Parity = ParityKind::None;       // "Parity": "None", "Even", "Odd", "Space", "Mark"
  FlowKind FlowControl = FlowKind::None;      // "FlowControl": "None", "Hardware", "Software"

  bool operator==(const PortSettings&) const = default;
};

// The settings of section "Messgeraet" in the file iniFileName; the defaults
// when the file is missing or unreadable.
PortSettings ReadPortSettings(const std::string& iniFileName);

}  // namespace station::device
