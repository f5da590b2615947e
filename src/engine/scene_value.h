#pragma once
// The tree the scene loader reads: JSON values that each carry the file they were read from.
// A prefab's entry is a copy of its file's tree with the using file's keys and overrides merged
// in, and a copy keeps each value's file, so a message about any value can name the file that
// holds it.
#include <cstddef>
#include <cstdint>
#include <new>
#include <stdexcept>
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

// A list of T in one small block: its size and room, then the elements. A tree holds tens of
// thousands of lists, most of one to four elements; a vector would keep its three pointers in
// a block of its own beside them. A copy is exactly as large as its list.
template <class T>
class List {
 public:
  List() = default;
  List(const List& o) {
    reserve(o.size());
    for (const T& x : o) emplace_back(x);
  }
  List(List&& o) noexcept : h_(o.h_) { o.h_ = none(); }
  List& operator=(const List& o) {
    if (this != &o) {
      List copy(o);
      *this = std::move(copy);
    }
    return *this;
  }
  List& operator=(List&& o) noexcept {
    if (this != &o) {
      drop();
      h_ = o.h_;
      o.h_ = none();
    }
    return *this;
  }
  ~List() { drop(); }

  size_t size() const { return h_->size; }
  bool empty() const { return size() == 0; }
  size_t capacity() const { return h_->room; }
  T* begin() { return data(); }
  T* end() { return data() + size(); }
  const T* begin() const { return data(); }
  const T* end() const { return data() + size(); }
  T& operator[](size_t i) { return data()[i]; }
  const T& operator[](size_t i) const { return data()[i]; }
  T& back() { return data()[size() - 1]; }

  void reserve(size_t n) {
    if (n > capacity()) moveTo(n);
  }
  // Fits the block to the list.
  void shrink_to_fit() {
    if (capacity() > size()) moveTo(size());
  }
  template <class... A>
  T& emplace_back(A&&... a) {
    if (size() < capacity()) {
      T* t = new (data() + h_->size) T(std::forward<A>(a)...);
      ++h_->size;
      return *t;
    }
    // Made in the new block before the old one goes: a might be one of its elements.
    size_t n = size();
    Head* h = block(n < 2 ? 4 : 2 * n);
    T* t;
    try {
      t = new (elements(h) + n) T(std::forward<A>(a)...);
    } catch (...) {
      give(h);
      throw;
    }
    relocate(h);
    ++h_->size;
    return *t;
  }
  void push_back(const T& x) { emplace_back(x); }
  void push_back(T&& x) { emplace_back(std::move(x)); }
  void pop_back() { data()[--h_->size].~T(); }
  // Asks for the block's first lines ahead of their use.
  void prefetch() const {
    __builtin_prefetch(h_);
    __builtin_prefetch(reinterpret_cast<const char*>(h_) + 64);
  }

 private:
  struct Head {
    uint32_t size, room;
  };
  // The elements start 8 bytes into a block, which suits every T the tree keeps.
  static T* elements(Head* h) {
    static_assert(alignof(T) <= 8);
    return reinterpret_cast<T*>(reinterpret_cast<char*>(h) + 8);
  }
  static size_t bytes(size_t room) { return 8 + room * sizeof(T); }
  T* data() const { return elements(h_); }
  // The block of every empty list that has none of its own: size and room 0, never written.
  // It has room for one element that is never made, so that no pointer into it, even the end
  // of its elements, leaves the object it points into.
  struct Empty {
    Head head;
    alignas(T) unsigned char element[sizeof(T)];
  };
  // (Inside the function: the element's size is known only where a list is used.)
  static Head* none() {
    static constinit Empty empty{{0, 0}, {}};
    return reinterpret_cast<Head*>(&empty);
  }
  static Head* block(size_t room) {
    if (room > UINT32_MAX) throw std::length_error("list too long");
    auto* h = static_cast<Head*>(tree_blocks::take(bytes(room)));
    h->size = 0;
    h->room = static_cast<uint32_t>(room);
    return h;
  }
  static void give(Head* h) noexcept { tree_blocks::give(h, bytes(h->room)); }
  // Moves the elements to h and makes it the list's block.
  void relocate(Head* h) noexcept {
    size_t n = size();
    T* from = data();
    for (size_t i = 0; i < n; ++i) {
      new (elements(h) + i) T(std::move(from[i]));
      from[i].~T();
    }
    h->size = static_cast<uint32_t>(n);
    if (h_ != none()) give(h_);
    h_ = h;
  }
  void moveTo(size_t room) {
    if (room == 0) {
      drop();
      return;
    }
    relocate(block(room));
  }
  void drop() noexcept {
    if (h_ == none()) return;
    T* d = data();
    for (size_t i = 0, n = size(); i < n; ++i) d[i].~T();
    give(h_);
    h_ = none();
  }
  Head* h_ = none();
};

