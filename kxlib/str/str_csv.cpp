// Field cutting and comma lists. Fields are found by one walk over the line,
// so a huge field number costs no more than the line's length; nothing here
// raises except Str2float behind GetCSVFloatField. Quotes never protect a
// separator in CSV lines; only the quoted comma list of the settings file
// keeps commas inside its quotes.
#include "kxlib/str/str_csv.h"

#include <algorithm>
#include <cstdint>

#include "kxlib/base/kx_state.h"
#include "kxlib/str/str_numbers.h"
#include "kxlib/str/str_search.h"
#include "rtl/str_to_num.h"
#include "rtl/strutils.h"

namespace kx {

namespace {

constexpr std::string_view kLineBreak = "\r\n";

char CsvSeparator() { return State().Str.CsvSeparator; }

std::int64_t CountChar(std::string_view text, char c) {
  return static_cast<std::int64_t>(std::count(text.begin(), text.end(), c));
}

// Counts of huge texts are clamped to the int range.
int ClampToInt(std::int64_t v) { return v > INT32_MAX ? INT32_MAX : static_cast<int>(v); }

}  // namespace

std::string GetCSVField(std::string_view line, int n) {
  if (n < 1 || line.empty()) return {};
  const char sep = CsvSeparator();
  std::string_view rest = line;
  for (int field = 1;; ++field) {
    const std::size_t p = rest.find(sep);
    if (field == n) return std::string(rest.substr(0, p));
    if (p == std::string_view::npos) return {};
    rest.remove_prefix(p + 1);
  }
}

int GetCSVIntField(std::string_view line, int n) { return ZahlAus(GetCSVField(line, n)); }

double GetCSVFloatField(std::string_view line, int n) { return Str2float(GetCSVField(line, n)); }

std::string CSVsub(std::string_view line, int n) {
  std::string field = substring(CsvSeparator(), n, line);
  if (!field.empty() && field.front() == '"') field.erase(0, 1);
  if (!field.empty() && field.back() == '"') field.pop_back();
  return field;
}

int Parametercount(std::string_view line) {
  return ClampToInt(CountChar(line, CsvSeparator()));
}

std::string substring(char separator, int n, std::string_view text) {
  std::string result;
  if (n < 1) return result;
  int field = 1;
  for (char c : text) {
    if (c == separator) {
      if (++field > n) break;
    } else if (field == n) {
      result += c;
    }
  }
  return result;
}

int substringcount(char separator, std::string_view text) {
  if (text.empty()) return 0;
  const std::int64_t count = 1 + CountChar(text, separator) - (text.back() == separator ? 1 : 0);
  return ClampToInt(count);
}

std::string Ksub(std::string_view text, int n) { return substring(',', n, text); }

int KsubInt(std::string_view text, int n) {
  std::int32_t value = 0;
  return rtl::TryStrToInt(Ksub(text, n), value) ? value : 0;
}

std::string nextstring(std::string& text) {
  const std::size_t p = text.find(',');
  std::string head;
  if (p == std::string::npos) {
    head.swap(text);
  } else {
    head = text.substr(0, p);
    text.erase(0, p + 1);
  }
  return head;
}

// Bare list (a,b,c): quotes stay, every comma ends an entry. Quoted list
// ("a","b"): quotes toggle a state in which commas belong to the entry.
// An entry-ending comma after which nothing follows adds no empty line.
std::string KommaStr2List(std::string_view text) {
  std::string t = rtl::Trim(text);
  if (t.empty()) return {};
  const bool quoted = t.front() == '"';
  if (!quoted) t = ErsetzeAlle(t, "\",\"", ",");
  std::string result;
  bool inQuotes = false;
  bool pendingBreak = false;  // an entry ended; its line break waits for more text
  for (char c : t) {
    if (quoted && c == '"') {
      inQuotes = !inQuotes;
      continue;
    }
    if (pendingBreak) {
      result += kLineBreak;
      pendingBreak = false;
    }
    if (c == ',' && !inQuotes) {
      pendingBreak = true;
    } else {
      result += c;
    }
  }
  return result;
}

std::string List2KommaStr(std::string_view lines) {
  std::string result;
  std::size_t i = 0;
  while (i < lines.size()) {
    std::size_t end = i;
    while (end < lines.size() && lines[end] != '\r' && lines[end] != '\n') ++end;
    if (i != 0) result += ',';
    result += '"';
    result.append(lines.substr(i, end - i));
    result += '"';
    // One line break: CR LF, a lone CR or a lone LF.
    if (end < lines.size() && lines[end] == '\r') {
      ++end;
      if (end < lines.size() && lines[end] == '\n') ++end;
    } else if (end < lines.size()) {
      ++end;
    }
    i = end;
  }
  return result;
}

std::string lbSelectedText(const ListBoxView& listBox, std::string_view separator) {
  const int count = listBox.Count();
  if (!listBox.MultiSelect()) {
    const int index = listBox.ItemIndex();
    return index >= 0 && index < count ? listBox.Item(index) : std::string();
  }
  std::string result;
  bool first = true;
  for (int i = 0; i < count; ++i) {
    if (!listBox.Selected(i)) continue;
    if (!first) result.append(separator);
    result += listBox.Item(i);
    first = false;
  }
  return result;
}

}  // namespace kx
