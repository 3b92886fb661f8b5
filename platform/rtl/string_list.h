// TStringList: the platform's list of texts with optional object references,
// name=value access, sorting with binary search and line-based text I/O.
// Objects are non-owning. Comparisons ignore ASCII case unless CaseSensitive.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "rtl/variant.h"

namespace rtl {

enum class TDuplicates { dupIgnore, dupAccept, dupError };

class TStringList {
 public:
  int Count() const { return static_cast<int>(items_.size()); }
  const std::string& Strings(int index) const;  // EListError out of range
  void SetString(int index, std::string value);  // EStringListError on a sorted list
  const std::string& operator[](int index) const { return Strings(index); }
  TObject* Objects(int index) const;
  void SetObject(int index, TObject* object);

  // Index of the new entry; sorted lists insert in order and apply Duplicates
  // (dupIgnore: the existing index, dupError: EStringListError).
  int Add(std::string s);
  int AddObject(std::string s, TObject* object);
  void Insert(int index, std::string s);  // EStringListError on a sorted list
  void InsertObject(int index, std::string s, TObject* object);
  void Delete(int index);
  void Clear();
  void Exchange(int a, int b);
  void Move(int from, int to);  // EStringListError on a sorted list
  void AddStrings(const TStringList& other);

  int IndexOf(std::string_view s) const;  // -1 when absent
  // Binary search of a sorted list: true when found; index is the match or
  // the insertion point. With dupAccept the first of equal entries.
  bool Find(std::string_view s, int& index) const;
  void Sort();

  bool Sorted() const { return sorted_; }
  void SetSorted(bool value);
  TDuplicates Duplicates() const { return duplicates_; }
  void SetDuplicates(TDuplicates value) { duplicates_ = value; }
  bool CaseSensitive() const { return caseSensitive_; }
  void SetCaseSensitive(bool value);

  // Name=value lines (separator "=").
  std::string Names(int index) const;           // "" for a line without "="
  std::string ValueFromIndex(int index) const;
  std::string Values(std::string_view name) const;
  // Replaces the line of name (a sorted list re-adds it in order) or adds
  // one; an empty value deletes the line.
  void SetValue(std::string_view name, std::string_view value);
  int IndexOfName(std::string_view name) const;

  // Lines joined with CR LF (a final CR LF too); setting splits at CR LF, LF or CR.
  std::string Text() const;
  void SetText(std::string_view text);
  // Comma-separated; entries with codes 0..32, commas or quotes are written
  // in double quotes (inner quotes doubled), a single empty entry as "".
  // Reading splits at commas and at blanks outside quotes.
  std::string CommaText() const;
  void SetCommaText(std::string_view text);

  void LoadFromFile(const std::filesystem::path& path);  // readTextFile
  void SaveToFile(const std::filesystem::path& path) const;  // writeTextFile

  // Comparison used for sorting and searching (honours CaseSensitive).
  int CompareStrings(std::string_view a, std::string_view b) const;

 private:
  struct Item {
    std::string text;
    TObject* object = nullptr;
  };
  void CheckIndex(int index) const;
  std::vector<Item> items_;
  bool sorted_ = false;
  bool caseSensitive_ = false;
  TDuplicates duplicates_ = TDuplicates::dupIgnore;
};

}  // namespace rtl
