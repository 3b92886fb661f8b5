// The reply interpreter: the reply table of the device's protocol.
#include "app/device/reply_interpreter.h"

#include <cstddef>
#include <string>

#include "kxlib/base/kx_state.h"
#include "kxlib/base/ui_hooks.h"
#include "kxlib/str/str_padding.h"
#include "rtl/str_to_num.h"

namespace station::device {

namespace {

constexpr std::size_t npos = std::string_view::npos;

// The text after position pos + 2 (a two-character marker), "" beyond the end.
std::string_view After(std::string_view line, std::size_t pos) {
  return pos + 2 <= line.size() ? line.substr(pos + 2) : std::string_view();
}

// The character at index i, NUL beyond the end.
char At(std::string_view s, std::size_t i) { return i < s.size() ? s[i] : '\0'; }

// The text of code character d in texts, "" when d is no digit.
const std::string& CodeText(const std::array<std::string, 10>& texts, char d) {
  static const std::string kNone;
  return d >= '0' && d <= '9' ? texts[static_cast<std::size_t>(d - '0')] : kNone;
}

// Shows the error of code character d; "Fehler : " and the reply's rest
// when the code has no text.
void ShowCodeError(const DeviceTexts& texts, char d, std::string_view rest) {
  const std::string& text = CodeText(texts.FehlerTexte, d);
  try {
    if (kx::nichtLeer(text)) {
      kx::Ui().error(text);
    } else {
      kx::Ui().error("Fehler : " + std::string(rest));
    }
  } catch (...) {
  }
}

std::int32_t IntegerOr0(std::string_view text) { return rtl::StrToIntDef(text, 0); }

}  // namespace

bool InterpretReply(LinkState& state, const DeviceTexts& texts, std::string_view line) {
  if (kx::State().Start.programmende) return false;
  const std::string_view cut = line.substr(0, line.find('#'));
  const std::size_t z = cut.find("Z;");
  const std::size_t r = cut.find("R;");
  const std::size_t m = cut.find("M;");
  const std::size_t p = cut.find('P');
  const std::size_t v = cut.find("V;");
  std::string notice;
  bool cleared = false;

  if (z != npos) {
    state.ZuendStatus = 0;
    state.Verzoegerung = 0;
    state.WiderstandNachher = 0;
    if (!state.WartetZ) return false;
    const std::string_view rest = After(cut, z);
    if (At(rest, 0) == 'B') {
      state.ZuendStatus = 4;
    } else if (At(rest, 0) == 'E') {
      ShowCodeError(texts, At(rest, 1), rest);
      state.ZuendStatus = 8;
      state.Abbruch = true;
    } else {
      const std::size_t comma = rest.find(',');
      const std::string_view field1 = rest.substr(0, comma);
      std::string_view field2;
      if (comma != npos) {
        field2 = rest.substr(comma + 1);
        field2 = field2.substr(0, field2.find(','));
      }
      if (At(field1, 0) == 'F') {
        state.ZuendStatus = 1;
        notice = CodeText(texts.InfoTexte, At(field1, 1));
      } else {
        state.Verzoegerung = IntegerOr0(field1);
      }
      if (At(field2, 0) == 'F') {
        state.ZuendStatus += 2;
        const std::string& second = CodeText(texts.InfoTexte, At(field2, 1));
        if (!second.empty()) notice += (notice.empty() ? "" : "<BR>") + second;
      } else {
        state.WiderstandNachher = IntegerOr0(field2);
      }
    }
    state.WartetZ = false;
    cleared = true;
  }
  if (r != npos && state.WartetR) {
    state.WartetR = false;
    cleared = true;
  }
  if (v != npos && state.WartetV) {
    state.WartetV = false;
    cleared = true;
  }
  if (p != npos && state.WartetP) {
    state.WartetP = false;
    cleared = true;
  }
  if (m != npos) {
    state.MessFehler = false;
    // The value ends at the first ",", wherever that stands.
    const std::string_view value = cut.substr(0, cut.find(','));
    const std::string_view rest = After(value, m);
    state.Widerstand = 0;
    if (At(rest, 0) == 'E') {
      ShowCodeError(texts, At(rest, 1), rest);
      state.MessFehler = true;
      state.Abbruch = true;
    } else if (At(rest, 0) == 'F') {
      notice = CodeText(texts.InfoTexte, At(rest, 1));
      state.MessFehler = true;
    } else {
      state.Widerstand = IntegerOr0(rest);
    }
    if (state.WartetM) {
      state.WartetM = false;
      cleared = true;
    }
  }
  if (!notice.empty()) {
    try {
      kx::Ui().info(notice);
    } catch (...) {
    }
  }
  return cleared;
}

}  // namespace station::device
