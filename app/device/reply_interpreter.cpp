// The reply interpreter: the reply table of the device's protocol, read
// strictly against the awaited command.
#include "app/device/reply_interpreter.h"

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <system_error>

#include "kxlib/base/kx_state.h"
#include "kxlib/base/ui_hooks.h"
#include "kxlib/str/str_padding.h"

namespace station::device {

namespace {

constexpr std::size_t npos = std::string_view::npos;

// The line before its first "#".
std::string_view Cut(std::string_view line) { return line.substr(0, line.find('#')); }

// The text after the two-character marker at pos.
std::string_view After(std::string_view line, std::size_t pos) { return line.substr(pos + 2); }

bool HasControl(std::string_view text) {
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) return true;
  }
  return false;
}

// A decimal integer with an optional minus sign that fits 32 bits, and nothing else.
std::optional<std::int32_t> StrictInteger(std::string_view text) {
  std::int32_t value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc{} || stop != end) return std::nullopt;
  return value;
}

// "X" + one digit: the digit, else none.
std::optional<char> Code(std::string_view text, char letter) {
  if (text.size() == 2 && text[0] == letter && text[1] >= '0' && text[1] <= '9') return text[1];
  return std::nullopt;
}

// One field of a "Z;" reply: a value or an F code.
struct ZField {
  std::int32_t value = 0;
  std::optional<char> fcode;
};

std::optional<ZField> ParseZField(std::string_view text) {
  if (const auto f = Code(text, 'F')) return ZField{0, f};
  if (const auto v = StrictInteger(text)) return ZField{*v, std::nullopt};
  return std::nullopt;
}

// The text of code character d in texts, "" when d is no digit.
const std::string& CodeText(const std::array<std::string, 10>& texts, char d) {
  static const std::string kNone;
  return d >= '0' && d <= '9' ? texts[static_cast<std::size_t>(d - '0')] : kNone;
}

// Shows the error of code digit d; "Fehler : " and the reply's rest when
// the code has no text.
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

void ShowNotice(const std::string& notice) {
  if (notice.empty()) return;
  try {
    kx::Ui().info(notice);
  } catch (...) {
  }
}

// The awaited "Z;" reply rest; false on a malformed one (nothing changed).
bool TakeFireReply(LinkState& state, const DeviceTexts& texts, std::string_view rest) {
  if (rest == "B") {
    state.ZuendStatus = 4;
    state.Verzoegerung = 0;
    state.WiderstandNachher = 0;
    return true;
  }
  if (const auto e = Code(rest, 'E')) {
    state.ZuendStatus = 8;
    state.Verzoegerung = 0;
    state.WiderstandNachher = 0;
    state.Abbruch = true;
    ShowCodeError(texts, *e, rest);
    return true;
  }
  const std::size_t comma = rest.find(',');
  if (comma == npos) return false;
  const auto first = ParseZField(rest.substr(0, comma));
  const auto second = ParseZField(rest.substr(comma + 1));
  if (!first || !second) return false;
  state.ZuendStatus = (first->fcode ? 1 : 0) + (second->fcode ? 2 : 0);
  state.Verzoegerung = first->value;
  state.WiderstandNachher = second->value;
  std::string notice = first->fcode ? CodeText(texts.InfoTexte, *first->fcode) : std::string();
  if (second->fcode) {
    const std::string& text = CodeText(texts.InfoTexte, *second->fcode);
    if (!text.empty()) notice += (notice.empty() ? "" : "<BR>") + text;
  }
  ShowNotice(notice);
  return true;
}

// The awaited "M;" reply rest (up to its first ","); false on a malformed one.
bool TakeResistanceReply(LinkState& state, const DeviceTexts& texts, std::string_view rest) {
  if (const auto e = Code(rest, 'E')) {
    state.Widerstand = 0;
    state.MessFehler = true;
    state.Abbruch = true;
    ShowCodeError(texts, *e, rest);
    return true;
  }
  if (const auto f = Code(rest, 'F')) {
    state.Widerstand = 0;
    state.MessFehler = true;
    ShowNotice(CodeText(texts.InfoTexte, *f));
    return true;
  }
  const auto value = StrictInteger(rest);
  if (!value) return false;
  state.Widerstand = *value;
  state.MessFehler = false;
  return true;
}

}  // namespace

char ValueReplyKind(std::string_view line) {
  const std::string_view cut = Cut(line);
  if (cut.find("Z;") != npos) return 'Z';
  if (cut.find("M;") != npos) return 'M';
  return 0;
}

ReplyEffect InterpretReply(LinkState& state, const DeviceTexts& texts, std::string_view line) {
  if (kx::State().Start.programmende) return ReplyEffect::Ignored;
  const std::string_view cut = Cut(line);
  const std::size_t z = cut.find("Z;");
  const std::size_t m = cut.find("M;");
  // A value reply nobody awaits: the whole line is stray.
  if ((z != npos && !state.WartetZ) || (m != npos && !state.WartetM)) return ReplyEffect::Ignored;
  if ((z != npos || m != npos) && HasControl(cut)) return ReplyEffect::Fault;

  bool taken = false;
  if (z != npos) {
    if (!TakeFireReply(state, texts, After(cut, z))) return ReplyEffect::Fault;
    state.WartetZ = false;
    taken = true;
  }
  if (m != npos) {
    const std::string_view rest = After(cut, m);
    if (!TakeResistanceReply(state, texts, rest.substr(0, rest.find(',')))) return ReplyEffect::Fault;
    state.WartetM = false;
    taken = true;
  }
  if (state.WartetR && cut.find("R;") != npos) {
    state.WartetR = false;
    taken = true;
  }
  if (state.WartetV && cut.find("V;") != npos) {
    state.WartetV = false;
    taken = true;
  }
  if (state.WartetP && cut.find('P') != npos) {
    state.WartetP = false;
    taken = true;
  }
  return taken ? ReplyEffect::Taken : ReplyEffect::Ignored;
}

std::string UngueltigeAntwort(std::string_view reply) {
  const bool cut = reply.size() > kShownReplyLength;
  std::string shown = kx::SichtbareZeichen(reply.substr(0, kShownReplyLength));
  if (cut) shown += "...";
  return "Ung\xFCltige Antwort des Messger\xE4ts: " + shown;
}

}  // namespace station::device
