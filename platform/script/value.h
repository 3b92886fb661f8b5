// Value: the late-bound value scripts compute with. A 16-byte tagged union:
// numbers, booleans and object handles inline; texts and arrays in
// reference-counted bodies, so copying any value is cheap. Texts and arrays
// are values all the same: a body is copied before a write while another
// value still shares it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace script {

enum class ValueKind : std::uint8_t { Unassigned, Null, Boolean, Integer, Double, Date, String, Array, Object };

// Handle of an object in an engine's object table; slot 0 is nil.
struct ObjectRef {
  std::uint32_t slot = 0;
  std::uint32_t generation = 0;
  bool IsNil() const { return slot == 0; }
  bool operator==(const ObjectRef&) const = default;
};

class Value;

// Body of an array value: elements from index Low on; Init is the value a
// new element starts with (an inner array for multi-dimensional shapes).
struct ArrayBody {
  std::int64_t Low = 0;
  std::vector<Value> Items;
  std::shared_ptr<const Value> Init;
};

class Value {
 public:
  Value() noexcept = default;
  Value(bool v) noexcept : kind_(ValueKind::Boolean) { u_.b = v; }
  Value(int v) noexcept : kind_(ValueKind::Integer) { u_.i = v; }
  Value(std::int64_t v) noexcept : kind_(ValueKind::Integer) { u_.i = v; }
  Value(double v) noexcept : kind_(ValueKind::Double) { u_.d = v; }
  Value(std::string v);
  Value(const char* v) : Value(std::string(v)) {}
  Value(ObjectRef v) noexcept : kind_(ValueKind::Object) { u_.o = v; }
  static Value Null();
  static Value Date(double v);
  static Value Array(std::shared_ptr<ArrayBody> body);
  static Value Nil() { return Value(ObjectRef{}); }

  Value(const Value& other) noexcept : kind_(other.kind_), u_(other.u_) { Retain(); }
  Value(Value&& other) noexcept : kind_(other.kind_), u_(other.u_) {
    other.kind_ = ValueKind::Unassigned;
    other.u_.i = 0;
  }
  // Both assignments read the source before releasing the old content,
  // which may be what holds the source (an element of this array).
  Value& operator=(const Value& other) noexcept {
    const ValueKind k = other.kind_;
    const Payload p = other.u_;
    other.Retain();
    Release();
    kind_ = k;
    u_ = p;
    return *this;
  }
  Value& operator=(Value&& other) noexcept {
    const ValueKind k = other.kind_;
    const Payload p = other.u_;
    other.kind_ = ValueKind::Unassigned;
    other.u_.i = 0;
    Release();
    kind_ = k;
    u_ = p;
    return *this;
  }
  ~Value() { Release(); }

  ValueKind Kind() const { return kind_; }
  bool IsUnassigned() const { return kind_ == ValueKind::Unassigned; }
  bool IsNull() const { return kind_ == ValueKind::Null; }
  bool IsString() const { return kind_ == ValueKind::String; }
  bool IsNumber() const;  // Boolean excluded; Integer, Double, Date

  // Raw payloads; only valid for the matching kind.
  std::int64_t RawInt() const { return u_.i; }
  double RawDouble() const { return u_.d; }
  bool RawBool() const { return u_.b; }
  ObjectRef RawObject() const { return u_.o; }
  const std::string& RawString() const { return u_.s->text; }
  // The text for writing, copied first when shared.
  std::string& MutableString();
  const ArrayBody& RawArray() const { return u_.a->body; }
  // The array body for writing, copied first when shared.
  ArrayBody& MutableArray();

  // Conversions with the engine's rules; EVariantTypeCastError when impossible.
  std::int64_t ToInt() const;      // doubles round half to even
  double ToDouble() const;
  bool ToBool() const;
  std::string ToText() const;      // VarToStr: Null and Unassigned give ""
  ObjectRef ToObject() const;      // Unassigned gives nil

  // Identical kind and content (arrays element by element).
  bool SameAs(const Value& other) const;

 private:
  // Texts and arrays live in reference-counted bodies (the engine is single-threaded).
  struct StringBody {
    int refs;
    std::string text;
  };
  struct ArrayHolder {
    int refs;
    ArrayBody body;
    ArrayHolder* nextDead = nullptr;  // chain of bodies being freed (see ReleaseBody)
  };
  bool OnHeap() const { return kind_ == ValueKind::String || kind_ == ValueKind::Array; }
  void Retain() const noexcept {
    if (kind_ == ValueKind::String) ++u_.s->refs;
    if (kind_ == ValueKind::Array) ++u_.a->refs;
  }
  void Release() noexcept {
    if (OnHeap()) ReleaseBody();
  }
  void ReleaseBody() noexcept;

  ValueKind kind_ = ValueKind::Unassigned;
  union Payload {
    Payload() noexcept : i(0) {}
    bool b;
    std::int64_t i;
    double d;
    ObjectRef o;
    StringBody* s;
    ArrayHolder* a;
  } u_;
};

// Rounds half to even; EInvalidOp when not finite or outside 64 bits.
std::int64_t RoundHalfEven(double v);
// A text read as a number (integer when it has no fraction or exponent).
bool TryTextToNumber(std::string_view s, Value& result);

// The most memory one text or array may take (256 MiB), so a runaway
// script fails at its line instead of exhausting the process.
inline constexpr std::size_t kMaxValueBytes = std::size_t{256} << 20;
inline constexpr std::size_t kMaxTextLength = kMaxValueBytes;
inline constexpr std::size_t kMaxArrayLength = kMaxValueBytes / sizeof(Value);
// Raise EOutOfMemory "Speicher für Zeichenkette/Array nicht ausreichend"
// when a text or an array of that length would exceed the limit.
void CheckTextLength(std::size_t length);
void CheckArrayLength(std::size_t length);

}  // namespace script
