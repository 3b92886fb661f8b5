// TStringList: a vector of (text, object) items. A sorted list keeps the
// invariant "items ordered by CompareStrings" and finds by binary search;
// every change to a sorted list goes through Add so the order holds.
#include "rtl/string_list.h"

#include <algorithm>
#include <utility>

#include "rtl/encoding.h"
#include "rtl/exceptions.h"
#include "rtl/strutils.h"

namespace rtl {

namespace {

// Runs a list whose behaviour turns on three settings: sorting, case and duplicates. Additions
// funnel into AddObject, which asks Find for the place in a sorted list and appends otherwise;
// SetText, SetCommaText, AddStrings and new name=value lines end there too, so duplicate handling
// also applies to loaded data. Find, Sort and the name lookup share CompareStrings, so a changed
// case rule needs a new sort. Choose the settings before loading: sorting later does not remove
// duplicates already present.
EStringListError SortedListError() { return EStringListError(msg::SSortedListError); }

// Characters that separate CommaText entries besides the comma: codes 0..32.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

// An empty text passes unquoted, since an empty place between commas reads back as an empty entry.
bool NeedsQuotes(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char c) { return IsBlank(c) || c == '"' || c == ','; });
}

std::string Quoted(std::string_view s) {
  std::string r = "\"";
  for (char c : s) {
    if (c == '"') r.push_back('"');
    r.push_back(c);
  }
  r.push_back('"');
  return r;
}

// Reads a quoted entry starting at text[i] == '"'; a doubled quote is one
// quote; an unterminated entry runs to the end. i ends after the closing quote.
std::string ReadQuoted(std::string_view text, std::size_t& i) {
  std::string r;
  ++i;
  while (i < text.size()) {
    if (text[i] == '"') {
      if (i + 1 < text.size() && text[i + 1] == '"') {
        r.push_back('"');
        i += 2;
        continue;
      }
      ++i;
      break;
    }
    r.push_back(text[i++]);
  }
  return r;
}

}  // namespace

void TStringList::CheckIndex(int index) const {
  // Tested while still signed: after the cast to size_t a negative index would become a huge one.
  if (index < 0 || index >= Count()) throw ListIndexError(index);
}

const std::string& TStringList::Strings(int index) const {
  CheckIndex(index);
  return items_[static_cast<std::size_t>(index)].text;
}

void TStringList::SetString(int index, std::string value) {
  // Refused even if the new text would keep its place; the order is not checked here.
  if (sorted_) throw SortedListError();
  CheckIndex(index);
  items_[static_cast<std::size_t>(index)].text = std::move(value);
}

TObject* TStringList::Objects(int index) const {
  CheckIndex(index);
  return items_[static_cast<std::size_t>(index)].object;
}

// Allowed on a sorted list, since the order depends on the text alone.
void TStringList::SetObject(int index, TObject* object) {
  CheckIndex(index);
  items_[static_cast<std::size_t>(index)].object = object;
}

int TStringList::Add(std::string s) { return AddObject(std::move(s), nullptr); }

int TStringList::AddObject(std::string s, TObject* object) {
  int index = Count();
  // Find replaces index with the match or insertion point; an unsorted list skips the call and
  // keeps Count(), which appends.
  if (sorted_ && Find(s, index)) {
    // The existing entry keeps its own object; the one passed in is dropped.
    if (duplicates_ == TDuplicates::dupIgnore) return index;
    if (duplicates_ == TDuplicates::dupError) throw EStringListError(msg::SDuplicateString);
  }
  // Under dupAccept a found text lands here as well, in front of its equals.
  items_.insert(items_.begin() + index, Item{std::move(s), object});
  return index;
}

void TStringList::Insert(int index, std::string s) { InsertObject(index, std::move(s), nullptr); }

void TStringList::InsertObject(int index, std::string s, TObject* object) {
  if (sorted_) throw SortedListError();
  // Unlike CheckIndex this admits Count(), which appends.
  if (index < 0 || index > Count()) throw ListIndexError(index);
  items_.insert(items_.begin() + index, Item{std::move(s), object});
}

