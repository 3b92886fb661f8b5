// What the automatic measuring dialog shows and hands back, as plain values
// the measuring sequence keeps: enabled buttons, lamps, the number displays
// as finished texts (FormatFloat with the program's separator) with their
// enabled state, and the values behind the result displays.
#pragma once

#include <string>

namespace station::device {

// Which stimulus display the "Auto" label covers (the one the device sets).
enum class AutoLabelOver {
  Keine,     // no quantity regulated: both displays shown, the label hidden
  Strom,     // the current display is hidden, the label in its place
  Spannung,  // the voltage display is hidden, the label in its place
};

// The dialog's state as shown.
struct MeasuringDisplay {
  bool Btnmessung = false;        // "Start Messung [F2]" enabled
  bool btnzuendung = false;       // "Start Zündung [F3]" enabled
  bool Btnmessennachher = false;  // "Messung [F4]" enabled
  bool okbtn = false;             // "Messwert übernehmen" enabled
  bool LedBereit = false;         // lamp "Bereit"
  bool LedKontaktfehler = false;  // lamp "Kontaktfehler" (red)
  bool LedMLaeuft = false;        // lamp "Messung läuft"
  bool LedZLaeuft = false;        // lamp "Zündung läuft"
  bool LedZerkannt = false;       // lamp "Zündung erkannt"
  std::string editdefaultwertstrom;    // firing current, "0.###;-0.###"
  std::string editdefaultertspannung;  // firing voltage, "0.###;-0.###"
  std::string editdefaultwertzeit;     // pulse duration, "0.###;-0.###"
  AutoLabelOver AutoLabel = AutoLabelOver::Keine;  // where "Auto" stands
  std::string Editzuenderwiderstand;               // resistance before, Ω, ",0.000;-,0.000"
  bool EditzuenderwiderstandEnabled = false;       // it holds an accepted measurement
  std::string Editzuendverzoegerung;               // firing delay, shown time unit, "0.###;-0.###"
  bool EditzuendverzoegerungEnabled = false;       // it holds a reported delay
  std::string editzuenderwiderstandnachher;        // resistance after, Ω, ",0.000;-,0.000"
  bool editzuenderwiderstandnachherEnabled = false;  // it holds the Z reply's resistance
  std::string HinweisZuendung;  // in-dialog notice: the firing got no valid reply ("" none)
  std::string HinweisPort;      // in-dialog notice: "<port> nicht bereit" until it answers ("" none)
  std::string HinweisAntwort;   // in-dialog notice: the last malformed reply, until the next action ("" none)
};

// The values the dialog hands back on accept (those behind the displays).
struct MeasuringResult {
  double Zuenderwiderstand = 0;         // resistance before firing, Ω
  double Zuendverzoegerung = 0;         // firing delay, shown time unit
  double Zuenderwiderstandnachher = 0;  // resistance after firing, Ω
  bool Gezuendet = false;               // the shot fired
};

}  // namespace station::device
