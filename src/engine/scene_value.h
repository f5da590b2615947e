#pragma once
// The tree the scene loader reads: JSON values that each carry the file they were read from.
// A prefab's entry is a copy of its file's tree with the using file's keys and overrides merged
// in, and a copy keeps each value's file, so a message about any value can name the file that
// holds it.
#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace kb {

struct Member;
class Value;

// Small blocks for the tree's texts, lists and objects. A scene's tree has tens of thousands of
// them, made and freed in bulk, and the general heap spends a large share of a load on them;
// these come from free lists of a few sizes, kept for the next tree. Larger blocks, and every
// block in a sanitizer build (so that it still sees each one), go to the heap.
namespace tree_blocks {
void* take(size_t bytes);
void give(void* p, size_t bytes) noexcept;

template <class T>
struct Allocator {
  using value_type = T;
  Allocator() = default;
  template <class U>
  Allocator(const Allocator<U>&) noexcept {}
  T* allocate(size_t n) { return static_cast<T*>(take(n * sizeof(T))); }
  void deallocate(T* p, size_t n) noexcept { give(p, n * sizeof(T)); }
  template <class U>
  bool operator==(const Allocator<U>&) const noexcept {
    return true;
  }
};

// A T made in a block of its own size.
template <class T, class... A>
T* make(A&&... a) {
  void* p = take(sizeof(T));
  try {
    return new (p) T(std::forward<A>(a)...);
  } catch (...) {
    give(p, sizeof(T));
    throw;
  }
}
template <class T>
void destroy(T* t) noexcept {
  t->~T();
  give(t, sizeof(T));
}
}  // namespace tree_blocks

using Items = std::vector<Value, tree_blocks::Allocator<Value>>;
using Members = std::vector<Member, tree_blocks::Allocator<Member>>;

class Value {
 public:
  // Numbers as JSON readers commonly keep them: a whole number without sign is Unsigned, one
  // with a minus sign Integer, anything with a fraction or exponent (or too large) Float.
  enum class Kind : uint8_t { Null, Boolean, Unsigned, Integer, Float, String, Array, Object };

  // (Defined below Member, which must be complete where they are.)
  Value();
  explicit Value(Kind k, const std::string* file = nullptr);
  Value(const Value& o);
  Value(Value&& o) noexcept;
  Value& operator=(const Value& o);
  Value& operator=(Value&& o) noexcept;
  ~Value();
  static Value text(std::string s, const std::string* file);

  Kind kind() const { return kind_; }
  const std::string* file() const { return file_; }
  bool isNull() const { return kind_ == Kind::Null; }
  bool isBool() const { return kind_ == Kind::Boolean; }
  bool isString() const { return kind_ == Kind::String; }
  bool isArray() const { return kind_ == Kind::Array; }
  bool isObject() const { return kind_ == Kind::Object; }
  bool isNumber() const { return kind_ >= Kind::Unsigned && kind_ <= Kind::Float; }
  bool isWhole() const { return kind_ == Kind::Unsigned || kind_ == Kind::Integer; }
  bool isUnsigned() const { return kind_ == Kind::Unsigned; }
  bool isFloat() const { return kind_ == Kind::Float; }

  bool boolean() const { return kind_ == Kind::Boolean && b_; }
  // The number in each representation, converted as a C++ cast would.
  double number() const;
  int64_t integer() const;
  uint64_t unsignedInteger() const { return static_cast<uint64_t>(integer()); }
  // Empty for a value that is no text.
  const std::string& str() const;

  // Arrays (empty for any other value). The changing forms only on an array.
  const Items& items() const;
  Items& items() { return *a_; }
  // Objects, in file order; a key written twice keeps its first place and its last value.
  const Members& members() const;
  Members& members() { return *o_; }
  const Value* find(std::string_view key) const;
  Value* find(std::string_view key);
  // The value at key of an object (or of null, which becomes one), added as null of this
  // value's file when missing.
  Value& at(std::string_view key);
  // Elements of an array, members of an object, else 0.
  size_t size() const;

