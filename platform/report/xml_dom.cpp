// The expat-driven element tree, checked attribute reading and the
// canonical writer.
#include "report/xml_dom.h"

#include <expat.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <system_error>

#include "rtl/encoding.h"
#include "rtl/exceptions.h"

namespace report {
namespace {

// Deeper than any element of either file kind (root, page, item, series, point).
constexpr int kMaxDepth = 8;

// State shared by the expat callbacks, which get it as user data. The stack holds pointers into
// the tree under root, from the root down to the innermost open element. They stay valid because a
// Children vector only grows while its owner is on top of the stack, when its earlier children are
// closed and already popped.
struct DomBuilder {
  XML_Parser parser = nullptr;
  std::vector<XmlElement*> stack;
  XmlElement root;
  bool haveRoot = false;
  std::string error;  // set when a handler stops the parser

  // Keeps the first reason only, since expat may still deliver a few callbacks after a stop.
  // XML_FALSE makes the stop final, and XML_Parse then returns an error to ParseXml.
  void Stop(std::string reason) {
    if (error.empty()) error = std::move(reason);
    XML_StopParser(parser, XML_FALSE);
  }
};

void OnStart(void* data, const XML_Char* name, const XML_Char** attrs) {
  auto& b = *static_cast<DomBuilder*>(data);
  if (!b.error.empty()) return;
  // The stack size is the number of open ancestors, so eight levels pass and an element inside the
  // eighth is refused.
  if (static_cast<int>(b.stack.size()) >= kMaxDepth) return b.Stop("elements nested too deeply");
  XmlElement e;
  e.Name = rtl::utf8ToCp1252(name);
  e.Line = static_cast<int>(XML_GetCurrentLineNumber(b.parser));
  // Expat counts columns from 0 but lines from 1; the 1 added here makes both start at 1 in
  // messages.
  e.Column = static_cast<int>(XML_GetCurrentColumnNumber(b.parser)) + 1;
  for (int i = 0; attrs[i] != nullptr; i += 2) {
    e.Attributes.emplace_back(rtl::utf8ToCp1252(attrs[i]), rtl::utf8ToCp1252(attrs[i + 1]));
  }
  XmlElement* placed;
  if (b.stack.empty()) {
    b.root = std::move(e);
    b.haveRoot = true;
    placed = &b.root;
  } else {
    b.stack.back()->Children.push_back(std::move(e));
    // The address is taken after the push, because push_back may move the siblings to new storage.
    placed = &b.stack.back()->Children.back();
  }
  b.stack.push_back(placed);
}

void OnEnd(void* data, const XML_Char*) {
  auto& b = *static_cast<DomBuilder*>(data);
  if (!b.stack.empty()) b.stack.pop_back();
}

void OnText(void* data, const XML_Char* s, int len) {
  auto& b = *static_cast<DomBuilder*>(data);
  // Expat may split one text into several calls. Judging each character by itself makes the split
  // irrelevant.
  for (int i = 0; i < len; ++i) {
    const char c = s[i];
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return b.Stop("unexpected text");
  }
}

void OnDoctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
  static_cast<DomBuilder*>(data)->Stop("DOCTYPE not allowed");
}

std::string Place(const std::string& fileName, long line, long column) {
  return fileName + ":" + std::to_string(line) + ":" + std::to_string(column) + ": ";
}

}  // namespace

XmlElement ParseXml(std::string_view utf8, const std::string& fileName) {
  // Besides limiting memory, this bound keeps the cast of the size to int below lossless.
  if (utf8.size() > kMaxReportFileSize) throw rtl::Exception(Place(fileName, 1, 1) + "file larger than 16 MB");
  DomBuilder b;
  b.parser = XML_ParserCreate("UTF-8");
  if (b.parser == nullptr) throw rtl::Exception(Place(fileName, 1, 1) + "out of memory");
  // Frees the parser on every way out, including the throws below, which still read the position
  // from it first.
  struct Free {
    XML_Parser p;
    ~Free() { XML_ParserFree(p); }
  } freeParser{b.parser};
  XML_SetUserData(b.parser, &b);
  XML_SetElementHandler(b.parser, OnStart, OnEnd);
  XML_SetCharacterDataHandler(b.parser, OnText);
  XML_SetStartDoctypeDeclHandler(b.parser, OnDoctype);
  const auto status = XML_Parse(b.parser, utf8.data(), static_cast<int>(utf8.size()), XML_TRUE);
  if (status != XML_STATUS_OK || !b.error.empty()) {
    const long line = static_cast<long>(XML_GetCurrentLineNumber(b.parser));
    const long column = static_cast<long>(XML_GetCurrentColumnNumber(b.parser)) + 1;
    // After a Stop expat itself would only report that parsing was aborted, so the handler's own
    // reason takes precedence.
    std::string reason = b.error.empty() ? XML_ErrorString(XML_GetErrorCode(b.parser)) : b.error;
    throw rtl::Exception(Place(fileName, line, column) + reason);
  }
  if (!b.haveRoot) throw rtl::Exception(Place(fileName, 1, 1) + "no root element");
  // A member of a local is not moved implicitly on return; without std::move the whole tree would
  // be copied.
  return std::move(b.root);
}