void TStringList::Delete(int index) {
  CheckIndex(index);
  items_.erase(items_.begin() + index);
}

void TStringList::Clear() { items_.clear(); }

void TStringList::Exchange(int a, int b) {
  CheckIndex(a);
  CheckIndex(b);
  std::swap(items_[static_cast<std::size_t>(a)], items_[static_cast<std::size_t>(b)]);
}

void TStringList::Move(int from, int to) {
  CheckIndex(from);
  CheckIndex(to);
  // Comes before the sorted check, so moving an entry onto itself is accepted on a sorted list
  // too.
  if (from == to) return;
  if (sorted_) throw SortedListError();
  Item item = std::move(items_[static_cast<std::size_t>(from)]);
  items_.erase(items_.begin() + from);
  // The target index counts after the removal: moving 0 to 2 in a, b, c leaves b, c and then gives
  // b, c, a.
  items_.insert(items_.begin() + to, std::move(item));
}

void TStringList::AddStrings(const TStringList& other) {
  if (&other == this) {  // adding to itself: work on a copy
    // Inserting into the vector being iterated would invalidate the loop's iterators. The copy is
    // another object, so the nested call goes straight to the loop.
    const TStringList copy = other;
    AddStrings(copy);
    return;
  }
  for (const Item& item : other.items_) AddObject(item.text, item.object);
}

int TStringList::IndexOf(std::string_view s) const {
  if (sorted_) {
    int index = 0;
    return Find(s, index) ? index : -1;
  }
  for (int i = 0; i < Count(); ++i) {
    if (CompareStrings(items_[static_cast<std::size_t>(i)].text, s) == 0) return i;
  }
  return -1;
}

// Needs the list ordered by the current CompareStrings. A match also moves hi left, so under
// dupAccept the search goes on to the first equal entry: for b in a, b, b, c, mid 1 matches, mid 0
// is smaller, and lo ends at 1.
bool TStringList::Find(std::string_view s, int& index) const {
  bool found = false;
  int lo = 0;
  int hi = Count() - 1;
  while (lo <= hi) {
    const int mid = lo + (hi - lo) / 2;
    const int c = CompareStrings(items_[static_cast<std::size_t>(mid)].text, s);
    if (c < 0) {
      lo = mid + 1;
    } else {
      hi = mid - 1;
      if (c == 0) {
        found = true;
        // With hi now mid - 1, this ends the loop at once and leaves index on the match.
        if (duplicates_ != TDuplicates::dupAccept) lo = mid;
      }
    }
  }
  index = lo;
  return found;
}

void TStringList::Sort() {
  // Stable, so entries that compare equal, such as "a" and "A" when case is ignored, keep their
  // relative order.
  std::stable_sort(items_.begin(), items_.end(), [this](const Item& a, const Item& b) {
    return CompareStrings(a.text, b.text) < 0;
  });
}

void TStringList::SetSorted(bool value) {
  // Sorts before the flag is set, so binary search starts on an ordered list; switching off leaves
  // the entries where they are.
  if (value && !sorted_) Sort();
  sorted_ = value;
}

void TStringList::SetCaseSensitive(bool value) {
  if (value == caseSensitive_) return;
  caseSensitive_ = value;
  // The case rule changes the order: "B" precedes "a" by code but follows it when case is ignored.
  // The flag must be set first because the sort reads it.
  if (sorted_) Sort();
}

int TStringList::CompareStrings(std::string_view a, std::string_view b) const {
  return caseSensitive_ ? CompareStr(a, b) : CompareText(a, b);
}

std::string TStringList::Names(int index) const {
  const std::string& s = Strings(index);
  const std::size_t eq = s.find('=');
  return eq == std::string::npos ? std::string() : s.substr(0, eq);
}

