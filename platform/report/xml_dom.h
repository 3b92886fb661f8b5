// A small element tree read by expat, for the report's two file kinds, and
// the checked reading of its attributes. Every failure raises
// rtl::Exception "<file>:<line>:<column>: <reason>". The parser is fixed to
// UTF-8 whatever the file declares; a DOCTYPE (and with it every entity
// declaration), character data other than blanks, and nesting deeper than
// the file kinds use are refused. Texts arrive as Windows-1252.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace report {

// One element: its name, attributes in file order, children and place.
struct XmlElement {
  std::string Name;
  std::vector<std::pair<std::string, std::string>> Attributes;
  std::vector<XmlElement> Children;
  int Line = 0;
  int Column = 0;
};

// The largest file the loaders accept.
constexpr std::uintmax_t kMaxReportFileSize = 16u * 1024u * 1024u;

// Parses UTF-8 XML into its root element.
XmlElement ParseXml(std::string_view utf8, const std::string& fileName);
// Reads a text file (readTextFile) and parses it; over kMaxReportFileSize is refused.
XmlElement ReadXmlFile(const std::filesystem::path& path);
// Raises "<file>:<line>:<column>: <reason>" at element e.
[[noreturn]] void XmlFail(const std::string& fileName, const XmlElement& e, const std::string& reason);

// Reads the attributes of one element; each may be read once, and Finish
// refuses any attribute that was not read.
class XmlAttributes {
 public:
  XmlAttributes(const std::string& fileName, const XmlElement& e);
  // The text of name; def when absent.
  std::string Text(std::string_view name, std::string_view def = {});
  // A required text.
  std::string RequiredText(std::string_view name);
  // A finite decimal number within [lo, hi]; def when absent.
  double Number(std::string_view name, double def, double lo, double hi);
  // "true" or "false".
  bool Bool(std::string_view name, bool def);
  // "#RRGGBB" or "none".
  std::uint32_t Color(std::string_view name, std::uint32_t def);
  // Refuses attributes not read.
  void Finish();
  // Raises at this element.
  [[noreturn]] void Fail(const std::string& reason) const;

 private:
  const std::string* Find(std::string_view name);
  const std::string& fileName_;
  const XmlElement& e_;
  std::vector<bool> used_;
};

// Writes canonical XML: two-blank indents, attributes in the order written,
// numbers in their shortest exact form, texts escaped (line breaks and tabs
// as character references so they survive attribute normalisation).
class XmlWriter {
 public:
  XmlWriter();
  // Opens an element; its attributes follow.
  void Open(std::string_view name);
  void Attr(std::string_view name, std::string_view cp1252Text);
  void Attr(std::string_view name, double value);
  void Attr(std::string_view name, bool value);
  void ColorAttr(std::string_view name, std::uint32_t color);
  // Closes the open element or the innermost element with children.
  void Close();
  // The UTF-8 document.
  std::string Take();

 private:
  void EndStartTag();
  std::string out_;
  std::vector<std::string> stack_;
  bool startOpen_ = false;
};

}  // namespace report