XmlElement ReadXmlFile(const std::filesystem::path& path) {
  const std::string name = path.string();
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  // Refuses a large file before it is read. If the size can't be determined, the check in ParseXml
  // still applies; that one sees the UTF-8 text, which is longer when there are characters above
  // 0x7F.
  if (!ec && size > kMaxReportFileSize) throw rtl::Exception(Place(name, 1, 1) + "file larger than 16 MB");
  const std::string text = rtl::readTextFile(path);
  if (text.empty()) throw rtl::Exception(Place(name, 1, 1) + "empty file");
  return ParseXml(rtl::cp1252ToUtf8(text), name);
}

void XmlFail(const std::string& fileName, const XmlElement& e, const std::string& reason) {
  throw rtl::Exception(Place(fileName, e.Line, e.Column) + reason);
}

// Keeps references to the file name and the element, so both must outlive this object. used_ runs
// parallel to the element's attributes, one flag each.
XmlAttributes::XmlAttributes(const std::string& fileName, const XmlElement& e)
    : fileName_(fileName), e_(e), used_(e.Attributes.size(), false) {}

void XmlAttributes::Fail(const std::string& reason) const { XmlFail(fileName_, e_, reason); }

// Marks the attribute as read even if its value is refused later. The result points into the
// element and is null when the name is absent; names are compared case-sensitively.
const std::string* XmlAttributes::Find(std::string_view name) {
  for (std::size_t i = 0; i < e_.Attributes.size(); ++i) {
    if (e_.Attributes[i].first == name) {
      used_[i] = true;
      return &e_.Attributes[i].second;
    }
  }
  return nullptr;
}

std::string XmlAttributes::Text(std::string_view name, std::string_view def) {
  const std::string* v = Find(name);
  return v ? *v : std::string(def);
}

std::string XmlAttributes::RequiredText(std::string_view name) {
  const std::string* v = Find(name);
  if (v == nullptr) Fail("attribute '" + std::string(name) + "' missing");
  return *v;
}

// The default is returned without a range check, so it may lie outside [lo, hi] to signal an
// absent attribute.
double XmlAttributes::Number(std::string_view name, double def, double lo, double hi) {
  const std::string* v = Find(name);
  if (v == nullptr) return def;
  const std::string& s = *v;
  // Plain decimals only: optional "-", digits, optional fraction.
  std::size_t i = (!s.empty() && s[0] == '-') ? 1 : 0;
  const std::size_t digitsStart = i;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
  bool ok = i > digitsStart;
  if (ok && i < s.size() && s[i] == '.') {
    const std::size_t frac = ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    ok = i > frac;
  }
  double value = 0;
  if (ok && i == s.size()) {
    // The scan above is needed because from_chars alone would also take "1e3" or "inf". "-0.5"
    // passes it, while "5.", ".5" and "+1" fail. A value too large for a double is refused here
    // through r.ec.
    const auto r = std::from_chars(s.data(), s.data() + s.size(), value);
    ok = r.ec == std::errc() && r.ptr == s.data() + s.size() && std::isfinite(value);
  } else {
    ok = false;
  }
  if (!ok) Fail("attribute '" + std::string(name) + "': '" + s + "' is not a number");
  if (value < lo || value > hi) Fail("attribute '" + std::string(name) + "': " + s + " out of range");
  return value;
}

