// TMemDataSet: rows in a vector behind the framework's hooks.
#include "dataset/mem_dataset.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "rtl/strutils.h"

namespace ds {

namespace {
// A stream writing straight into a BLOB value of a record buffer.
class ValueStream : public TStream {
 public:
  // Only a reference is kept, so the stream must be gone before the record buffer that owns the
  // value is freed or loaded with another row.
  explicit ValueStream(std::string& value) : value_(value) {}
  std::int64_t Read(void* buffer, std::int64_t count) override {
    TStringStream view(value_);
    // The temporary stream starts at position_ and limits the read to what is left; only the count
    // it reports moves position_ on.
    view.Seek(position_, soBeginning);
    std::int64_t n = view.Read(buffer, count);
    position_ += n;
    return n;
  }
  std::int64_t Write(const void* buffer, std::int64_t count) override {
    if (count <= 0) return 0;
    std::size_t end = static_cast<std::size_t>(position_) + static_cast<std::size_t>(count);
    // The value grows only when the write ends behind it: 3 bytes written at position 2 of a
    // 4-byte value give 5 bytes, while a write inside it keeps the length.
    if (end > value_.size()) value_.resize(end);
    std::memcpy(value_.data() + position_, buffer, static_cast<std::size_t>(count));
    position_ += count;
    return count;
  }
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override {
    std::int64_t base = origin == soBeginning ? 0 : origin == soCurrent ? position_ : Size();
    std::int64_t target = 0;
    // A sum that overflows is pulled to the end it was heading for. The clamp below then keeps the
    // position within 0 .. Size(), so a later write leaves no gap.
    if (__builtin_add_overflow(base, offset, &target)) target = offset < 0 ? 0 : Size();
    position_ = std::clamp<std::int64_t>(target, 0, Size());
    return position_;
  }
  std::int64_t Size() override { return static_cast<std::int64_t>(value_.size()); }
  void SetSize(std::int64_t size) override {
    value_.resize(static_cast<std::size_t>(std::max<std::int64_t>(size, 0)));
    position_ = std::min(position_, Size());
  }

