// KXLIB_DB routines. The settings routines sort fields by data type code
// into how they are stored; the copies work through the fields' own
// conversions, so they serve every dataset kind alike.
#include "kxlib/db/kxlib_db.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "kxlib/settings/settings.h"

namespace kx {

namespace {

// How the settings routines treat a field of a type.
enum class DefaultKind {
  None,       // neither stored nor loaded
  Text,       // stored as text, loaded as text
  Integer,    // stored as text ("0" when empty), loaded as integer
  Float,      // stored as text, loaded as double
  StoreOnly,  // stored as text, not loaded
};

DefaultKind KindOf(ds::TFieldType type) {
  switch (type) {
    case ds::ftString:
    case ds::ftDate:
    case ds::ftTime:
    case ds::ftDateTime:
    case ds::ftVarBytes:
    case ds::ftBlob:
    case ds::ftMemo: return DefaultKind::Text;
    case ds::ftSmallint:
    case ds::ftInteger:
    case ds::ftWord:
    case ds::ftBytes: return DefaultKind::Integer;
    case ds::ftFloat: return DefaultKind::Float;
    case ds::ftCurrency:
    case ds::ftBCD: return DefaultKind::StoreOnly;
    default: return DefaultKind::None;
  }
}

// A line break or NUL would split the settings line or cut it short.
bool FitsOnIniLine(std::string_view text) {
  constexpr std::string_view kBreaking("\r\n\0", 3);
  return text.find_first_of(kBreaking) == std::string_view::npos;
}

// The text setdefaults writes: an empty integer as "0".
std::string StoredText(const ds::TField& field, DefaultKind kind) {
  std::string text = field.Text();
  if (kind == DefaultKind::Integer && text.empty()) return "0";
  return text;
}

bool InEditMode(const ds::TDataSet& dataSet) {
  return dataSet.State() == ds::dsEdit || dataSet.State() == ds::dsInsert;
}

// Runs each attempt in turn until one succeeds; all failing leaves it be.
template <class... Attempts>
void FirstThatWorks(Attempts&&... attempts) {
  const auto tryOne = [](auto& attempt) {
    try {
      attempt();
      return true;
    } catch (const std::exception&) {
      return false;
    }
  };
  (tryOne(attempts) || ...);
}

// One field's value as DSSatzkopieren keeps it.
struct SavedValue {
  bool isNull = true;
  std::vector<std::uint8_t> native;  // native form (non-BLOB kinds)
  std::string blob;                  // whole value (BLOB kinds)
};

// Disables a dataset's controls for the lifetime of the guard.
class ControlsDisabled {
 public:
  explicit ControlsDisabled(ds::TDataSet& dataSet) : dataSet_(dataSet) { dataSet_.DisableControls(); }
  ~ControlsDisabled() { dataSet_.EnableControls(); }
  ControlsDisabled(const ControlsDisabled&) = delete;
  ControlsDisabled& operator=(const ControlsDisabled&) = delete;

