// TDataSet: the call sequences of opening, navigation and editing, the
// event and link notifications, and the calculated-fields storage.
#include "dataset/dataset.h"

#include <algorithm>
#include <cstring>

#include "dataset/data_link.h"
#include "rtl/strutils.h"

namespace ds {

// Holds the current record in buffers_[0] and reads the next candidate into buffers_[1], swapping
// the two only on success, so a failed fetch keeps the record shown. A typical call settles a
// pending edit with CheckBrowseMode, runs the matching Internal step on the cursor, refetches with
// Resync and informs the data sources through DataEvent. currentRecord_ tells whether the cursor
// stands on the buffered record, and state_ decides which buffer field access uses. Calculated
// values live in calcAreas_, which must be swapped together with the buffers.
TDataSet::TDataSet(TComponent* owner)
    : TComponent(owner), fields_(this), fieldDefs_(this), indexDefs_(this) {}

TDataSet::~TDataSet() {
  // The subclass has closed the cursor; only the links and fields remain.
  std::vector<TDataSource*> sources;
  // Swapped out because the sources react at once: each drops its pointer, turns inactive and
  // informs its links.
  sources.swap(dataSources_);
  for (TDataSource* s : sources) s->DataSetDestroyed();
  // Owned fields are freed first; the loop then only detaches the fields still listed, without
  // freeing them.
  ownedFields_.clear();
  for (TField* f : fields_) f->DetachFromDataSet();
  fields_.Clear();
}

// --- opening and closing --------------------------------------------------

void TDataSet::SetActive(bool value) {
  if (value == Active()) return;
  if (value) {
    DoEvent(BeforeOpen);
    state_ = dsOpening;
    // Taken before the cursor opens, while fields_ holds just the fields that were set up
    // beforehand.
    defaultFields_ = fields_.Count() == 0;
    try {
      OpenCursor(false);
      for (auto& b : buffers_) b = AllocRecordBuffer();
      for (auto& c : calcAreas_) c.assign(static_cast<std::size_t>(calcFieldsSize_), 0);
      ClearBuffers();
      GetNextRecord();
      // Set after the fetch, because ClearBuffers leaves both flags false. An empty result opens
      // with both flags true, any other with only bof_.
      bof_ = true;
      eof_ = recordCount_ == 0;
    } catch (...) {
      // The sources were never told of the opening, so the state goes back without an event. An
      // error from CloseCursor is swallowed so that the caller gets the one that made the opening
      // fail.
      state_ = dsInactive;
      try {
        CloseCursor();
      } catch (...) {
      }
      FreeBuffers();
      throw;
    }
    // dsOpening is never announced; the sources first hear of the opening from SetState(dsBrowse),
    // when the first record is already buffered.
    state_ = dsInactive;
    SetState(dsBrowse);
    DoEvent(AfterOpen);
    if (!IsEmpty()) DoAfterScroll();
  } else {
    DoEvent(BeforeClose);
    // The links are told before the cursor closes, while the buffers still exist.
    SetState(dsInactive);
    try {
      CloseCursor();
    } catch (...) {
      FreeBuffers();
      throw;
    }
    FreeBuffers();
    DoEvent(AfterClose);
  }
}

void TDataSet::OpenCursor(bool) { InternalOpen(); }

void TDataSet::CloseCursor() { InternalClose(); }

void TDataSet::InternalHandleException() {
  // Meant to be called from a catch block: without a handler the current exception goes on to the
  // caller.
  std::exception_ptr e = std::current_exception();
  if (ExceptionHandler) {
    ExceptionHandler(e);
    return;
  }
  if (e) std::rethrow_exception(e);
}

void TDataSet::FreeBuffers() {
  for (auto& b : buffers_)
    if (!b.empty()) FreeRecordBuffer(b);
  for (auto& b : buffers_) b.clear();
  for (auto& c : calcAreas_) c.clear();
  recordCount_ = 0;
  currentRecord_ = -1;
  bof_ = eof_ = true;
}

void TDataSet::ClearBuffers() {
  // Forgets the buffered record but keeps the memory. Unlike FreeBuffers it sets both end flags to
  // false, so callers set them again once the fetch has shown where the cursor stands.
  recordCount_ = 0;
  currentRecord_ = -1;
  bof_ = eof_ = false;
}

std::vector<std::uint8_t> TDataSet::AllocRecordBuffer() {
  // At least one byte, even for a record size of 0, because FreeBuffers and CalcAreaFor take an
  // empty vector as not allocated.
  return std::vector<std::uint8_t>(std::max<std::uint32_t>(GetRecordSize(), 1), 0);
}

// --- state ----------------------------------------------------------------

void TDataSet::SetState(TDataSetState value) {
  if (state_ == value) return;
  state_ = value;
  // Every change of state starts unmodified, so an edit counts as modified only through what
  // happens after it began.
  modified_ = false;
  DataEvent(deUpdateState);
}

// Redirects field access to buffer without telling anyone: the state changes directly and the
// raised disableCount_ holds back events. Each call needs a RestoreState with the returned state,
// on the exception path as well.
TDataSetState TDataSet::SetTempState(TDataSetState value, TRecordBuffer buffer) {
  TDataSetState old = state_;
  state_ = value;
  tempBuffer_ = buffer;
  ++disableCount_;
  return old;
}

void TDataSet::RestoreState(TDataSetState value) {
  state_ = value;
  tempBuffer_ = nullptr;
  if (disableCount_ > 0) --disableCount_;
}

void TDataSet::CheckActive() const {
  if (!Active()) DatabaseError(msg::SDataSetClosed, this);
}

void TDataSet::CheckInactive() const {
  if (Active()) DatabaseError(msg::SDataSetOpen, this);
}

void TDataSet::CheckCanModify() {
  if (!GetCanModify()) DatabaseError(msg::SDataSetReadOnly, this);
}

void TDataSet::CheckBrowseMode() {
  CheckActive();
  DataEvent(deCheckBrowseMode);
  switch (state_) {
    case dsEdit:
    case dsInsert:
      // Links write their pending values first, since that may be what sets modified_. An edit or
      // insert without any change is then cancelled instead of posted.
      UpdateRecord();
      if (modified_)
        Post();
      else
        Cancel();
      break;
    case dsSetKey:
      Post();
      break;
    default:
      break;
  }
}

void TDataSet::UpdateRecord() {
  if (state_ != dsEdit && state_ != dsInsert && state_ != dsSetKey)
    DatabaseError(msg::SNotEditing, this);
  DataEvent(deUpdateRecord);
}

TRecordBuffer TDataSet::ActiveRecordBuffer() {
  switch (state_) {
    case dsBrowse:
      // When browsing an empty dataset there is no record, so field access gets nullptr. In dsEdit
      // and dsInsert the buffer is valid without looking at the count.
      return recordCount_ > 0 ? ActiveBuffer() : nullptr;
    case dsEdit:
    case dsInsert:
      return ActiveBuffer();
    case dsCalcFields:
    case dsFilter:
    case dsNewValue:
    case dsOldValue:
    case dsCurValue:
      return tempBuffer_;
    default:
      return nullptr;
  }
}

// --- fetching ---------------------------------------------------------------

void TDataSet::SetCurrentRecord() {
  // 0 means the cursor already stands on the buffered record; -1 means it may be elsewhere and
  // must be moved before a relative fetch or an edit.
  if (currentRecord_ == 0) return;
  TRecordBuffer buffer = ActiveBuffer();
  switch (GetBookmarkFlag(buffer)) {
    // An inserted record carries the bookmark of the record it was placed before, so the cursor
    // can return there.
    case bfCurrent:
    case bfInserted:
      InternalSetToRecord(buffer);
      break;
    case bfBOF:
      InternalFirst();
      break;
    case bfEOF:
      InternalLast();
      break;
  }
  currentRecord_ = 0;
}

void TDataSet::UpdateCursorPos() {
  if (recordCount_ > 0) SetCurrentRecord();
}

bool TDataSet::FetchInto(TGetMode mode, bool doCheck) {
  // Reads into the spare buffer, so on failure the current record, its calculated values and the
  // count stay as they were.
  if (GetRecord(buffers_[1].data(), mode, doCheck) != grOK) return false;
  std::swap(buffers_[0], buffers_[1]);
  std::swap(calcAreas_[0], calcAreas_[1]);
  recordCount_ = 1;
  currentRecord_ = 0;
  GetCalcFields(ActiveBuffer());
  return true;
}

bool TDataSet::GetNextRecord() {
  if (recordCount_ > 0) SetCurrentRecord();
  if (FetchInto(gmNext, true)) return true;
  // The failed read may have moved the cursor off the buffered record, so the next relative fetch
  // has to reposition it first.
  CursorPosChanged();
  return false;
}

bool TDataSet::GetPriorRecord() {
  if (recordCount_ > 0) SetCurrentRecord();
  if (FetchInto(gmPrior, true)) return true;
  CursorPosChanged();
  return false;
}

void TDataSet::Resync(TResyncModes mode) {
  // With rmExact the record under the cursor must be readable, otherwise an error is raised.
  // Without it the neighbours are tried: after the last record was deleted, gmPrior can still show
  // the one before it. When all three fail the dataset counts as empty, with both end flags true.
  if (mode.Contains(rmExact)) {
    CursorPosChanged();
    if (!FetchInto(gmCurrent, true)) DatabaseError(msg::SRecordNotFound, this);
  } else if (!FetchInto(gmCurrent, false) && !FetchInto(gmNext, false) &&
             !FetchInto(gmPrior, false)) {
    ClearBuffers();
    bof_ = eof_ = true;
    DataEvent(deDataSetChange);
    return;
  }
  bof_ = eof_ = false;
  DataEvent(deDataSetChange);
}

// --- navigation -------------------------------------------------------------

void TDataSet::First() {
  CheckBrowseMode();
  DoBeforeScroll();
  ClearBuffers();
  InternalFirst();
  // The buffers were cleared, so this reads on from where InternalFirst put the cursor instead of
  // returning to the old record.
  GetNextRecord();
  bof_ = true;
  eof_ = recordCount_ == 0;
  DataEvent(deDataSetChange);
  DoAfterScroll();
}

void TDataSet::Last() {
  CheckBrowseMode();
  DoBeforeScroll();
  ClearBuffers();
  InternalLast();
  GetPriorRecord();
  // Moving to the end sets eof_ although a record is shown; bof_ joins it only when there is none.
  eof_ = true;
  bof_ = recordCount_ == 0;
  DataEvent(deDataSetChange);
  DoAfterScroll();
}

int TDataSet::MoveBy(int distance) {
  CheckBrowseMode();
  int moved = 0;
  // Example with 3 records, standing on the first: MoveBy(5) moves twice, returns 2 and sets eof_,
  // with the third record still shown. A further MoveBy(1) returns 0 and raises no scroll events.
  // Backward moves return negative counts.
  if ((distance > 0 && !eof_) || (distance < 0 && !bof_)) {
    bof_ = eof_ = false;
    DoBeforeScroll();
    if (distance > 0) {
      while (moved < distance) {
        if (!GetNextRecord()) {
          eof_ = true;
          break;
        }
        ++moved;
      }
    } else {
      while (moved > distance) {
        if (!GetPriorRecord()) {
          bof_ = true;
          break;
        }
        --moved;
      }
    }
    // Nothing moved means no deDataSetScroll, but DoAfterScroll still follows, because
    // DoBeforeScroll has already run.
    if (moved != 0)
      DataEvent(deDataSetScroll, nullptr, moved);
    DoAfterScroll();
  }
  return moved;
}

void TDataSet::ScrollTo(const std::function<void()>& position) {
  CheckBrowseMode();
  DoBeforeScroll();
  position();
  // position has only moved the cursor; the exact refetch loads that record or raises an error
  // instead of settling for a neighbour.
  Resync({rmExact, rmCenter});
  DoAfterScroll();
}

void TDataSet::Refresh() {
  CheckBrowseMode();
  DoEvent(BeforeRefresh);
  // Puts the cursor on the shown record first, so that the refresh starts from it and Resync can
  // find it again or take a neighbour.
  UpdateCursorPos();
  InternalRefresh();
  Resync({});
  DoEvent(AfterRefresh);
}

int TDataSet::RecordCount() {
  CheckActive();
  return GetRecordCount();
}

int TDataSet::RecNo() {
  CheckActive();
  return GetRecNo();
}

void TDataSet::RecNo(int value) {
  CheckActive();
  SetRecNo(value);
}

// --- editing ----------------------------------------------------------------

void TDataSet::CheckOperation(const std::function<void()>& operation,
                              const TDataSetErrorEvent& errorEvent) {
  for (;;) {
    try {
      // Repeated in each round, because a failed attempt may have left the cursor elsewhere.
      UpdateCursorPos();
      operation();
      return;
    } catch (const EAbort&) {
      throw;
    } catch (const rtl::Exception& e) {
      if (!errorEvent) throw;
      // A handler that leaves action alone gets the original error rethrown. daAbort replaces it
      // with EAbort, and any other action tries the operation again. EAbort itself never reaches
      // the handler.
      TDataAction action = daFail;
      errorEvent(*this, e, action);
      if (action == daFail) throw;
      if (action == daAbort) throw EAbort();
    }
  }
}

void TDataSet::Edit() {
  if (state_ == dsEdit || state_ == dsInsert) return;
  CheckActive();
  // There is nothing to edit in an empty dataset, so a new record is begun instead.
  if (recordCount_ == 0) {
    Insert();
    return;
  }
  CheckBrowseMode();
  CheckCanModify();
  DoEvent(BeforeEdit);
  CheckOperation([this] { InternalEdit(); }, OnEditError);
  GetCalcFields(ActiveBuffer());
  // Reached only when InternalEdit succeeded; after an error the dataset is still browsing.
  SetState(dsEdit);
  DataEvent(deRecordChange);
  DoEvent(AfterEdit);
}

void TDataSet::PrepareInsertBuffer(bool append) {
  // Builds the new record in the spare buffer, because the bookmark of the current one is still
  // needed below.
  TRecordBuffer buffer = buffers_[1].data();
  InternalInitRecord(buffer);
  if (append) {
    // The flag tells SetCurrentRecord where the cursor belongs for this record: at the end, at the
    // start of an empty dataset, or on the record whose bookmark is copied here.
    SetBookmarkFlag(buffer, bfEOF);
  } else if (recordCount_ == 0) {
    SetBookmarkFlag(buffer, bfBOF);
  } else {
    std::vector<std::uint8_t> data(static_cast<std::size_t>(std::max(bookmarkSize_, 0)));
    GetBookmarkData(ActiveBuffer(), data.data());
    SetBookmarkData(buffer, data.data());
    SetBookmarkFlag(buffer, bfInserted);
  }
  std::swap(buffers_[0], buffers_[1]);
  std::swap(calcAreas_[0], calcAreas_[1]);
  // The swapped-in area still holds the values of an earlier record.
  std::fill(calcAreas_[0].begin(), calcAreas_[0].end(), std::uint8_t{0});
  recordCount_ = 1;
  // The cursor is not on the new record, so the next UpdateCursorPos has to move it by flag and
  // bookmark.
  currentRecord_ = -1;
  bof_ = eof_ = false;
}

void TDataSet::Insert() { BeginInsert(false); }

void TDataSet::Append() { BeginInsert(true); }

// Insert before the current record, or append at the end.
void TDataSet::BeginInsert(bool atEnd) {
  CheckBrowseMode();
  CheckCanModify();
  DoEvent(BeforeInsert);
  DoBeforeScroll();
  PrepareInsertBuffer(atEnd);
  InternalInsert();
  SetState(dsInsert);
  try {
    DoOnNewRecord();
  } catch (...) {
    // Runs while the insert buffer still has its flag and bookmark. They lead the cursor back to
    // the insert position, from which Resync shows an existing record again.
    UpdateCursorPos();
    SetState(dsBrowse);
    Resync({});
    throw;
  }
  // Defaults filled in by DoOnNewRecord do not count as changes, so CheckBrowseMode cancels a new
  // record that nobody touched.
  modified_ = false;
  DataEvent(deDataSetChange);
  DoEvent(AfterInsert);
  DoAfterScroll();
}

void TDataSet::AddRecord(const std::vector<rtl::Variant>& values, bool append) {
  CheckBrowseMode();
  CheckCanModify();
  DoEvent(BeforeInsert);
  DoBeforeScroll();
  PrepareInsertBuffer(append);
  SetState(dsInsert);
  try {
    // Values are matched to fields by position. With 2 values and 5 fields the last 3 keep their
    // initial content; surplus values are ignored.
    std::size_t n = std::min(values.size(), static_cast<std::size_t>(fields_.Count()));
    for (std::size_t i = 0; i < n; ++i) {
      TField& f = fields_[static_cast<int>(i)];
      if (values[i].IsEmpty() || values[i].IsNull())
        f.Clear();
      else
        f.SetAsVariant(values[i]);
    }
    UpdateCursorPos();
    // Writes the record in one step, without DoOnNewRecord and without the post events.
    InternalAddRecord(ActiveBuffer(), append);
  } catch (...) {
    UpdateCursorPos();
    SetState(dsBrowse);
    Resync({});
    throw;
  }
  SetState(dsBrowse);
  Resync({});
  DoEvent(AfterInsert);
  DoAfterScroll();
}

void TDataSet::InternalPost() { CheckRequiredFields(); }

void TDataSet::CheckRequiredFields() {
  // Only writable data fields are checked, since a read-only or calculated field could not be
  // filled in by the user.
  for (TField* f : fields_)
    if (f->Required && !f->ReadOnly && f->FieldKind == fkData && f->IsNull())
      DatabaseErrorFmt(msg::SFieldRequired, {f->DisplayName()});
}

void TDataSet::Post() {
  UpdateRecord();
  // UpdateRecord raises an error when nothing is being edited, so only dsSetKey leaves here; this
  // base has nothing to store for it.
  if (state_ != dsEdit && state_ != dsInsert) return;
  DataEvent(deCheckBrowseMode);
  DoEvent(BeforePost);
  CheckOperation([this] { InternalPost(); }, OnPostError);
  // An error in InternalPost leaves before this line, so the dataset stays in edit or insert mode
  // with its values intact.
  SetState(dsBrowse);
  Resync({});
  DoEvent(AfterPost);
}

void TDataSet::Cancel() {
  if (state_ != dsEdit && state_ != dsInsert) return;
  DataEvent(deCheckBrowseMode);
  DoEvent(BeforeCancel);
  // The cursor has to be on the edited record, or on the insert position, before InternalCancel
  // runs.
  UpdateCursorPos();
  InternalCancel();
  for (TField* f : fields_)
    if (f->IsBlob()) CloseBlob(*f);
  SetState(dsBrowse);
  Resync({});
  DoEvent(AfterCancel);
}

void TDataSet::Delete() {
  CheckActive();
  // A record being inserted is not stored yet, so deleting it means dropping the insert.
  if (state_ == dsInsert) {
    Cancel();
    return;
  }
  if (recordCount_ == 0) DatabaseError(msg::SDataSetEmpty, this);
  CheckCanModify();
  DataEvent(deCheckBrowseMode);
  DoEvent(BeforeDelete);
  DoBeforeScroll();
  CheckOperation([this] { InternalDelete(); }, OnDeleteError);
  SetState(dsBrowse);
  // The deleted record cannot be fetched any more, so this shows a neighbour or marks the dataset
  // empty.
  Resync({});
  DoEvent(AfterDelete);
  DoAfterScroll();
}

// --- bookmarks --------------------------------------------------------------

TBookmark TDataSet::GetBookmark() {
  CheckActive();
  if (recordCount_ == 0 || (state_ != dsBrowse && state_ != dsEdit)) return {};
  // A record that is not stored yet has no position of its own. Callers get an empty bookmark,
  // which GotoBookmark ignores.
  if (GetBookmarkFlag(ActiveBuffer()) != bfCurrent) return {};
  TBookmark bookmark(static_cast<std::size_t>(std::max(bookmarkSize_, 0)));
  GetBookmarkData(ActiveBuffer(), bookmark.data());
  return bookmark;
}

void TDataSet::GotoBookmark(const TBookmark& bookmark) {
  if (bookmark.empty()) return;
  CheckBrowseMode();
  // A bookmark of another length cannot belong to this dataset, and InternalGotoBookmark gets only
  // a bare pointer without a size.
  if (bookmark.size() != static_cast<std::size_t>(bookmarkSize_)) DatabaseError(msg::SRecordNotFound, this);
  DoBeforeScroll();
  InternalGotoBookmark(bookmark.data());
  Resync({rmExact, rmCenter});
  DoAfterScroll();
}

int TDataSet::CompareBookmarks(const TBookmark& a, const TBookmark& b) {
  // A bookmark sorts before none.
  if (a.empty() || b.empty()) return a.empty() == b.empty() ? 0 : (a.empty() ? 1 : -1);
  return a < b ? -1 : (b < a ? 1 : 0);
}

// Here no bookmark is valid, and Locate, Lookup and FindRecord below find nothing; a dataset that
// supports them overrides these answers.
bool TDataSet::BookmarkValid(const TBookmark&) { return false; }

// --- searching --------------------------------------------------------------

bool TDataSet::Locate(std::string_view, const std::vector<rtl::Variant>&, TLocateOptions) {
  return false;
}

rtl::Variant TDataSet::Lookup(std::string_view, const std::vector<rtl::Variant>&, std::string_view) {
  return rtl::Variant::Null();
}

bool TDataSet::FindRecord(bool, bool) {
  SetFound(false);
  return false;
}

void TDataSet::SetFiltered(bool value) { filtered_ = value; }

std::vector<TField*> TDataSet::GetFieldList(std::string_view fieldNames) {
  std::vector<TField*> list;
  for (const std::string& name : SplitFieldNames(fieldNames)) list.push_back(&FieldByName(name));
  return list;
}

int TDataSet::PSExecuteStatement(std::string_view, const TParams&, std::unique_ptr<TDataSet>*) {
  return 0;
}

void TDataSet::PSExecute() { DatabaseError(msg::SProviderExecuteNotSupported, this); }

std::string TDataSet::PSGetKeyFields() {
  std::string names;
  for (int i = 0; i < Fields().Count(); ++i) {
    const TField& field = Fields()[i];
    // Two key fields ID and POS give "ID;POS", in field order; without key fields the result is
    // empty.
    if (!field.ProviderFlags.Contains(pfInKey)) continue;
    if (!names.empty()) names += ';';
    names += field.FieldName();
  }
  return names;
}

std::unique_ptr<TStream> TDataSet::CreateBlobStream(TField&, TBlobStreamMode) { return nullptr; }

// --- fields -----------------------------------------------------------------

void TDataSet::InitFieldDefs() {
  // An open dataset keeps its definitions, because its fields are bound to them.
  if (Active()) return;
  fieldDefs_.Clear();
  InternalInitFieldDefs();
  fieldDefs_.Updated = true;
}

void TDataSet::AddOwnedField(std::unique_ptr<TField> field) {
  field->SetDataSet(this);
  ownedFields_.push_back(std::move(field));
}

void TDataSet::CreateFields() {
  for (int i = 0; i < fieldDefs_.Count(); ++i) {
    const TFieldDef& def = fieldDefs_[i];
    // A field that already exists under this name is kept, so calling this again adds only what is
    // absent.
    if (fields_.FindField(def.Name) != nullptr) continue;
    auto field = std::make_unique<TField>(nullptr, def.DataType, def.Size);
    field->SetFieldName(def.Name);
    field->Required = def.Required;
    AddOwnedField(std::move(field));
  }
}

void TDataSet::DestroyFields() { ownedFields_.clear(); }

namespace {
// Groups types that may stand in for each other when a field is bound: an ftInteger field accepts
// an ftAutoInc column, while ftInteger against ftFloat is a mismatch. Types not listed match only
// themselves.
int BaseTypeClass(TFieldType t) {
  switch (t) {
    case ftAutoInc:
    case ftInteger: return ftInteger;
    case ftDate:
    case ftTime:
    case ftDateTime: return ftDateTime;
    case ftFloat:
    case ftCurrency:
    case ftBCD: return ftFloat;
    case ftBlob:
    case ftMemo:
    case ftGraphic:
    case ftFmtMemo: return ftBlob;
    default: return t;
  }
}
}  // namespace

void TDataSet::BindFields(bool binding) {
  // Recomputed in each run; unbinding leaves it at 0, which also switches GetCalcFields off.
  calcFieldsSize_ = 0;
  for (TField* f : fields_) {
    if (!binding) {
      if (f->FieldKind == fkData) f->SetFieldNo(0);
      continue;
    }
    if (f->FieldKind == fkData) {
      const TFieldDef* def = fieldDefs_.FindDef(f->FieldName());
      if (def == nullptr) DatabaseErrorFmt(msg::SFieldNotFound, {f->DisplayName()}, this);
      if (BaseTypeClass(f->DataType()) != BaseTypeClass(def->DataType))
        DatabaseErrorFmt(msg::SFieldTypeMismatch,
                         {f->DisplayName(), FieldTypeName(f->DataType()), FieldTypeName(def->DataType)},
                         this);
      // Takes over the column's exact type and size, which may differ from the field's own within
      // the same group.
      f->BindToDef(def->DataType, def->Size, def->FieldNo);
    } else {
      f->SetFieldNo(-1);
      f->SetOffset(calcFieldsSize_);
      // One flag byte precedes each value. Calculated fields of 4 and 8 bytes get offsets 0 and 5,
      // and the area needs 14 bytes.
      calcFieldsSize_ += f->DataSize() + 1;
    }
  }
}

// --- calculated fields ------------------------------------------------------

std::vector<std::uint8_t>* TDataSet::CalcAreaFor(TRecordBuffer buffer) {
  if (buffer == nullptr) return nullptr;
  // Compares addresses, so it works only because buffers and areas are always swapped as pairs.
  for (std::size_t i = 0; i < buffers_.size(); ++i)
    if (!buffers_[i].empty() && buffers_[i].data() == buffer) return &calcAreas_[i];
  // A buffer from elsewhere, as a temporary state may supply, shares this area, whose content
  // lasts only until the next such buffer.
  calcAreas_[2].resize(static_cast<std::size_t>(calcFieldsSize_));
  return &calcAreas_[2];
}

void TDataSet::ClearCalcFields(TRecordBuffer buffer) {
  if (auto* area = CalcAreaFor(buffer)) std::fill(area->begin(), area->end(), std::uint8_t{0});
}

void TDataSet::GetCalcFields(TRecordBuffer buffer) {
  if (calcFieldsSize_ <= 0 || buffer == nullptr) return;
  // The handler runs in dsCalcFields, where SetCalcFieldData accepts writes and sends no events.
  // State and modified_ are put back on both paths, so calculating never marks the record as
  // changed.
  TDataSetState old = SetTempState(dsCalcFields, buffer);
  bool modified = modified_;
  try {
    ClearCalcFields(buffer);
    DoEvent(OnCalcFields);
  } catch (...) {
    RestoreState(old);
    modified_ = modified;
    throw;
  }
  RestoreState(old);
  modified_ = modified;
}

bool TDataSet::GetCalcFieldData(const TField& field, void* buffer) {
  auto* area = CalcAreaFor(ActiveRecordBuffer());
  std::size_t offset = static_cast<std::size_t>(field.Offset());
  std::size_t size = static_cast<std::size_t>(field.DataSize());
  // A flag byte of 0 means null. Field data starts one byte after the offset: with offset 5 and
  // size 8 it fills bytes 6 to 13.
  if (area == nullptr || offset + 1 + size > area->size() || (*area)[offset] == 0) return false;
  if (buffer != nullptr) std::memcpy(buffer, area->data() + offset + 1, size);
  return true;
}

void TDataSet::SetCalcFieldData(TField& field, const void* buffer) {
  if (state_ != dsCalcFields && state_ != dsEdit && state_ != dsInsert)
    DatabaseError(msg::SNotEditing, this);
  auto* area = CalcAreaFor(ActiveRecordBuffer());
  std::size_t offset = static_cast<std::size_t>(field.Offset());
  std::size_t size = static_cast<std::size_t>(field.DataSize());
  if (area == nullptr || offset + 1 + size > area->size()) return;
  (*area)[offset] = buffer != nullptr ? 1 : 0;
  if (buffer != nullptr)
    std::memcpy(area->data() + offset + 1, buffer, size);
  else
    std::memset(area->data() + offset + 1, 0, size);
  // No event while calculating, since a whole set of values is being filled in.
  if (state_ != dsCalcFields) DataEvent(deFieldChange, &field);
}

// --- events and links -------------------------------------------------------

void TDataSet::DataEvent(TDataEvent event, TField* field, int info) {
  if (event == deFieldChange && field != nullptr) {
    // Done before the check for disabled controls, so a change made while they are disabled still
    // counts and still recalculates.
    if (field->FieldKind == fkData || field->FieldKind == fkInternalCalc) modified_ = true;
    if (AutoCalcFields && state_ != dsSetKey && state_ != dsCalcFields && field->FieldKind == fkData)
      GetCalcFields(ActiveBuffer());
  }
  // These two events pass even then, because links must hand over pending values before a post
  // regardless of what is displayed.
  if (disableCount_ > 0 && event != deCheckBrowseMode && event != deUpdateRecord) return;
  // A handler may attach or detach sources, so a copy is walked and a source that has left
  // meanwhile is skipped.
  std::vector<TDataSource*> sources = dataSources_;
  for (TDataSource* s : sources)
    if (std::find(dataSources_.begin(), dataSources_.end(), s) != dataSources_.end())
      s->DataEvent(event, field, info);
}

void TDataSet::DisableControls() {
  // Only the outermost call notes the state, which EnableControls compares when the count is back
  // at 0.
  if (disableCount_ == 0) disableState_ = state_;
  ++disableCount_;
}

void TDataSet::EnableControls() {
  if (disableCount_ == 0) return;
  if (--disableCount_ > 0) return;
  // Makes up for withheld events: a state change is reported if the state differs from the noted
  // one, and a full reload follows if the dataset was active then and still is.
  if (disableState_ != state_) DataEvent(deUpdateState);
  if (disableState_ != dsInactive && state_ != dsInactive) DataEvent(deDataSetChange);
}

void TDataSet::AddDataSource(TDataSource* source) {
  if (std::find(dataSources_.begin(), dataSources_.end(), source) == dataSources_.end())
    dataSources_.push_back(source);
}

void TDataSet::RemoveDataSource(TDataSource* source) {
  dataSources_.erase(std::remove(dataSources_.begin(), dataSources_.end(), source), dataSources_.end());
}

bool TDataSet::IsLinkedTo(const TDataSource* source) const {
  // Bounded walk: a chain longer than any sane one counts as circular.
  for (int depth = 0; source != nullptr && depth < 1000; ++depth) {
    // Alternates between a source's dataset and that dataset's master source. Meeting this dataset
    // means that following source would close a circle.
    TDataSet* ds = source->DataSet();
    if (ds == nullptr) return false;
    if (ds == this) return true;
    source = ds->GetMasterSource();
  }
  return source != nullptr;
}

// --- walking all records ----------------------------------------------------

void ForEachRecord(TDataSet& dataSet, const std::function<void(TDataSet&)>& fn) {
  // Taken before First moves away. It is empty when there is no stored record to return to, and
  // then the dataset stays where the walk ended. A closed dataset raises its error here, before
  // the controls are disabled.
  TBookmark mark = dataSet.GetBookmark();
  dataSet.DisableControls();
  try {
    dataSet.First();
    while (!dataSet.Eof()) {
      fn(dataSet);
      dataSet.Next();
    }
  } catch (...) {
    // A second error while going back is swallowed, so the caller sees the one raised by fn or by
    // the walk.
    try {
      if (!mark.empty()) dataSet.GotoBookmark(mark);
    } catch (...) {
    }
    dataSet.EnableControls();
    throw;
  }
  // Going back fails if, for example, fn deleted the marked record. The caller then gets that
  // error, but the controls are enabled first.
  try {
    if (!mark.empty()) dataSet.GotoBookmark(mark);
  } catch (...) {
    dataSet.EnableControls();
    throw;
  }
  dataSet.EnableControls();
}

}  // namespace ds