using Items = List<Value>;
using Members = List<Member>;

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
  Items& items() { return x_.a; }
  // Objects, in file order; a key written twice keeps its first place and its last value.
  const Members& members() const;
  Members& members() { return x_.o; }
  const Value* find(std::string_view key) const;
  Value* find(std::string_view key);
  // The value at key of an object (or of null, which becomes one), added as null of this
  // value's file when missing.
  Value& at(std::string_view key);
  // Elements of an array, members of an object, else 0.
  size_t size() const;
  // Asks for the block holding an array's elements or an object's members ahead of their use:
  // a kept tree is read once per load, long after it was made, and each block is a miss.
  void prefetchContents() const {
    if (kind_ == Kind::Array)
      x_.a.prefetch();
    else if (kind_ == Kind::Object)
      x_.o.prefetch();
  }

  // As nlohmann-json would hold it: messages show values the way they always have.
  nlohmann::ordered_json toJson() const;

  // The parser's way in, on a fresh value.
  void setUnsigned(uint64_t u) { kind_ = Kind::Unsigned, x_.u = u; }
  void setInteger(int64_t i) { kind_ = Kind::Integer, x_.i = i; }
  void setFloat(double d) { kind_ = Kind::Float, x_.d = d; }
  void setBool(bool b) { kind_ = Kind::Boolean, b_ = b; }
  void setFile(const std::string* file) { file_ = file; }
  // Makes the value an empty one of kind k.
  void become(Kind k, const std::string* file);
  std::string& mutableStr() { return *x_.s; }

 private:
  void release();
  void copyFrom(const Value& o);
  void takeFrom(Value& o) noexcept;

  // Small: a scene's tree holds tens of thousands of values, most of them numbers. Texts, lists
  // and objects keep their contents on the heap.
  Kind kind_ = Kind::Null;
  bool b_ = false;
  const std::string* file_ = nullptr;
  union Payload {
    Payload() : u(0) {}
    ~Payload() {}  // the value destroys what its kind says is there
    uint64_t u;
    int64_t i;
    double d;
    std::string* s;
    Items a;
    Members o;
  } x_;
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
inline Value::Value(Value&& o) noexcept : kind_(o.kind_), b_(o.b_), file_(o.file_) {
  takeFrom(o);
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
    kind_ = o.kind_, b_ = o.b_, file_ = o.file_;
    takeFrom(o);
  }
  return *this;
}
inline Value::~Value() {
  release();
}
inline void Value::release() {
  switch (kind_) {
    case Kind::String:
      tree_blocks::destroy(x_.s);
      break;
    case Kind::Array:
      x_.a.~Items();
      break;
    case Kind::Object:
      x_.o.~Members();
      break;
    default:
      break;
  }
  kind_ = Kind::Null;
}
// The contents of o, of this value's kind, which o leaves as null.
inline void Value::takeFrom(Value& o) noexcept {
  switch (kind_) {
    case Kind::Array:
      new (&x_.a) Items(std::move(o.x_.a));
      o.x_.a.~Items();
      break;
    case Kind::Object:
      new (&x_.o) Members(std::move(o.x_.o));
      o.x_.o.~Members();
      break;
    case Kind::String:
      x_.s = o.x_.s;
      break;
    default:
      x_.u = o.x_.u;
      break;
  }
  o.kind_ = Kind::Null;
}
inline void Value::copyFrom(const Value& o) {
  b_ = o.b_;
  file_ = o.file_;
  switch (o.kind_) {
    case Kind::String:
      x_.s = tree_blocks::make<std::string>(*o.x_.s);
      break;
    case Kind::Array:
      new (&x_.a) Items(o.x_.a);
      break;
    case Kind::Object:
      new (&x_.o) Members(o.x_.o);
      break;
    default:
      x_.u = o.x_.u;
      break;
  }
  kind_ = o.kind_;
}
inline void Value::become(Kind k, const std::string* file) {
  release();
  file_ = file;
  switch (k) {
    case Kind::String:
      x_.s = tree_blocks::make<std::string>();
      break;
    case Kind::Array:
      new (&x_.a) Items();
      break;
    case Kind::Object:
      new (&x_.o) Members();
      break;
    default:
      x_.u = 0;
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
