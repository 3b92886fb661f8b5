// TParam values and TParams look-up, value transfer and ":name" parsing.
#include "dataset/params.h"

#include "dataset/field.h"
#include "rtl/strutils.h"

namespace ds {

// Parameters carry typed values, and named markers in SQL text become "?" placeholders. The typed
// setters end here, where value, type and Bound change together, while SetValue infers a type only
// if none is known. ParseSQL adds missing parameters as ftUnknown, so a later SetValue can still
// choose their type. Name look-ups go through FindParam, and so do the duplicate check in ParseSQL
// and the matching in AssignValues.
void TParam::Set(rtl::Variant value, TFieldType type) {
  value_ = std::move(value);
  DataType = type;
  Bound = true;
}

void TParam::SetValue(const rtl::Variant& value) {
  value_ = value;
  // A type already set wins: an ftInteger parameter given a string stays ftInteger.
  if (DataType == ftUnknown) {
    switch (value.Type()) {
      case rtl::VarType::Integer: DataType = ftInteger; break;
      case rtl::VarType::Int64: DataType = ftLargeint; break;
      case rtl::VarType::Double: DataType = ftFloat; break;
      case rtl::VarType::Boolean: DataType = ftBoolean; break;
      case rtl::VarType::String: DataType = ftString; break;
      case rtl::VarType::DateTime: DataType = ftDateTime; break;
      default: break;
    }
  }
  Bound = true;
}

void TParam::Clear() { value_ = rtl::Variant::Null(); }

void TParam::Assign(const TParam& source) {
  Name = source.Name;
  ParamType = source.ParamType;
  DataType = source.DataType;
  Bound = source.Bound;
  value_ = source.value_;
}

void TParam::AssignField(const TField& field) {
  Name = field.FieldName();
  DataType = field.DataType() == ftAutoInc ? ftInteger : field.DataType();
  value_ = field.AsVariant();
  Bound = true;
}

TParams::TParams(const TParams& other) {
  for (const auto& p : other.items_) items_.push_back(std::make_unique<TParam>(*p));
}

TParams& TParams::operator=(const TParams& other) {
  if (this != &other) {
    // Copying before the swap leaves the old list intact if an allocation throws; references to
    // the old parameters dangle afterwards.
    TParams copy(other);
    items_.swap(copy.items_);
  }
  return *this;
}

TParam& TParams::operator[](int index) const {
  if (index < 0 || index >= Count()) throw rtl::ListIndexError(index);
  return *items_[static_cast<std::size_t>(index)];
}

TParam* TParams::FindParam(std::string_view name) const {
  // With duplicate names the earliest parameter is found.
  for (const auto& p : items_)
    if (rtl::SameText(p->Name, name)) return p.get();
  return nullptr;
}

TParam& TParams::ParamByName(std::string_view name) const {
  TParam* p = FindParam(name);
  if (p == nullptr) DatabaseErrorFmt(msg::SParameterNotFound, {std::string(name)});
  return *p;
}

TParam& TParams::CreateParam(TFieldType dataType, std::string name, TParamType paramType) {
  // Each parameter has its own heap allocation, so returned references survive growth of the
  // vector.
  items_.push_back(std::make_unique<TParam>(std::move(name), paramType, dataType));
  return *items_.back();
}

void TParams::AssignValues(const TParams& source) {
  for (const auto& p : source.items_) {
    TParam* target = FindParam(p->Name);
    // The pointer test skips copying a parameter onto itself when source is this very list.
    if (target != nullptr && target != p.get()) target->Assign(*p);
  }
}

namespace {
bool IsNameChar(char c) {
  // The cast is needed because a signed char would make bytes from 128 negative.
  return rtl::IsAsciiLetter(c) || rtl::IsDigit(c) || c == '_' || static_cast<unsigned char>(c) >= 128;
}
}  // namespace

std::string TParams::ParseSQL(std::string_view sql, bool doCreate) {
  std::string out;
  out.reserve(sql.size());
  auto addParam = [&](std::string name) {
    // A repeated name adds another "?" but no second parameter: "a=:id OR b=:ID" gives "a=? OR
    // b=?" and one parameter, id.
    if (doCreate && FindParam(name) == nullptr) CreateParam(ftUnknown, std::move(name), ptInput);
    out += '?';
  };
  std::size_t i = 0;
  while (i < sql.size()) {
    char c = sql[i];
    if (c == '\'' || c == '"') {
      // A doubled quote needs no special case: 'it''s' is read as two adjacent quoted texts, both
      // copied unchanged.
      std::size_t end = sql.find(c, i + 1);
      end = end == std::string_view::npos ? sql.size() : end + 1;
      out.append(sql.substr(i, end - i));
      i = end;
    } else if (c == ':' && i + 1 < sql.size() && sql[i + 1] == ':') {
      out += ':';
      i += 2;
    } else if (c == ':' && i + 1 < sql.size() && sql[i + 1] == '"') {
      std::size_t end = sql.find('"', i + 2);
      if (end == std::string_view::npos) {
        out.append(sql.substr(i));
        break;
      }
      addParam(std::string(sql.substr(i + 2, end - i - 2)));
      i = end + 1;
    } else if (c == ':' && i + 1 < sql.size() && IsNameChar(sql[i + 1])) {
      std::size_t end = i + 1;
      while (end < sql.size() && IsNameChar(sql[end])) ++end;
      addParam(std::string(sql.substr(i + 1, end - i - 1)));
      i = end;
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

}  // namespace ds
