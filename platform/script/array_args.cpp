// Reading array arguments: one check for the array kind, then each element
// through the Value conversions, so an element converts exactly like a
// scalar argument of the same routine would.
#include "script/array_args.h"

#include <limits>
#include <memory>

#include "rtl/exceptions.h"

namespace script {

namespace {

// Turns a script array into a typed vector, or a vector of values into a new script array. The
// reading functions first pass through Items, which rejects other kinds before an element is
// touched, and then convert element by element in index order. An element that throws ends the
// whole call, so no partial result reaches the caller.
const std::vector<Value>& Items(const Value& array) {
  if (array.Kind() != ValueKind::Array) throw rtl::InvalidVarCast();
  return array.RawArray().Items;
}

rtl::Variant ToVariant(const Value& v) {
  switch (v.Kind()) {
    case ValueKind::Unassigned: return rtl::Variant();
    case ValueKind::Null: return rtl::Variant::Null();
    case ValueKind::Boolean: return rtl::Variant(v.RawBool());
    case ValueKind::Integer: {
      const std::int64_t i = v.RawInt();
      // Picks the narrowest kind that fits: 2147483647 becomes an Integer Variant, 2147483648 an
      // Int64 one.
      if (i >= std::numeric_limits<std::int32_t>::min() && i <= std::numeric_limits<std::int32_t>::max()) {
        return rtl::Variant(static_cast<std::int32_t>(i));
      }
      return rtl::Variant(i);
    }
    case ValueKind::Double: return rtl::Variant(v.RawDouble());
    // RawDouble alone would build a Double Variant and lose the date kind.
    case ValueKind::Date: return rtl::Variant::FromDateTime(v.RawDouble());
    case ValueKind::String: return rtl::Variant(v.RawString());
    case ValueKind::Array:
    case ValueKind::Object: break;
  }
  throw rtl::InvalidVarCast();
}

}  // namespace

std::vector<double> ArrayDoubles(const Value& array) {
  const std::vector<Value>& items = Items(array);
  std::vector<double> out;
  out.reserve(items.size());
  for (const Value& x : items) out.push_back(x.ToDouble());
  return out;
}

std::vector<std::int64_t> ArrayIntegers(const Value& array) {
  const std::vector<Value>& items = Items(array);
  std::vector<std::int64_t> out;
  out.reserve(items.size());
  for (const Value& x : items) out.push_back(x.ToInt());
  return out;
}

// Elements keep their own kinds here instead of being brought to one type, so a mixed array stays
// mixed.
std::vector<rtl::Variant> ArrayVariants(const Value& array) {
  const std::vector<Value>& items = Items(array);
  std::vector<rtl::Variant> out;
  out.reserve(items.size());
  for (const Value& x : items) out.push_back(ToVariant(x));
  return out;
}

Value MakeArrayValue(std::vector<Value> items) {
  auto body = std::make_shared<ArrayBody>();
  // Init gets a default-constructed Value of its own, separate from the items.
  body->Init = std::make_shared<const Value>();
  body->Items = std::move(items);
  return Value::Array(std::move(body));
}

}  // namespace script
