// Value conversions. Texts become numbers through the rtl readers with the
// program's FormatSettings; numbers become texts through FloatToStr and
// DateTimeToStr, so scripts print what the rest of the program shows.
#include "script/value.h"

#include <cmath>

#include "rtl/date_format.h"
#include "rtl/exceptions.h"
#include "rtl/float_format.h"
#include "rtl/rtl_state.h"
#include "rtl/str_to_num.h"
#include "rtl/strutils.h"
#include "script/errors.h"

namespace script {

// Implements the storage and conversions behind Value. Text and array bodies carry a count of the
// values sharing them: the Mutable accessors split off a private copy before a write, and
// ReleaseBody deletes a body when its last user goes. The numeric and boolean conversions switch
// on the kind and send text through TryTextToNumber, then convert the resulting number by the same
// rules. Null is refused by those conversions, whereas Unassigned counts as zero or False.
Value::Value(std::string v) : kind_(ValueKind::String) { u_.s = new StringBody{1, std::move(v)}; }

void Value::ReleaseBody() noexcept {
  if (kind_ == ValueKind::String) {
    if (--u_.s->refs == 0) delete u_.s;
    return;
  }
  if (kind_ != ValueKind::Array || --u_.a->refs != 0) return;
  // Freeing an array may free arrays inside it, to any depth: they are
  // chained and freed one after another instead of recursively, so deep
  // nesting cannot exhaust the stack.
  ArrayHolder* dead = u_.a;
  // Each pass unlinks one body, then chains any inner array whose count drops to zero. An array
  // held twice by the same parent is counted down twice but chained only once, at zero.
  while (dead != nullptr) {
    ArrayHolder* h = dead;
    dead = h->nextDead;
    for (Value& item : h->body.Items) {
      if (item.kind_ == ValueKind::Array) {
        if (--item.u_.a->refs == 0) {
          item.u_.a->nextDead = dead;
          dead = item.u_.a;
        }
        // Keeps the item's destructor, run by the delete below, from releasing the inner array a
        // second time. Texts are left to that destructor.
        item.kind_ = ValueKind::Unassigned;  // released above
      }
    }
    delete h;
  }
}

Value Value::Null() {
  Value v;
  v.kind_ = ValueKind::Null;
  return v;
}

Value Value::Date(double d) {
  Value v;
  v.kind_ = ValueKind::Date;
  v.u_.d = d;
  return v;
}

Value Value::Array(std::shared_ptr<ArrayBody> body) {
  Value v;
  // The elements are moved out only when this parameter is the sole owner; otherwise the caller's
  // body stays intact and is copied. The kind is set afterwards, so if the allocation throws, v is
  // still Unassigned and releases nothing.
  v.u_.a = new ArrayHolder{1, body.use_count() == 1 ? std::move(*body) : *body};
  v.kind_ = ValueKind::Array;
  return v;
}

bool Value::IsNumber() const {
  return kind_ == ValueKind::Integer || kind_ == ValueKind::Double || kind_ == ValueKind::Date;
}

// Valid only for a String value. The old count was above one, so lowering it never leaves a body
// without an owner. The reference returned is for immediate writing: copying this value later
// shares the same body again.
std::string& Value::MutableString() {
  if (u_.s->refs > 1) {
    auto* copy = new StringBody{1, u_.s->text};
    --u_.s->refs;
    u_.s = copy;
  }
  return u_.s->text;
}

ArrayBody& Value::MutableArray() {
  if (u_.a->refs > 1) {
    auto* copy = new ArrayHolder{1, u_.a->body};
    --u_.a->refs;
    u_.a = copy;
  }
  return u_.a->body;
}

std::int64_t RoundHalfEven(double v) {
  if (!std::isfinite(v)) throw rtl::InvalidOp();
  double r = std::floor(v);
  const double diff = v - r;
  // Ties go to the even neighbour: 2.5 has floor 2, which is even, and stays 2; 3.5 has floor 3
  // and becomes 4. For -2.5 the floor is -3, which is odd, so the result is -2.
  if (diff > 0.5 || (diff == 0.5 && std::fmod(r, 2.0) != 0.0)) r += 1.0;
  constexpr double kLimit = 9223372036854775808.0;  // 2^63
  // The range is half open because -2^63 fits in 64 bits but 2^63 does not, and casting an
  // out-of-range double is undefined behaviour.
  if (!(r >= -kLimit && r < kLimit)) throw rtl::InvalidOp();
  return static_cast<std::int64_t>(r);
}

bool TryTextToNumber(std::string_view s, Value& result) {
  std::int64_t i = 0;
  // Integers are tried first because a double cannot hold every 64-bit integer exactly. On failure
  // of both readers result is left untouched.
  if (rtl::TryStrToInt64(s, i)) {
    result = Value(i);
    return true;
  }
  double d = 0;
  if (rtl::TryStrToFloat(s, d, rtl::GlobalFormatSettings())) {
    result = Value(d);
    return true;
  }
  return false;
}

std::int64_t Value::ToInt() const {
  switch (kind_) {
    case ValueKind::Integer: return u_.i;
    case ValueKind::Boolean: return u_.b ? 1 : 0;
    case ValueKind::Double:
    case ValueKind::Date: return RoundHalfEven(u_.d);
    case ValueKind::Unassigned: return 0;
    case ValueKind::String: {
      Value n;
      if (!TryTextToNumber(u_.s->text, n)) throw rtl::InvalidVarCast();
      // Recurses only once, as n is an Integer or a Double: the text for 2.5 becomes a Double and
      // then 2.
      return n.ToInt();
    }
    default: throw rtl::InvalidVarCast();
  }
}

double Value::ToDouble() const {
  switch (kind_) {
    case ValueKind::Integer: return static_cast<double>(u_.i);
    case ValueKind::Boolean: return u_.b ? 1.0 : 0.0;
    case ValueKind::Double:
    case ValueKind::Date: return u_.d;
    case ValueKind::Unassigned: return 0.0;
    case ValueKind::String: {
      Value n;
      if (!TryTextToNumber(u_.s->text, n)) throw rtl::InvalidVarCast();
      return n.ToDouble();
    }
    default: throw rtl::InvalidVarCast();
  }
}

bool Value::ToBool() const {
  switch (kind_) {
    case ValueKind::Boolean: return u_.b;
    case ValueKind::Integer: return u_.i != 0;
    case ValueKind::Double:
    case ValueKind::Date: return u_.d != 0.0;
    case ValueKind::Unassigned: return false;
    case ValueKind::String: {
      // The words are matched before any number is tried, ignoring case; other text must be
      // numeric, and is true when nonzero.
      if (rtl::SameText(u_.s->text, "True")) return true;
      if (rtl::SameText(u_.s->text, "False")) return false;
      Value n;
      if (!TryTextToNumber(u_.s->text, n)) throw rtl::InvalidVarCast();
      return n.ToBool();
    }
    default: throw rtl::InvalidVarCast();
  }
}

std::string Value::ToText() const {
  switch (kind_) {
    case ValueKind::Unassigned:
    case ValueKind::Null: return {};
    case ValueKind::Boolean: return u_.b ? "True" : "False";
    case ValueKind::Integer: return rtl::IntToStr(u_.i);
    case ValueKind::Double: return rtl::FloatToStr(u_.d, rtl::GlobalFormatSettings());
    case ValueKind::Date: return rtl::DateTimeToStr(u_.d, rtl::GlobalFormatSettings());
    case ValueKind::String: return u_.s->text;
    default: throw rtl::InvalidVarCast();
  }
}

ObjectRef Value::ToObject() const {
  if (kind_ == ValueKind::Object) return u_.o;
  if (kind_ == ValueKind::Unassigned || kind_ == ValueKind::Null) return {};
  throw rtl::InvalidVarCast();
}

bool Value::SameAs(const Value& other) const {
  // No conversion takes place, so Integer 1 and Double 1.0 are not the same.
  if (kind_ != other.kind_) return false;
  switch (kind_) {
    case ValueKind::Unassigned:
    case ValueKind::Null: return true;
    case ValueKind::Boolean: return u_.b == other.u_.b;
    case ValueKind::Integer: return u_.i == other.u_.i;
    case ValueKind::Double:
    case ValueKind::Date: return u_.d == other.u_.d;
    case ValueKind::String: return u_.s == other.u_.s || u_.s->text == other.u_.s->text;
    case ValueKind::Object: return u_.o == other.u_.o;
    case ValueKind::Array: {
      // Nested arrays are compared with a list of pending pairs, not
      // recursively, so any depth of nesting is safe.
      std::vector<std::pair<const ArrayBody*, const ArrayBody*>> pending;
      pending.emplace_back(&u_.a->body, &other.u_.a->body);
      while (!pending.empty()) {
        const auto [x, y] = pending.back();
        pending.pop_back();
        // Values sharing one body are equal without looking at their elements.
        if (x == y) continue;
        if (x->Low != y->Low || x->Items.size() != y->Items.size()) return false;
        for (std::size_t k = 0; k < x->Items.size(); ++k) {
          const Value& a = x->Items[k];
          const Value& b = y->Items[k];
          if (a.kind_ == ValueKind::Array && b.kind_ == ValueKind::Array) {
            // Only pairs of arrays are queued; in the other branch at least one side is not an
            // array, so SameAs goes no deeper.
            pending.emplace_back(&a.u_.a->body, &b.u_.a->body);
          } else if (!a.SameAs(b)) {
            return false;
          }
        }
      }
      return true;
    }
  }
  return false;
}

void CheckTextLength(std::size_t length) {
  // A length exactly at the limit passes. Nothing is reserved here, so the check has to come
  // before the text grows, as in AssignStmt::Append.
  if (length > kMaxTextLength) throw EScriptException("EOutOfMemory", OutOfScriptMemory("Zeichenkette"));
}

void CheckArrayLength(std::size_t length) {
  // The limit counts elements, not bytes: at 16 bytes per Value, 256 MiB allows 16777216. Texts
  // held by the elements are not included.
  if (length > kMaxArrayLength) throw EScriptException("EOutOfMemory", OutOfScriptMemory("Array"));
}

}  // namespace script
