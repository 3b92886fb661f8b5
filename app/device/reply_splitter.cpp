// The reply splitter: later-of-two line ends, CR and LF trimmed, bounded rest.
#include "app/device/reply_splitter.h"

#include <algorithm>
#include <string_view>

namespace station::device {

namespace {

constexpr std::string_view kLineEndChars = "\r\n";

std::string TrimLineEnds(std::string_view line) {
  const std::size_t first = line.find_first_not_of(kLineEndChars);
  if (first == std::string_view::npos) return {};
  const std::size_t last = line.find_last_not_of(kLineEndChars);
  return std::string(line.substr(first, last - first + 1));
}

}  // namespace

std::optional<std::string> TakeReplyLine(std::string& buffer) {
  const std::size_t crlf = buffer.find("\r\n");
  const std::size_t lfcr = buffer.find("\n\r");
  std::size_t end = std::string::npos;
  if (crlf == std::string::npos) {
    end = lfcr;
  } else if (lfcr == std::string::npos) {
    end = crlf;
  } else {
    end = std::max(crlf, lfcr);
  }
  if (end == std::string::npos) {
    // A whole reply may wait for the second character of its line end.
    if (buffer.size() > kMaxReplyLength + 1) buffer.clear();
    return std::nullopt;
  }
  std::string line = TrimLineEnds(std::string_view(buffer).substr(0, end));
  const std::size_t rest = buffer.find_first_not_of(kLineEndChars, end + 1);
  buffer.erase(0, rest == std::string::npos ? buffer.size() : rest);
  return line;
}

}  // namespace station::device
