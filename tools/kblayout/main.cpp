// kblayout: a keyboard layout file as readable text and back.
//   kblayout dump FILE         one key per line, its 17 values tab-separated
//   kblayout build TEXT FILE   writes the layout of a text made by dump
// Strings are UTF-8 with "\\", "\t", "\n", "\r" escaped; booleans 0/1.
// Blank lines and lines starting with "#" in a text are skipped. Errors go
// to stderr as "error: <text>" with exit code 1; bad usage exits 2.
#include <cstdint>
#include <cstdio>
#include <exception>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "kxlib/keyboard/keyboard.h"
#include "rtl/encoding.h"
#include "rtl/exceptions.h"

namespace {

// Converts a key collection to tab-separated text and back, one direction per command. Dump loads
// a layout through the library and passes each string through Escape; Build cuts a text into
// lines, has ParseKey turn each into a key and writes the collected keys as one block. Because
// tabs and line breaks inside strings are escaped, both levels can be split on the raw characters.
// The field order in Dump, the indexes in ParseKey and this count describe one format and must
// change together. Parse errors travel as exceptions to main, which prints them and sets the exit
// code.
constexpr int kFields = 17;

std::string Escape(std::string_view cp1252) {
  std::string out;
  // Escaping runs on the converted bytes. Multi-byte UTF-8 characters consist only of bytes from
  // 0x80 up, so no part of one can match a case below.
  for (char c : rtl::cp1252ToUtf8(cp1252)) {
    switch (c) {
      // Doubling keeps a literal backslash followed by the letter n distinct from an escaped line
      // break when Unescape reads it back.
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

[[noreturn]] void Fail(int line, const std::string& what) {
  throw rtl::Exception("line " + std::to_string(line) + ": " + what);
}

// The field's text with escapes resolved (still the text file's encoding).
std::string Unescape(std::string_view field, int line) {
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] != '\\') {
      out += field[i];
      continue;
    }
    // Moves onto the character after the backslash; the loop's own increment then moves past it.
    if (++i == field.size()) Fail(line, "backslash at the end of a field");
    switch (field[i]) {
      case '\\': out += '\\'; break;
      case 't': out += '\t'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      default: Fail(line, std::string("unknown escape \\") + field[i]);
    }
  }
  return out;
}

std::int64_t Number(std::string_view field, std::int64_t low, std::int64_t high, int line) {
  std::size_t i = 0;
  const bool negative = !field.empty() && field[0] == '-';
  if (negative) i = 1;
  // Stops an empty field and a lone minus sign, which the digit loop would otherwise let through
  // as 0.
  if (i == field.size()) Fail(line, "number expected: '" + std::string(field) + "'");
  std::int64_t v = 0;
  for (; i < field.size(); ++i) {
    // The limit is tested before the next digit is taken, so v can reach at most
    // 10,000,000,000,009 and neither the multiplication nor the later negation can overflow.
    if (field[i] < '0' || field[i] > '9' || v > 1'000'000'000'000)
      Fail(line, "number expected: '" + std::string(field) + "'");
    v = v * 10 + (field[i] - '0');
  }
  if (negative) v = -v;
  if (v < low || v > high) Fail(line, "number out of range: '" + std::string(field) + "'");
  return v;
}

int Dump(const std::string& file) {
  kx::TKeyCollection keys;
  keys.LoadFromFile(rtl::utf8ToCp1252(file));  // the library takes Windows-1252 names
  for (const auto& k : keys) {
    std::string line = std::to_string(k->KeyType);
    for (const std::string& s : k->Caption) line += "\t" + Escape(s);
    for (const std::string& s : k->Value) line += "\t" + Escape(s);
    line += "\t" + std::to_string(k->Left) + "\t" + std::to_string(k->Top) + "\t" +
            std::to_string(k->Width) + "\t" + std::to_string(k->Height) + "\t" +
            (k->Visible ? "1" : "0") + "\t" + (k->Enabled ? "1" : "0") + "\t" +
            Escape(k->Font.Name) + "\t" + std::to_string(k->Font.Size) + "\t" +
            std::to_string(k->Font.Color) + "\t" + std::to_string(k->Font.Style);
    std::cout << line << '\n';
  }
  // Flushing before the test makes a failed final write show in the stream state, and so in the
  // exit code.
  std::cout.flush();
  return std::cout ? 0 : 1;
}

kx::TKey ParseKey(std::string_view text, int line) {
  std::vector<std::string_view> f;
  for (std::size_t start = 0;;) {
    const std::size_t tab = text.find('\t', start);
    // Adjacent tabs give an empty field, and a tab at the end of the line gives one more. A valid
    // line therefore has exactly 16 tabs.
    f.push_back(text.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
    if (tab == std::string_view::npos) break;
    start = tab + 1;
  }
  // Must come before the fixed indexes below, which reach up to f[16].
  if (f.size() != kFields)
    Fail(line, std::to_string(f.size()) + " fields instead of " + std::to_string(kFields));
  constexpr std::int64_t kMin = INT32_MIN, kMax = INT32_MAX;
  kx::TKey key;
  // Number checks the range before the cast, so 256 is refused instead of wrapping to 0.
  key.KeyType = static_cast<std::uint8_t>(Number(f[0], 0, 255, line));
  for (int i = 0; i < 3; ++i) key.Caption[i] = Unescape(f[1 + i], line);
  for (int i = 0; i < 3; ++i) key.Value[i] = Unescape(f[4 + i], line);
  key.Left = static_cast<std::int32_t>(Number(f[7], kMin, kMax, line));
  key.Top = static_cast<std::int32_t>(Number(f[8], kMin, kMax, line));
  key.Width = static_cast<std::uint8_t>(Number(f[9], 0, 255, line));
  key.Height = static_cast<std::uint8_t>(Number(f[10], 0, 255, line));
  key.Visible = Number(f[11], 0, 1, line) == 1;
  key.Enabled = Number(f[12], 0, 1, line) == 1;
  key.Font.Name = Unescape(f[13], line);
  key.Font.Size = static_cast<std::int32_t>(Number(f[14], kMin, kMax, line));
  key.Font.Color = static_cast<std::int32_t>(Number(f[15], kMin, kMax, line));
  key.Font.Style = static_cast<std::int32_t>(Number(f[16], kMin, kMax, line));
  return key;
}

int Build(const std::string& textFile, const std::string& file) {
  // Windows-1252 text: UTF-8 when valid, else the bytes as they stand.
  const std::string text = rtl::readTextFile(textFile);
  kx::TKeyCollection keys;
  int lineNo = 0;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + start, end - start);
    start = end + 1;
    // Skipped lines count too, so the number in an error matches the line in the text file.
    ++lineNo;
    // Done before the blank test, so an empty line ending in CR LF is skipped as well.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    keys.Add(ParseKey(line, lineNo));
  }
  // The output is opened only after every line has parsed; a faulty text leaves an existing layout
  // file untouched.
  const std::string bytes = keys.WriteItems();
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing writes out the buffer, so the check that follows also catches errors that appear only
  // then.
  out.close();
  if (!out) throw rtl::FCreateError(file);
  return 0;
}

int Usage() {
  std::cerr << "usage: kblayout dump FILE\n       kblayout build TEXT FILE\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  try {
    if (args.size() == 2 && args[0] == "dump") return Dump(args[1]);
    if (args.size() == 3 && args[0] == "build") return Build(args[1], args[2]);
    return Usage();
  } catch (const rtl::Exception& e) {
    std::cerr << "error: " << rtl::cp1252ToUtf8(e.Message()) << '\n';
  } catch (const std::exception& e) {
    std::cerr << "error: " << e.what() << '\n';
  }
  return 1;
}