// Splits at the first "=", so "a=b=c" has the name "a" and the value "b=c".
std::string TStringList::ValueFromIndex(int index) const {
  const std::string& s = Strings(index);
  const std::size_t eq = s.find('=');
  return eq == std::string::npos ? std::string() : s.substr(eq + 1);
}

// A missing name and a line such as "a=" both give an empty text; use IndexOfName to tell them
// apart.
std::string TStringList::Values(std::string_view name) const {
  const int index = IndexOfName(name);
  return index < 0 ? std::string() : ValueFromIndex(index);
}

void TStringList::SetValue(std::string_view name, std::string_view value) {
  const int index = IndexOfName(name);
  if (value.empty()) {
    if (index >= 0) Delete(index);
    return;
  }
  std::string line(name);
  line += '=';
  line += value;
  if (index < 0) {
    Add(std::move(line));
  } else if (sorted_) {  // the new line may belong elsewhere
    TObject* object = Objects(index);
    // The old line must go first: when case is ignored, "A=1" would otherwise count as a duplicate
    // of the "a=1" it replaces. The object is saved before that and carried over.
    Delete(index);
    AddObject(std::move(line), object);
  } else {
    items_[static_cast<std::size_t>(index)].text = std::move(line);
  }
}

// Linear even on a sorted list, because the order covers whole lines, not names. Lines without "="
// are passed over, and the first match wins.
int TStringList::IndexOfName(std::string_view name) const {
  for (int i = 0; i < Count(); ++i) {
    const std::string& s = items_[static_cast<std::size_t>(i)].text;
    const std::size_t eq = s.find('=');
    if (eq != std::string::npos && CompareStrings(std::string_view(s).substr(0, eq), name) == 0) {
      return i;
    }
  }
  return -1;
}

std::string TStringList::Text() const {
  std::string r;
  for (const Item& item : items_) {
    r += item.text;
    r += "\r\n";
  }
  return r;
}

void TStringList::SetText(std::string_view text) {
  Clear();
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = start;
    while (end < text.size() && text[end] != '\r' && text[end] != '\n') ++end;
    Add(std::string(text.substr(start, end - start)));
    // Steps over CR so that CR LF counts as one break. A break at the very end adds no empty line:
    // "a\r\n" gives one entry, "a\r\n\r\n" two.
    if (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n') ++end;
    start = end + 1;  // past the line break (or the end of the text)
  }
}

std::string TStringList::CommaText() const {
  // Without the quotes a list of one empty entry would look the same as an empty list.
  if (Count() == 1 && items_[0].text.empty()) return "\"\"";
  std::string r;
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (i > 0) r.push_back(',');
    const std::string& s = items_[i].text;
    r += NeedsQuotes(s) ? Quoted(s) : s;
  }
  return r;
}

void TStringList::SetCommaText(std::string_view text) {
  Clear();
  std::size_t i = 0;
  const auto skipBlanks = [&] {
    while (i < text.size() && IsBlank(text[i])) ++i;
  };
  skipBlanks();
  while (i < text.size()) {
    if (text[i] == '"') {
      Add(ReadQuoted(text, i));
    } else {
      const std::size_t start = i;
      while (i < text.size() && !IsBlank(text[i]) && text[i] != ',') ++i;
      // Empty when a comma stands here, so "a,,b" gives three entries. A quote inside an unquoted
      // entry is kept as an ordinary character.
      Add(std::string(text.substr(start, i - start)));
    }
    skipBlanks();
    if (i < text.size() && text[i] == ',') {
      ++i;
      // The loop is about to end, so the entry after the comma has to be added here.
      if (i == text.size()) Add(std::string());  // a final comma ends with an empty entry
      skipBlanks();
    }
  }
}

// The file is read before SetText clears the list, so an exception while reading leaves the
// entries as they were.
void TStringList::LoadFromFile(const std::filesystem::path& path) { SetText(readTextFile(path)); }

void TStringList::SaveToFile(const std::filesystem::path& path) const {
  writeTextFile(path, Text());
}

}  // namespace rtl