 private:
  std::string& value_;
  std::int64_t position_ = 0;
};

bool IsTextType(TFieldType t) { return t == ftString || t == ftWideString || t == ftMemo || t == ftFmtMemo; }
}  // namespace

TMemDataSet::TMemDataSet(TComponent* owner) : TDataSet(owner) {}

TMemDataSet::~TMemDataSet() {
  try {
    // Closing must happen here, while InternalClose still resolves to this class; in the base
    // destructor the override is no longer reachable. Exceptions are swallowed because one leaving
    // a destructor ends the program.
    Close();
  } catch (...) {
  }
}

// --- layout and buffers -----------------------------------------------------

void TMemDataSet::InternalOpen() {
  FieldDefs().Updated = true;
  // Default fields have to exist before BindFields can tie them to their definitions.
  if (DefaultFields()) CreateFields();
  BindFields(true);
  std::size_t n = static_cast<std::size_t>(FieldDefs().Count());
  // A record starts with one null flag byte per definition, followed by the native values without
  // padding. An Integer and a Word give flags at 0 and 1, values at 2 and 6, and a data size of 8;
  // row id and bookmark flag follow at 8 and 12, 13 bytes in total. Values may be unaligned, so
  // they are copied with memcpy.
  std::uint64_t size = n;
  std::vector<int> offsets;
  std::vector<std::pair<TFieldType, int>> layout;
  for (std::size_t i = 0; i < n; ++i) {
    const TFieldDef& def = FieldDefs()[static_cast<int>(i)];
    layout.emplace_back(def.DataType, def.Size);
    offsets.push_back(static_cast<int>(std::min<std::uint64_t>(size, std::numeric_limits<int>::max())));
    size += static_cast<std::uint64_t>(NativeDataSize(def.DataType, def.Size));
    // Tested after each field, so the sum stays far enough below the 32-bit limit for the 5
    // trailing bytes to fit.
    if (size > std::numeric_limits<std::int32_t>::max() - 16u) DatabaseError("Datensatz zu gro\xDF", this);
  }
  // Rows stored under other definitions cannot be read under these.
  if (layout != layout_) rows_.clear();
  // InternalClose keeps rows_ and layout_, so reopening with the same types and sizes finds the
  // rows again. Names are not part of the comparison.
  layout_ = std::move(layout);
  offsets_ = std::move(offsets);
  dataSize_ = static_cast<std::uint32_t>(size);
  recordSize_ = dataSize_ + 5;  // + int32 row id + bookmark flag
  // A bookmark is the 32-bit row id rather than a position, so it stays right when other rows are
  // inserted or deleted.
  SetBookmarkSize(4);
  scratch_.assign(recordSize_, 0);
  // BLOB values live outside the record bytes, in blobs_ under the buffer's address. The entry is
  // therefore made after assign, which may move scratch_.
  blobs_[scratch_.data()] = std::vector<std::string>(n);
  // -1 stands before the first row and RowCount() behind the last.
  cursor_ = -1;
  cursorOpen_ = true;
}

void TMemDataSet::InternalClose() {
  BindFields(false);
  if (DefaultFields()) DestroyFields();
  // Erased while the buffer still has the address that serves as the key.
  blobs_.erase(scratch_.data());
  scratch_.clear();
  cursorOpen_ = false;
}

std::vector<std::uint8_t> TMemDataSet::AllocRecordBuffer() {
  std::vector<std::uint8_t> buffer(recordSize_, 0);
  // The entry is keyed by the address of the buffer's bytes. Moving the vector keeps that address,
  // but a copy would have no BLOB entry.
  blobs_[buffer.data()] = std::vector<std::string>(static_cast<std::size_t>(FieldDefs().Count()));
  return buffer;
}

void TMemDataSet::FreeRecordBuffer(std::vector<std::uint8_t>& buffer) {
  blobs_.erase(buffer.data());
  buffer.clear();
}

void TMemDataSet::InternalInitRecord(TRecordBuffer buffer) {
  // Zeroed flag bytes make the non-BLOB fields null; BLOB fields become null by emptying their
  // strings below.
  std::memset(buffer, 0, recordSize_);
  auto it = blobs_.find(buffer);
  if (it != blobs_.end()) std::fill(it->second.begin(), it->second.end(), std::string());
}

// Makes the buffer a full record of the row: data bytes, id, bookmark flag and BLOB values. The
// index must be valid, as it is not checked here.
void TMemDataSet::LoadRow(int index, TRecordBuffer buffer) {
  const Row& row = rows_[static_cast<std::size_t>(index)];
  std::memcpy(buffer, row.data.data(), dataSize_);
  std::memcpy(buffer + dataSize_, &row.id, 4);
  buffer[dataSize_ + 4] = static_cast<std::uint8_t>(bfCurrent);
  blobs_[buffer] = row.blobs;
}

void TMemDataSet::StoreRow(TRecordBuffer buffer, Row& row) {
  // Only the data bytes and BLOB values are taken. The row's id is left alone, so an edited row
  // keeps its bookmarks.
  row.data.assign(buffer, buffer + dataSize_);
  row.blobs = blobs_[buffer];
}

std::int32_t TMemDataSet::BufferId(TRecordBuffer buffer) const {
  std::int32_t id = 0;
  std::memcpy(&id, buffer + dataSize_, 4);
  return id;
}

int TMemDataSet::IndexOfId(std::int32_t id) const {
  // Rows can be inserted anywhere, so ids are not sorted by position and a linear search is
  // needed.
  for (std::size_t i = 0; i < rows_.size(); ++i)
    if (rows_[i].id == id) return static_cast<int>(i);
  return -1;
}

// --- fetching ---------------------------------------------------------------

template <class Fn>
auto TMemDataSet::WithRow(int index, Fn fn) {
  // Runs fn with the row as the active record, without moving cursor_ or touching the caller's
  // buffers. There is one scratch buffer, so fn must not start another WithRow.
  LoadRow(index, scratch_.data());
  // Calculated fields are filled before fn runs, so filters and searches can read them too.
  GetCalcFields(scratch_.data());
  TDataSetState old = SetTempState(dsFilter, scratch_.data());
  try {
    auto result = fn();
    RestoreState(old);
    return result;
  } catch (...) {
    // The previous state must also come back when fn raises, or the dataset would stay in
    // dsFilter.
    RestoreState(old);
    throw;
  }
}

bool TMemDataSet::Accept(int index) {
  if (!Filtered() || !OnFilterRecord) return true;
  return WithRow(index, [&] {
    // A handler that does not touch the argument accepts the row.
    bool accept = true;
    OnFilterRecord(*this, accept);
    return accept;
  });
}

TGetResult TMemDataSet::GetRecord(TRecordBuffer buffer, TGetMode mode, bool) {
  int n = RowCount();
  // Deleting can leave cursor_ at or behind the end, so it is brought into -1 .. n first.
  int i = std::clamp(cursor_, -1, n);
  switch (mode) {
    case gmNext:
      // With 3 rows, -1 leads to row 0 and row 2 leads to 3, which is grEOF; a cursor already at
      // the end stays there. gmPrior mirrors this down to -1.
      i = i < n ? i + 1 : n;
      while (i < n && !Accept(i)) ++i;
      if (i >= n) {
        cursor_ = n;
        return grEOF;
      }
      break;
    case gmPrior:
      i = i > -1 ? i - 1 : -1;
      while (i >= 0 && !Accept(i)) --i;
      if (i < 0) {
        cursor_ = -1;
        return grBOF;
      }
      break;
    case gmCurrent:
      // The cursor does not move to a neighbour: a current row that the filter rejects gives
      // grError.
      if (i < 0 || i >= n || !Accept(i)) return grError;
      break;
  }
  // Set after the search, so a filter handler that raises leaves the cursor where it was.
  cursor_ = i;
  LoadRow(i, buffer);
  return grOK;
}

// --- bookmarks --------------------------------------------------------------

void TMemDataSet::InternalSetToRecord(TRecordBuffer buffer) { InternalGotoBookmark(buffer + dataSize_); }

void TMemDataSet::GetBookmarkData(TRecordBuffer buffer, std::uint8_t* data) {
  std::memcpy(data, buffer + dataSize_, 4);
}

void TMemDataSet::SetBookmarkData(TRecordBuffer buffer, const std::uint8_t* data) {
  std::memcpy(buffer + dataSize_, data, 4);
}

TBookmarkFlag TMemDataSet::GetBookmarkFlag(TRecordBuffer buffer) {
  std::uint8_t flag = buffer[dataSize_ + 4];
  // A byte above bfInserted is read as bfCurrent.
  return flag <= bfInserted ? static_cast<TBookmarkFlag>(flag) : bfCurrent;
}

void TMemDataSet::SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) {
  buffer[dataSize_ + 4] = static_cast<std::uint8_t>(flag);
}

