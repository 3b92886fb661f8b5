// Interpreting one reply line of the device (AntwortAuswerten without the
// timer). The line is cut at its first "#"; "Z;", "R;", "V;", "P" (the
// letter anywhere) and "M;" are looked for anywhere in it. A line is taken
// only as the answer to a command whose reply is awaited:
//  - a line holding "Z;" or "M;" while that reply is not awaited is a stray
//    reply and changes nothing, whatever else it holds (a doubled or stale
//    reply, one that came after its time-out);
//  - the text after "Z;" must be exactly "B", "E" + digit, or two fields
//    joined by ",", each a 32-bit integer or "F" + digit; the text after
//    "M;" up to its first "," must be a 32-bit integer, "F" + digit or
//    "E" + digit. Anything else, or a control character in the line, is a
//    protocol fault: no value of the line is stored.
// Error codes show their text with kx::Ui().error, notice codes with
// kx::Ui().info; a protocol fault shows nothing here (the link reports it).
#pragma once

#include <string>
#include <string_view>

#include "app/device/device_texts.h"
#include "app/device/link_state.h"

namespace station::device {

// What a line did to the link's fields.
enum class ReplyEffect {
  Taken,    // it answered an awaited command (its pending flag is cleared)
  Ignored,  // it answers nothing awaited: nothing changed
  Fault,    // a malformed reply to an awaited "Z" or "M": nothing changed
};

// Applies the line to state. Ignored while the program ends.
ReplyEffect InterpretReply(LinkState& state, const DeviceTexts& texts, std::string_view line);

// The value-carrying reply a line holds: 'Z' or 'M' when its text before
// the first "#" contains "Z;" or "M;" (Z first), 0 otherwise.
char ValueReplyKind(std::string_view line);

// "Ungültige Antwort des Messgeräts: " + the reply with its control
// characters made visible (kx::SichtbareZeichen); a reply longer than
// kShownReplyLength is cut there and ends in "...".
std::string UngueltigeAntwort(std::string_view reply);

// How much of a malformed reply the fault message quotes.
inline constexpr std::size_t kShownReplyLength = 200;

}  // namespace station::device
