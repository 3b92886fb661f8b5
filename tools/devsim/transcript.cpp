// JSON form of the transcript's events.
#include "tools/devsim/transcript.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace devsim {
namespace {

std::string Quoted(const std::string& bytes) {
  std::string out = "\"";
  for (unsigned char c : bytes) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7f) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\u%04x", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string Number(double v) {
  // JSON has no form for infinity or NaN.
  if (!std::isfinite(v)) return "null";
  char buf[32];
  // Gives the shortest digits that read back as the same double, whatever the locale. It writes no
  // terminating zero, hence the string is built up to end.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return ec == std::errc() ? std::string(buf, end) : "null";
}

const char* KindName(Event::Kind kind) {
  // No default case, so compilers can warn when a new kind is not handled here.
  switch (kind) {
    case Event::Kind::In: return "in";
    case Event::Kind::Ignored: return "ignored";
    case Event::Kind::Out: return "out";
    case Event::Kind::Mount: return "mount";
    case Event::Kind::Fire: return "fire";
    case Event::Kind::Fault: return "fault";
    case Event::Kind::Unplug: return "unplug";
    case Event::Kind::Replug: return "replug";
  }
  return "";
}

std::string SpecimenFields(const Specimen& s) {
  // Starts with a comma because it is always appended after the "event" field.
  return ",\"specimen\":" + std::to_string(s.number) + ",\"T\":" + Number(s.threshold) +
         ",\"R\":" + std::to_string(s.resistance) + ",\"open\":" + (s.open ? "true" : "false");
}

}  // namespace

std::string ToJson(const Event& e) {
  // Rounds to whole microseconds: 12.34567 becomes 12345.67, then 12346, and is written as 12.346.
  std::string out = "{\"ms\":" + Number(std::round(e.ms * 1000.0) / 1000.0) + ",\"event\":\"" + KindName(e.kind) + "\"";
  switch (e.kind) {
    case Event::Kind::In:
    case Event::Kind::Ignored: out += ",\"frame\":" + Quoted(e.text); break;
    case Event::Kind::Out: out += ",\"bytes\":" + Quoted(e.text); break;
    case Event::Kind::Fault:
      out += ",\"command\":" + Quoted(std::string(1, e.command)) + ",\"rule\":" + Quoted(e.text);
      break;
    case Event::Kind::Replug: out += ",\"slave\":" + Quoted(e.text); break;
    case Event::Kind::Mount:
      // Without a specimen the object is still valid and carries just the time and the kind.
      if (e.specimen) out += SpecimenFields(*e.specimen);
      break;
    case Event::Kind::Fire:
      if (e.firing) {
        const Firing& f = *e.firing;
        // "open" inside the specimen's fields is separate from "openAfter", which comes from the
        // firing itself.
        out += SpecimenFields(f.specimen) + ",\"S\":" + Number(f.stimulus) + ",\"fired\":" + (f.fired ? "true" : "false") +
               ",\"delay\":" + std::to_string(f.delay) + ",\"openAfter\":" + (f.openAfter ? "true" : "false");
      }
      break;
    case Event::Kind::Unplug: break;
  }
  return out + "}";
}

}  // namespace devsim