void TMemDataSet::InternalGotoBookmark(const std::uint8_t* data) {
  std::int32_t id = 0;
  std::memcpy(&id, data, 4);
  int index = IndexOfId(id);
  // Raised before cursor_ changes, so a stale bookmark does not lose the position.
  if (index < 0) DatabaseError(msg::SRecordNotFound, this);
  cursor_ = index;
}

int TMemDataSet::CompareBookmarks(const TBookmark& a, const TBookmark& b) {
  if (a.empty() || b.empty()) return TDataSet::CompareBookmarks(a, b);
  // Order follows the rows' present positions, not their ids: with ids stored as 1, 3, 2, the
  // bookmark of 3 comes before that of 2. A bookmark of another size or of a deleted row counts as
  // -1, ahead of the existing rows.
  auto position = [&](const TBookmark& bm) {
    if (bm.size() != 4) return -1;
    std::int32_t id = 0;
    std::memcpy(&id, bm.data(), 4);
    return IndexOfId(id);
  };
  int pa = position(a), pb = position(b);
  return pa < pb ? -1 : (pa > pb ? 1 : 0);
}

bool TMemDataSet::BookmarkValid(const TBookmark& bookmark) {
  if (bookmark.size() != 4 || !Active()) return false;
  std::int32_t id = 0;
  std::memcpy(&id, bookmark.data(), 4);
  return IndexOfId(id) >= 0;
}

