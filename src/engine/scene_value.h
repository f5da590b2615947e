#pragma once
// The tree the scene loader reads: JSON values that each carry the file they were read from.
// A prefab's entry is a copy of its file's tree with the using file's keys and overrides merged
// in, and a copy keeps each value's file, so a message about any value can name the file that
// holds it.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace kb {

struct Member;

class Value {
 public:
  // Numbers as JSON readers commonly keep them: a whole number without sign is Unsigned, one
  // with a minus sign Integer, anything with a fraction or exponent (or too large) Float.
  enum class Kind : uint8_t { Null, Boolean, Unsigned, Integer, Float, String, Array, Object };

  Value() = default;
  explicit Value(Kind k, const std::string* file = nullptr) : kind_(k), file_(file) {}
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

  bool boolean() const { return b_; }
  // The number in each representation, converted as a C++ cast would.
  double number() const;
  int64_t integer() const;
  uint64_t unsignedInteger() const { return static_cast<uint64_t>(integer()); }
  const std::string& str() const { return str_; }

  // Arrays.
  const std::vector<Value>& items() const { return items_; }
  std::vector<Value>& items() { return items_; }
  // Objects, in file order; a key written twice keeps its first place and its last value.
  const std::vector<Member>& members() const { return members_; }
  std::vector<Member>& members() { return members_; }
  const Value* find(std::string_view key) const;
  Value* find(std::string_view key);
  // The value at key, added (as null, of this value's file) when missing.
  Value& at(std::string_view key);
  // Elements of an array, members of an object, else 0.
  size_t size() const;

  // As nlohmann-json would hold it: messages show values the way they always have.
  nlohmann::ordered_json toJson() const;

  // Sets the value's number; the parser's way in.
  void setUnsigned(uint64_t u) { kind_ = Kind::Unsigned, u_ = u; }
  void setInteger(int64_t i) { kind_ = Kind::Integer, i_ = i; }
  void setFloat(double d) { kind_ = Kind::Float, d_ = d; }
  void setBool(bool b) { kind_ = Kind::Boolean, b_ = b; }
  void setFile(const std::string* file) { file_ = file; }
  // Makes a fresh (default) value one of kind k: no container is touched.
  void become(Kind k, const std::string* file) { kind_ = k, file_ = file; }
  std::string& mutableStr() { return str_; }

 private:
  Kind kind_ = Kind::Null;
  bool b_ = false;
  const std::string* file_ = nullptr;
  union {
    uint64_t u_ = 0;
    int64_t i_;
    double d_;
  };
  std::string str_;
  std::vector<Value> items_;
  std::vector<Member> members_;
};

struct Member {
  std::string key;
  Value value;
};

// The length of the well-formed UTF-8 sequence at p (left bytes there, lead byte 0x80 or
// above), or 0 when it is not one: overlong forms, surrogates and cut sequences are not.
size_t utf8Sequence(const unsigned char* p, size_t left);

// Parses JSON text into values of file. Accepts exactly what nlohmann-json's parser accepts
// (the tests and the fuzz target hold the two side by side), nesting at most maxDepth deep.
// Returns false on anything else, without saying why: callers that need the reason ask
// nlohmann-json, whose messages scene errors have always quoted.
bool parseValue(std::string_view text, const std::string* file, Value& out, int maxDepth);

}  // namespace kb