bool XmlAttributes::Bool(std::string_view name, bool def) {
  const std::string* v = Find(name);
  if (v == nullptr) return def;
  if (*v == "true") return true;
  if (*v == "false") return false;
  Fail("attribute '" + std::string(name) + "': '" + *v + "' is not true or false");
}

std::uint32_t XmlAttributes::Color(std::string_view name, std::uint32_t def) {
  const std::string* v = Find(name);
  if (v == nullptr) return def;
  // No "#RRGGBB" value can collide with this marker, as six hex digits reach 0xFFFFFF at most.
  // XmlWriter::ColorAttr writes the marker back as "none".
  if (*v == "none") return 0xFFFFFFFF;
  std::uint32_t c = 0;
  if (v->size() == 7 && (*v)[0] == '#') {
    const auto r = std::from_chars(v->data() + 1, v->data() + 7, c, 16);
    // The end check refuses texts such as "#12G456", where the conversion stops after "12".
    if (r.ec == std::errc() && r.ptr == v->data() + 7) return c;
  }
  Fail("attribute '" + std::string(name) + "': '" + *v + "' is not a colour");
}

// Call it after the last read. It reports the first unread attribute in file order.
void XmlAttributes::Finish() {
  for (std::size_t i = 0; i < used_.size(); ++i)
    if (!used_[i]) Fail("unknown attribute '" + e_.Attributes[i].first + "'");
}

XmlWriter::XmlWriter() : out_("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n") {}

// A start tag stays unfinished after Open so that Attr can append to it. The next Open ends it
// with ">", while a Close that comes first turns it into "/>".
void XmlWriter::EndStartTag() {
  if (startOpen_) {
    out_ += ">\n";
    startOpen_ = false;
  }
}

void XmlWriter::Open(std::string_view name) {
  EndStartTag();
  out_.append(stack_.size() * 2, ' ');
  out_ += '<';
  out_ += name;
  stack_.emplace_back(name);
  startOpen_ = true;
}

// Appends directly to the output, so it must follow Open before any further Open or Close.
// Escaping comes before the conversion to UTF-8, which leaves the ASCII references unchanged.
void XmlWriter::Attr(std::string_view name, std::string_view cp1252Text) {
  std::string esc;
  for (char c : cp1252Text) {
    switch (c) {
      case '&': esc += "&amp;"; break;
      case '<': esc += "&lt;"; break;
      case '>': esc += "&gt;"; break;
      case '"': esc += "&quot;"; break;
      case '\n': esc += "&#10;"; break;
      case '\r': esc += "&#13;"; break;
      case '\t': esc += "&#9;"; break;
      default:
        // Other control characters cannot appear in XML 1.0; they become blanks.
        esc += (static_cast<unsigned char>(c) < 0x20) ? ' ' : c;
    }
  }
  out_ += ' ';
  out_ += name;
  out_ += "=\"";
  out_ += rtl::cp1252ToUtf8(esc);
  out_ += '"';
}

void XmlWriter::Attr(std::string_view name, double value) {
  char buf[64];
  // The fixed format never uses an exponent, which XmlAttributes::Number would refuse: 1000 is
  // written as "1000", not "1e+03".
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  if (value == 0) r.ptr = buf + std::snprintf(buf, sizeof buf, "0");  // no "-0"
  Attr(name, std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)));
}

// The string_view is essential: a bare literal would convert to bool more readily than to
// string_view and call this overload again without end.
void XmlWriter::Attr(std::string_view name, bool value) { Attr(name, std::string_view(value ? "true" : "false")); }

void XmlWriter::ColorAttr(std::string_view name, std::uint32_t color) {
  if (color == 0xFFFFFFFF) return Attr(name, std::string_view("none"));
  char buf[16];
  std::snprintf(buf, sizeof buf, "#%06X", static_cast<unsigned>(color & 0xFFFFFF));
  Attr(name, std::string_view(buf));
}

// Needs exactly one call per Open; with nothing open, stack_ would be empty and back() invalid. An
// element that got children has its end tag on a line of its own, indented like its start tag.
void XmlWriter::Close() {
  if (startOpen_) {
    out_ += "/>\n";
    startOpen_ = false;
  } else {
    out_.append((stack_.size() - 1) * 2, ' ');
    out_ += "</" + stack_.back() + ">\n";
  }
  stack_.pop_back();
}

// Moves the buffer out, so take the document once, after the last Close.
std::string XmlWriter::Take() { return std::move(out_); }

}  // namespace report