// --- field data ---------------------------------------------------------------

bool TMemDataSet::GetFieldData(TField& field, void* buffer) {
  // Fields of other kinds have no place in the stored record; the base class keeps their values.
  if (field.FieldKind != fkData) return GetCalcFieldData(field, buffer);
  TRecordBuffer record = ActiveRecordBuffer();
  int index = field.FieldNo() - 1;
  if (record == nullptr || index < 0 || index >= static_cast<int>(offsets_.size())) return false;
  if (field.IsBlob()) {
    auto it = blobs_.find(record);
    // A BLOB is null exactly when its string is empty. Nothing is copied to buffer; the content is
    // read through CreateBlobStream.
    return it != blobs_.end() && !it->second[static_cast<std::size_t>(index)].empty();
  }
  if (record[index] == 0) return false;
  if (buffer != nullptr) {
    // The length comes from the definition, because the offsets were computed from the definitions
    // in InternalOpen.
    const TFieldDef& def = FieldDefs()[index];
    std::memcpy(buffer, record + offsets_[static_cast<std::size_t>(index)],
                static_cast<std::size_t>(NativeDataSize(def.DataType, def.Size)));
  }
  return true;
}

void TMemDataSet::SetFieldData(TField& field, const void* buffer) {
  if (field.FieldKind != fkData) {
    SetCalcFieldData(field, buffer);
    return;
  }
  TRecordBuffer record = ActiveRecordBuffer();
  int index = field.FieldNo() - 1;
  if (record == nullptr) DatabaseError(msg::SNotEditing, this);
  if (index < 0 || index >= static_cast<int>(offsets_.size())) DatabaseErrorFmt(msg::SFieldNotFound, {field.DisplayName()}, this);
  const TFieldDef& def = FieldDefs()[index];
  // This is 0 for BLOB kinds, whose content is written through CreateBlobStream instead.
  auto size = static_cast<std::size_t>(NativeDataSize(def.DataType, def.Size));
  std::uint8_t* target = record + offsets_[static_cast<std::size_t>(index)];
  if (buffer == nullptr) {
    record[index] = 0;
    std::memset(target, 0, size);
  } else {
    record[index] = 1;
    std::memcpy(target, buffer, size);
  }
  // Sent after the bytes are stored, so whoever reacts to the event reads the new value.
  DataEvent(deFieldChange, &field);
}

std::unique_ptr<TStream> TMemDataSet::CreateBlobStream(TField& field, TBlobStreamMode mode) {
  TRecordBuffer record = ActiveRecordBuffer();
  int index = field.FieldNo() - 1;
  // With no active record or no matching BLOB slot, the caller gets an empty stream of its own
  // instead of an error.
  auto it = record != nullptr ? blobs_.find(record) : blobs_.end();
  if (it == blobs_.end() || index < 0 || index >= static_cast<int>(it->second.size()))
    return std::make_unique<TStringStream>();
  std::string& value = it->second[static_cast<std::size_t>(index)];
  if (mode == bmRead) return std::make_unique<TStringStream>(value);
  if (State() != dsEdit && State() != dsInsert) DatabaseError(msg::SNotEditing, this);
  // Writes reach the record buffer at once, but the stored row changes only when StoreRow runs at
  // posting.
  return std::make_unique<ValueStream>(value);
}

// --- editing ------------------------------------------------------------------

void TMemDataSet::InsertRowAt(TRecordBuffer buffer, int position) {
  if (nextId_ == std::numeric_limits<std::int32_t>::max()) DatabaseError("Zu viele Datens\xE4" "tze", this);
  Row row;
  // Ids only count upward, so the bookmark of a deleted row does not come to mean a later one.
  row.id = nextId_++;
  StoreRow(buffer, row);
  position = std::clamp(position, 0, RowCount());
  rows_.insert(rows_.begin() + position, std::move(row));
  cursor_ = position;
}

