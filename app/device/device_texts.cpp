// Built-in reply-code texts and their reading from the settings file.
#include "app/device/device_texts.h"

#include <cstddef>

#include "kxlib/settings/settings.h"

namespace station::device {

// Supplies the reply-code texts and the command prefix: the built-in texts serve as defaults, and
// each settings entry read replaces the text at its digit's index.
DeviceTexts DefaultDeviceTexts() {
  DeviceTexts t;
  t.FehlerTexte[0] = "unbekannter Fehler";
  t.FehlerTexte[1] = "Sicherheitsschleife unterbrochen";
  t.FehlerTexte[2] = "Fehlerstromerkennung ausgel\xF6st";
  t.FehlerTexte[4] = "Kommunikationsfehler";
  // The literal is split because 'c' is a hex digit and would be taken into the escape \xFC.
  t.FehlerTexte[6] = "Stelltrafo zur\xFC" "ckfahren";
  t.InfoTexte[0] = "gez\xFCndet und R gemessen";
  t.InfoTexte[1] = "Keine Z\xFCndung in vorgesehenem Zeitraum";
  t.InfoTexte[2] = "Gez\xFCndet und R nicht messbar";
  t.InfoTexte[3] = "Keine Z\xFCndung und R nicht messbar";
  t.InfoTexte[5] = "Kommunikationsfehler";
  t.InfoTexte[7] = "Stelltrafo zur\xFC" "ckfahren";
  return t;
}

DeviceTexts ReadDeviceTexts(const DeviceTexts& current) {
  DeviceTexts t;
  for (std::size_t d = 0; d < 10; ++d) {
    // The index doubles as the code's digit: d = 3 reads the keys "E3" and "F3".
    const std::string digit(1, static_cast<char>('0' + d));
    t.FehlerTexte[d] = kx::ReadKXSIniString("Fehlercodes", "E" + digit, current.FehlerTexte[d], 0);
    t.InfoTexte[d] = kx::ReadKXSIniString("Fehlercodes", "F" + digit, current.InfoTexte[d], 0);
  }
  return t;
}

std::string ReadMGKennung() { return kx::ReadKXSIniString("Programm", "MGKennung", "", 0); }

}  // namespace station::device