 private:
  ds::TDataSet& dataSet_;
};

}  // namespace

void Getdefaults(ds::TDataSet& dataSet, std::string_view section) {
  for (ds::TField* field : dataSet.Fields()) {
    const std::string& key = field->FieldName();
    switch (KindOf(field->DataType())) {
      case DefaultKind::Text: {
        const std::string current = field->Text();
        if (FitsOnIniLine(current)) {
          field->SetAsString(ReadKXSIniString(section, key, current, 0));
          break;
        }
        // As a default this text would be written back and break the file:
        // read without one and keep the value when the key holds none.
        const std::string stored = ReadKXSIniString(section, key, "", 0);
        if (!stored.empty()) field->SetAsString(stored);
        break;
      }
      case DefaultKind::Integer:
        field->SetAsInteger(ReadKXSIniInteger(section, key, 0, 0));
        break;
      case DefaultKind::Float:
        field->SetAsFloat(ReadKXSIniFloat(section, key, 0, 0));
        break;
      case DefaultKind::StoreOnly:
      case DefaultKind::None: break;
    }
  }
}

void setdefaults(ds::TDataSet& dataSet, std::string_view section) {
  for (ds::TField* field : dataSet.Fields()) {
    const DefaultKind kind = KindOf(field->DataType());
    if (kind == DefaultKind::None) continue;
    const std::string text = StoredText(*field, kind);
    if (!FitsOnIniLine(text)) continue;
    WriteKXSIniSTring(section, field->FieldName(), text);
  }
}

void SatzVonNachKopieren(ds::TDataSet& source, ds::TDataSet& target, bool post, bool append) {
  if (source.Fields().Count() == 0) return;
  if (append)
    target.Append();
  else
    target.Edit();
  for (ds::TField* from : source.Fields()) {
    if (from->Calculated()) continue;
    ds::TField* to = target.FindField(from->FieldName());
    if (to == nullptr) continue;
    const auto byValue = [&] { to->Assign(*from); };
    const auto asText = [&] { to->SetAsString(from->AsString()); };
    // Text would drop float digits beyond 15 and milliseconds of times.
    if (from->DataType() == to->DataType())
      FirstThatWorks(byValue, asText);
    else
      FirstThatWorks(asText, byValue);
  }
  if (post) target.Post();
}

void AlleSaetzeVonNachKopieren(ds::TDataSet& source, ds::TDataSet& target) {
  ControlsDisabled sourceControls(source);
  ControlsDisabled targetControls(target);
  source.Open();
  target.Open();
  source.First();
  while (!source.Eof()) {
    try {
      SatzVonNachKopieren(source, target, true, true);
    } catch (const std::exception&) {
      // A record left pending would be posted again by the next Append.
      if (InEditMode(target)) {
        try {
          target.Cancel();
        } catch (const std::exception&) {
        }
      }
    }
    source.Next();
  }
}

bool DSSatzkopieren(ds::TDataSet& dataSet, const rtl::TObject* /*unused*/) {
  std::vector<SavedValue> saved;
  saved.reserve(static_cast<std::size_t>(dataSet.Fields().Count()));
  for (const ds::TField* field : dataSet.Fields()) {
    SavedValue& value = saved.emplace_back();
    if (field->IsBlob()) {
      value.blob = field->AsString();
      value.isNull = value.blob.empty();
    } else {
      value.native.assign(static_cast<std::size_t>(field->DataSize()), 0);
      value.isNull = !field->GetData(value.native.data());
    }
  }
  dataSet.Append();
  const int count = std::min(dataSet.Fields().Count(), static_cast<int>(saved.size()));
  for (int i = 0; i < count; ++i) {
    const SavedValue& value = saved[static_cast<std::size_t>(i)];
    if (value.isNull) continue;
    ds::TField& field = dataSet.Fields()[i];
    if (field.IsBlob())
      field.SetAsString(value.blob);
    else
      field.SetData(value.native.data());
  }
  return true;
}

bool SatzEditieren(DbForm& editForm, ds::TDataSet& dataSet, DbForm* callerForm, bool hideCaller) {
  DbForm* caller = hideCaller ? callerForm : nullptr;
  int result = mrNone;
  for (;;) {
    if (caller != nullptr) caller->Hide();
    try {
      result = editForm.ShowModal();
    } catch (...) {
      if (caller != nullptr) caller->Show();
      throw;
    }
    if (caller != nullptr) caller->Show();
    if (result == mrOk) {
      try {
        dataSet.Post();
      } catch (const std::exception&) {
        if (InEditMode(dataSet)) continue;
      }
      break;
    }
    if (result == mrCancel && InEditMode(dataSet)) {
      try {
        dataSet.Cancel();
      } catch (const std::exception&) {
      }
    }
    break;
  }
  return result == mrOk;
}

void KXSaveSortFields(ds::TDataSet& /*dataSet*/, std::string_view /*iniFileName*/) {}

void KXRestoreSortFields(ds::TDataSet& /*dataSet*/, std::string_view /*iniFileName*/) {}

}  // namespace kx