void TMemDataSet::InternalPost() {
  TDataSet::InternalPost();
  TRecordBuffer buffer = ActiveBuffer();
  if (State() == dsEdit) {
    // The row is looked up by the id in the buffer, since cursor_ follows the fetching and may
    // stand on a different row than the active record.
    int index = IndexOfId(BufferId(buffer));
    if (index < 0) DatabaseError(msg::SRecordNotFound, this);
    StoreRow(buffer, rows_[static_cast<std::size_t>(index)]);
    cursor_ = index;
    return;
  }
  int position = RowCount();
  switch (GetBookmarkFlag(buffer)) {
    case bfBOF: position = 0; break;
    case bfInserted: {
      // For an inserted record the buffer carries the id of the row it goes in front of. With ids
      // 1, 2, 3 and 2 in the buffer, the position is 1 and the new row pushes 2 and 3 down. If
      // that row is gone, the record is appended.
      int index = IndexOfId(BufferId(buffer));
      position = index < 0 ? RowCount() : index;
      break;
    }
    default: break;
  }
  InsertRowAt(buffer, position);
}

void TMemDataSet::InternalAddRecord(TRecordBuffer buffer, bool append) {
  // This path does not pass through InternalPost, so required fields are checked here.
  CheckRequiredFields();
  InsertRowAt(buffer, append ? RowCount() : std::clamp(cursor_, 0, RowCount()));
}

void TMemDataSet::InternalDelete() {
  int index = IndexOfId(BufferId(ActiveBuffer()));
  if (index < 0) DatabaseError(msg::SRecordNotFound, this);
  rows_.erase(rows_.begin() + index);
  // The cursor now names the row that followed the deleted one, or equals RowCount() if the last
  // row was deleted.
  cursor_ = index;
}

// --- counting and searching -----------------------------------------------------

void TMemDataSet::SetFiltered(bool value) {
  if (!Active()) {
    TDataSet::SetFiltered(value);
    return;
  }
  CheckBrowseMode();
  // Compared after CheckBrowseMode, so a pending edit is dealt with even when the value stays the
  // same.
  if (Filtered() == value) return;
  TDataSet::SetFiltered(value);
  // The records fetched so far were chosen under the old setting, so fetching starts over from the
  // first row.
  First();
}

int TMemDataSet::GetRecordCount() {
  if (!Filtered()) return RowCount();
  int count = 0;
  for (int i = 0; i < RowCount(); ++i)
    if (Accept(i)) ++count;
  return count;
}

int TMemDataSet::GetRecNo() {
  if ((State() != dsBrowse && State() != dsEdit) || IsEmpty()) return -1;
  TRecordBuffer buffer = ActiveBuffer();
  // A record not yet stored as a row has no number.
  if (GetBookmarkFlag(buffer) != bfCurrent) return -1;
  int index = IndexOfId(BufferId(buffer));
  if (index < 0) return -1;
  if (!Filtered()) return index + 1;
  // Under a filter the number counts accepted rows up to and including this one: if rows 0, 2 and
  // 4 pass, row 2 has number 2.
  int no = 0;
  for (int i = 0; i <= index; ++i)
    if (Accept(i)) ++no;
  return no;
}

void TMemDataSet::SetRecNo(int value) {
  CheckBrowseMode();
  if (value < 1) return;
  // Counts as GetRecNo does, so a number read there leads back to the same row while filter and
  // rows are unchanged. A number beyond the last accepted row moves nothing.
  int no = 0;
  for (int i = 0; i < RowCount(); ++i) {
    if (!Accept(i)) continue;
    if (++no == value) {
      ScrollTo([&] { cursor_ = i; });
      return;
    }
  }
}

