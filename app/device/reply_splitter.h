// Cutting received bytes into reply lines. A line ends at CR LF or LF CR;
// when both kinds stand in the buffer, everything up to the later of the
// first CR LF and the first LF CR is one line (a device uses one kind
// throughout). After a line, the first character of its end and every CR
// and LF that follow are dropped; CR and LF at both ends of the line itself
// are removed too, so "M;1234" CR LF CR LF gives "M;1234".
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace station::device {

// The longest reply line kept while its end has not come.
inline constexpr std::size_t kMaxReplyLength = 4096;

// Takes the next complete line out of buffer (CR and LF at its ends
// removed); nullopt when none is complete. Then a rest longer than
// kMaxReplyLength plus the first character of a line end is dropped, so the
// buffer never grows without bound.
std::optional<std::string> TakeReplyLine(std::string& buffer);

}  // namespace station::device
