// The serial line's settings from section "Messgeraet": the texts
// understood, defaults for the rest, and the file never written.
#include <gtest/gtest.h>

#include <string>

#include "app/device/port_settings.h"
#include "tests/app/device/device_link_fixture.h"

namespace {

using station::device::FlowKind;
using station::device::ParityKind;
using station::device::PortSettings;
using station::device::ReadPortSettings;
using station::device::StopBitsKind;

// Each case writes a "Messgeraet" section to the ini file, reads it with ReadPortSettings and
// compares the whole settings value with the expected one, then the file's bytes with what was
// written. A bad value costs only its own key and falls back to that key's default.
class DevicePortSettings : public devtest::DeviceLinkTest {};

// Sets all six values outright, so a row such as "Parity=Odd" spells out the defaults it expects
// beside it: COM1, 57600, 8 data bits, one stop bit, no flow control. A changed default fails
// there, while a row expecting PortSettings{} would follow the change.
PortSettings PortWith(std::string port, int baud, int bits, StopBitsKind stop, ParityKind parity,
                      FlowKind flow) {
  PortSettings s;
  s.Port = std::move(port);
  s.BaudRate = baud;
  s.DataBits = bits;
  s.StopBits = stop;
  s.Parity = parity;
  s.FlowControl = flow;
  return s;
}

TEST_F(DevicePortSettings, TextsUnderstoodAndDefaultsForTheRest) {
  struct PortCase {
    const char* section;
    PortSettings expected;
  };
  // Words count in any of the cases tried ("even", "Mark", "HARDWARE"), but "1,5" with a comma is
  // no stop bit value although "1.5" is. Nine data bits and baud rates of -1, 0 or 99999999999,
  // which exceeds 32 bits, give the defaults.
  const PortCase cases[] = {
      {"", PortSettings{}},
      {"Port=ttyUSB0\r\nBaudRate=9600\r\nDataBits=7\r\nStopBits=1.5\r\nParity=even\r\nFlowControl=HARDWARE\r\n",
       PortWith("ttyUSB0", 9600, 7, StopBitsKind::OneAndHalf, ParityKind::Even, FlowKind::Hardware)},
      {"Port=/tmp/dev link\r\nDataBits=5\r\nStopBits=2\r\nParity=Mark\r\nFlowControl=software\r\n",
       PortWith("/tmp/dev link", 57600, 5, StopBitsKind::Two, ParityKind::Mark, FlowKind::Software)},
      {"Parity=Odd\r\n", PortWith("COM1", 57600, 8, StopBitsKind::One, ParityKind::Odd, FlowKind::None)},
      {"Parity=space\r\n", PortWith("COM1", 57600, 8, StopBitsKind::One, ParityKind::Space, FlowKind::None)},
      {"BaudRate=fast\r\nDataBits=9\r\nStopBits=3\r\nParity=x\r\nFlowControl=xon\r\n", PortSettings{}},
      {"BaudRate=-1\r\nDataBits=\r\nStopBits=1,5\r\n", PortSettings{}},
      {"BaudRate=0\r\n", PortSettings{}},
      {"BaudRate=99999999999\r\n", PortSettings{}},
  };
  for (const PortCase& c : cases) {
    SCOPED_TRACE(c.section);
    const std::string text = std::string("[Messgeraet]\r\n") + c.section;
    SetIni(text);
    EXPECT_EQ(ReadPortSettings(IniPath().string()), c.expected);
    // Reading must neither complete missing keys nor replace bad ones in the file.
    EXPECT_EQ(ReadBytes(IniPath()), text);
  }
}

TEST_F(DevicePortSettings, NoFileGivesTheDefaultsAndCreatesNone) {
  EXPECT_EQ(ReadPortSettings((root / "missing.ini").string()), PortSettings{});
  EXPECT_FALSE(std::filesystem::exists(root / "missing.ini"));
}

}  // namespace