bool TMemDataSet::RowMatches(int index, const std::vector<TField*>& fields,
                             const std::vector<rtl::Variant>& values, TLocateOptions options) {
  // Each key field has to match. Running inside WithRow lets the TField accessors read the
  // candidate row instead of the current one.
  return WithRow(index, [&] {
    for (std::size_t k = 0; k < fields.size(); ++k) {
      const TField& f = *fields[k];
      const rtl::Variant& v = values[k];
      // A null key matches only a null field, and a null field matches no other key.
      if (v.IsNull() || v.IsEmpty()) {
        if (!f.IsNull()) return false;
        continue;
      }
      if (f.IsNull()) return false;
      try {
        if (IsTextType(f.DataType())) {
          std::string have = f.AsString();
          std::string want = v.AsString();
          // For a partial key the field's text is cut to the length of the key: "Miller" sought
          // with "Mill" becomes "Mill" and matches. A shorter text is left alone and differs.
          if (options.Contains(loPartialKey) && have.size() > want.size()) have.resize(want.size());
          if (options.Contains(loCaseInsensitive) ? !rtl::SameText(have, want) : have != want) return false;
        } else if (f.DataType() == ftBoolean) {
          if (f.AsBoolean() != v.AsBoolean()) return false;
        } else if (f.DataType() == ftLargeint) {
          // Compared as 64-bit integers, because a double cannot tell 2^53 from 2^53 + 1. The
          // remaining kinds are compared as doubles.
          if (f.AsLargeInt() != v.AsInt64()) return false;
        } else if (f.AsFloat() != v.AsDouble()) {
          return false;
        }
      } catch (const rtl::Exception&) {
        // A key that cannot be converted to the field's kind counts as no match, so the search
        // goes on without an error.
        return false;
      }
    }
    return true;
  });
}

int TMemDataSet::FindMatch(std::string_view keyFields, const std::vector<rtl::Variant>& keyValues,
                           TLocateOptions options) {
  std::vector<TField*> fields = GetFieldList(keyFields);
  // Each key field needs its own value; an uneven or empty list finds nothing.
  if (fields.empty() || fields.size() != keyValues.size()) return -1;
  for (int i = 0; i < RowCount(); ++i)
    if (Accept(i) && RowMatches(i, fields, keyValues, options)) return i;
  return -1;
}

bool TMemDataSet::Locate(std::string_view keyFields, const std::vector<rtl::Variant>& keyValues,
                         TLocateOptions options) {
  CheckBrowseMode();
  int index = FindMatch(keyFields, keyValues, options);
  // Returns before ScrollTo, so a failed search keeps the current record.
  if (index < 0) return false;
  ScrollTo([&] { cursor_ = index; });
  return true;
}

rtl::Variant TMemDataSet::Lookup(std::string_view keyFields, const std::vector<rtl::Variant>& keyValues,
                                 std::string_view resultFields) {
  CheckActive();
  std::vector<TField*> results = GetFieldList(resultFields);
  int index = FindMatch(keyFields, keyValues, {});
  if (index < 0 || results.empty()) return rtl::Variant::Null();
  // The result is read from the scratch record, so cursor and current record stay where they are.
  return WithRow(index, [&] { return results.front()->AsVariant(); });
}

bool TMemDataSet::FindRecord(bool restart, bool goForward) {
  CheckBrowseMode();
  // Fetching may have left cursor_ away from the active record; it is set back first because the
  // search starts relative to it.
  UpdateCursorPos();
  int n = RowCount();
  // With 5 rows and the cursor on 2, forward starts at 3 and backward at 1; a restart begins at 0
  // or 4.
  int start = restart ? (goForward ? 0 : n - 1) : (goForward ? cursor_ + 1 : cursor_ - 1);
  int found = -1;
  for (int i = start; i >= 0 && i < n; i += goForward ? 1 : -1) {
    bool accept = true;
    // The handler is called directly because Accept passes every row while Filtered() is false,
    // and this search has to apply the condition then too.
    if (OnFilterRecord) accept = WithRow(i, [&] {
        bool a = true;
        OnFilterRecord(*this, a);
        return a;
      });
    if (accept) {
      found = i;
      break;
    }
  }
  // Set for both outcomes and before scrolling, so code run by the scroll already sees the new
  // result.
  SetFound(found >= 0);
  if (found >= 0) ScrollTo([&] { cursor_ = found; });
  return found >= 0;
}

}  // namespace ds