  // As nlohmann-json would hold it: messages show values the way they always have.
  nlohmann::ordered_json toJson() const;

  // The parser's way in, on a fresh value.
  void setUnsigned(uint64_t u) { kind_ = Kind::Unsigned, u_ = u; }
  void setInteger(int64_t i) { kind_ = Kind::Integer, i_ = i; }
  void setFloat(double d) { kind_ = Kind::Float, d_ = d; }
  void setBool(bool b) { kind_ = Kind::Boolean, b_ = b; }
  void setFile(const std::string* file) { file_ = file; }
  // Makes the value an empty one of kind k.
  void become(Kind k, const std::string* file);
  std::string& mutableStr() { return *s_; }

 private:
  void release();
  void copyFrom(const Value& o);

  // Small: a scene's tree holds tens of thousands of values, most of them numbers. Texts, lists
  // and objects keep their contents on the heap.
  Kind kind_ = Kind::Null;
  bool b_ = false;
  const std::string* file_ = nullptr;
  union {
    uint64_t u_ = 0;
    int64_t i_;
    double d_;
    std::string* s_;
    Items* a_;
    Members* o_;
  };
};

struct Member {
  std::string key;
  Value value;
};

inline Value::Value() = default;
inline Value::Value(Kind k, const std::string* file) {
  become(k, file);
}
inline Value::Value(const Value& o) {
  copyFrom(o);
}
inline Value::Value(Value&& o) noexcept : kind_(o.kind_), b_(o.b_), file_(o.file_), u_(o.u_) {
  o.kind_ = Kind::Null;
}
inline Value& Value::operator=(const Value& o) {
  if (this != &o) {
    Value copy(o);
    *this = std::move(copy);
  }
  return *this;
}
inline Value& Value::operator=(Value&& o) noexcept {
  if (this != &o) {
    release();
    kind_ = o.kind_, b_ = o.b_, file_ = o.file_, u_ = o.u_;
    o.kind_ = Kind::Null;
  }
  return *this;
}
inline Value::~Value() {
  release();
}
inline void Value::release() {
  switch (kind_) {
    case Kind::String:
      tree_blocks::destroy(s_);
      break;
    case Kind::Array:
      tree_blocks::destroy(a_);
      break;
    case Kind::Object:
      tree_blocks::destroy(o_);
      break;
    default:
      break;
  }
  kind_ = Kind::Null;
}
inline void Value::copyFrom(const Value& o) {
  b_ = o.b_;
  file_ = o.file_;
  switch (o.kind_) {
    case Kind::String:
      s_ = tree_blocks::make<std::string>(*o.s_);
      break;
    case Kind::Array:
      a_ = tree_blocks::make<Items>(*o.a_);
      break;
    case Kind::Object:
      o_ = tree_blocks::make<Members>(*o.o_);
      break;
    default:
      u_ = o.u_;
      break;
  }
  kind_ = o.kind_;
}
inline void Value::become(Kind k, const std::string* file) {
  release();
  file_ = file;
  switch (k) {
    case Kind::String:
      s_ = tree_blocks::make<std::string>();
      break;
    case Kind::Array:
      a_ = tree_blocks::make<Items>();
      break;
    case Kind::Object:
      o_ = tree_blocks::make<Members>();
      break;
    default:
      u_ = 0;
      break;
  }
  kind_ = k;
}

// The length of the well-formed UTF-8 sequence at p (left bytes there, lead byte 0x80 or
// above), or 0 when it is not one: overlong forms, surrogates and cut sequences are not.
size_t utf8Sequence(const unsigned char* p, size_t left);

// Parses JSON text into values of file. Accepts exactly what nlohmann-json's parser accepts
// (the tests and the fuzz target hold the two side by side), nesting at most maxDepth deep.
// Returns false on anything else, without saying why: callers that need the reason ask
// nlohmann-json, whose messages scene errors have always quoted.
bool parseValue(std::string_view text, const std::string* file, Value& out, int maxDepth);

}  // namespace kb
