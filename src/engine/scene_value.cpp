#include "engine/scene_value.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <system_error>

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <sys/mman.h>
#define KB_HUGE_CHUNK 1
#endif

namespace kb {

namespace tree_blocks {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPooled = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kPooled = false;
#else
constexpr bool kPooled = true;
#endif
#else
constexpr bool kPooled = true;
#endif

constexpr size_t kGrain = 16;     // block sizes are multiples of this
constexpr size_t kLargest = 512;  // larger blocks come from the heap
constexpr size_t kChunk = 64 * 1024;
// The first chunk is one huge page where the kernel grants one: the first tree of a process
// then touches one page where it would touch hundreds, and on a virtual machine each first
// touch of a small page costs microseconds. Later chunks stay small, so that what a large
// tree holds beyond it is only what it uses.
constexpr size_t kHugeChunk = 2 * 1024 * 1024;

struct FreeBlock {
  FreeBlock* next;
};

struct Pools {
  FreeBlock* free[kLargest / kGrain + 1] = {};
  char* at = nullptr;  // the unused rest of the newest chunk
  size_t left = 0;
  std::vector<void*> chunks;  // held for the life of the process, reused from tree to tree
};

// Never destroyed: a value freed during exit still has lists to go back to. The engine reads
// scenes on one thread only.
Pools& pools() {
  static Pools* p = new Pools;
  return *p;
}

// The process's first chunk, kHugeChunk bytes aligned to their size; nullptr where it cannot
// be mapped. A kernel that grants no huge page for it still serves it page by page.
void* hugeChunk() {
#ifdef KB_HUGE_CHUNK
  // Twice the size, to cut an aligned piece out of it.
  void* m =
      ::mmap(nullptr, 2 * kHugeChunk, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (m == MAP_FAILED) return nullptr;
  auto at = reinterpret_cast<uintptr_t>(m);
  uintptr_t aligned = (at + kHugeChunk - 1) & ~(uintptr_t{kHugeChunk} - 1);
  if (aligned > at) ::munmap(m, aligned - at);
  if (uintptr_t tail = at + 2 * kHugeChunk - (aligned + kHugeChunk))
    ::munmap(reinterpret_cast<void*>(aligned + kHugeChunk), tail);
  void* chunk = reinterpret_cast<void*>(aligned);
  (void)::madvise(chunk, kHugeChunk, MADV_HUGEPAGE);
  return chunk;
#else
  return nullptr;
#endif
}

}  // namespace

void* take(size_t bytes) {
  if (!kPooled || bytes > kLargest || bytes == 0) return ::operator new(bytes);
  size_t cls = (bytes + kGrain - 1) / kGrain;
  Pools& p = pools();
  if (FreeBlock* b = p.free[cls]) {
    p.free[cls] = b->next;
    return b;
  }
  size_t size = cls * kGrain;
  if (p.left < size) {
    // The rest of the old chunk goes to the free lists it fits, largest first.
    while (p.left >= kGrain) {
      size_t c = std::min(p.left / kGrain, kLargest / kGrain);
      auto* b = reinterpret_cast<FreeBlock*>(p.at);
      b->next = p.free[c];
      p.free[c] = b;
      p.at += c * kGrain;
      p.left -= c * kGrain;
    }
    void* huge = p.chunks.empty() ? hugeChunk() : nullptr;
    p.chunks.push_back(huge ? huge : ::operator new(kChunk));
    p.at = static_cast<char*>(p.chunks.back());
    p.left = huge ? kHugeChunk : kChunk;
  }
  void* b = p.at;
  p.at += size;
  p.left -= size;
  return b;
}

void give(void* b, size_t bytes) noexcept {
  if (!b) return;
  if (!kPooled || bytes > kLargest || bytes == 0) {
    ::operator delete(b);
    return;
  }
  size_t cls = (bytes + kGrain - 1) / kGrain;
  Pools& p = pools();
  auto* f = static_cast<FreeBlock*>(b);
  f->next = p.free[cls];
  p.free[cls] = f;
}

}  // namespace tree_blocks

Value Value::text(std::string s, const std::string* file) {
  Value v(Kind::String, file);
  *v.x_.s = std::move(s);
  return v;
}

namespace {
const std::string kNoText;
const Items kNoItems;
const Members kNoMembers;
}  // namespace

const std::string& Value::str() const {
  return kind_ == Kind::String ? *x_.s : kNoText;
}

const Items& Value::items() const {
  return kind_ == Kind::Array ? x_.a : kNoItems;
}

const Members& Value::members() const {
  return kind_ == Kind::Object ? x_.o : kNoMembers;
}

double Value::number() const {
  switch (kind_) {
    case Kind::Unsigned:
      return static_cast<double>(x_.u);
    case Kind::Integer:
      return static_cast<double>(x_.i);
    case Kind::Float:
      return x_.d;
    default:
      return 0;
  }
}

int64_t Value::integer() const {
  switch (kind_) {
    case Kind::Unsigned:
      return static_cast<int64_t>(x_.u);
    case Kind::Integer:
      return x_.i;
    case Kind::Float:
      return static_cast<int64_t>(x_.d);
    default:
      return 0;
  }
}

const Value* Value::find(std::string_view key) const {
  if (kind_ != Kind::Object) return nullptr;
  for (const Member& m : x_.o)
    if (m.key == key) return &m.value;
  return nullptr;
}

Value* Value::find(std::string_view key) {
  if (kind_ != Kind::Object) return nullptr;
  for (Member& m : x_.o)
    if (m.key == key) return &m.value;
  return nullptr;
}

Value& Value::at(std::string_view key) {
  if (kind_ == Kind::Null) become(Kind::Object, file_);
  if (Value* v = find(key)) return *v;
  x_.o.push_back({std::string(key), Value(Kind::Null, file_)});
  return x_.o.back().value;
}

size_t Value::size() const {
  return kind_ == Kind::Array ? x_.a.size() : kind_ == Kind::Object ? x_.o.size() : 0;
}

nlohmann::ordered_json Value::toJson() const {
  using json = nlohmann::ordered_json;
  switch (kind_) {
    case Kind::Null:
      return nullptr;
    case Kind::Boolean:
      return b_;
    case Kind::Unsigned:
      return x_.u;
    case Kind::Integer:
      return x_.i;
    case Kind::Float:
      return x_.d;
    case Kind::String:
      return *x_.s;
    case Kind::Array: {
      json a = json::array();
      for (const Value& v : x_.a) a.push_back(v.toJson());
      return a;
    }
    case Kind::Object: {
      json o = json::object();
      for (const Member& m : x_.o) o[m.key] = m.value.toJson();
      return o;
    }
  }
  return nullptr;
}

size_t utf8Sequence(const unsigned char* p, size_t left) {
  auto cont = [&](size_t i, unsigned lo = 0x80, unsigned hi = 0xBF) {
    return i < left && p[i] >= lo && p[i] <= hi;
  };
  unsigned c = p[0];
  if (c >= 0xC2 && c <= 0xDF) return cont(1) ? 2 : 0;
  if (c == 0xE0) return cont(1, 0xA0) && cont(2) ? 3 : 0;
  if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) return cont(1) && cont(2) ? 3 : 0;
  if (c == 0xED) return cont(1, 0x80, 0x9F) && cont(2) ? 3 : 0;
  if (c == 0xF0) return cont(1, 0x90) && cont(2) && cont(3) ? 4 : 0;
  if (c >= 0xF1 && c <= 0xF3) return cont(1) && cont(2) && cont(3) ? 4 : 0;
  if (c == 0xF4) return cont(1, 0x80, 0x8F) && cont(2) && cont(3) ? 4 : 0;
  return 0;
}

namespace {

// A recursive-descent reader over the whole text. Each value is built where it belongs in the
// tree, strings without escapes are copied in one piece, and nothing is parsed twice.
class Parser {
 public:
  Parser(std::string_view text, const std::string* file, int maxDepth)
      : p_(text.data()), end_(text.data() + text.size()), file_(file), maxDepth_(maxDepth) {}

  bool document(Value& out) {
    // A byte order mark is skipped, as the reference reader does; half of one is an error.
    if (end_ - p_ >= 1 && static_cast<unsigned char>(*p_) == 0xEF) {
      if (end_ - p_ < 3 || static_cast<unsigned char>(p_[1]) != 0xBB ||
          static_cast<unsigned char>(p_[2]) != 0xBF)
        return false;
      p_ += 3;
    }
    if (!value(out, 0)) return false;
    space();
    // The reference reader takes a NUL where a token would start as the end of the text.
    return p_ == end_ || *p_ == '\0';
  }

 private:
  void space() {
    while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
  }

  bool literal(const char* word, size_t n) {
    if (static_cast<size_t>(end_ - p_) < n || std::memcmp(p_, word, n) != 0) return false;
    p_ += n;
    return true;
  }

  // out is a fresh value: each is parsed where it then stays.
  bool value(Value& out, int depth) {
    space();
    if (p_ == end_) return false;
    out.become(Value::Kind::Null, file_);
    switch (*p_) {
      case '{':
        return object(out, depth + 1);
      case '[':
        return array(out, depth + 1);
      case '"':
        out.become(Value::Kind::String, file_);
        return string(out.mutableStr());
      case 't':
        out.setBool(true);
        return literal("true", 4);
      case 'f':
        out.setBool(false);
        return literal("false", 5);
      case 'n':
        return literal("null", 4);
      default:
        return number(out);
    }
  }

  // A list is read into room for four and grows by doubling, then moved to a block of its
  // exact size when that leaves two or more places unused: most objects hold one or two
  // members and most lists one or three items, so the tree would otherwise be more than half
  // empty room. The block it leaves is the next list's room for four.
  template <class List>
  static void fit(List& list) {
    if (list.capacity() - list.size() >= 2) list.shrink_to_fit();
  }

  bool object(Value& out, int depth) {
    if (depth > maxDepth_) return false;
    ++p_;
    out.become(Value::Kind::Object, file_);
    auto& members = out.members();
    space();
    if (p_ < end_ && *p_ == '}') {
      ++p_;
      return true;
    }
    members.reserve(4);
    for (;;) {
      space();
      if (p_ == end_ || *p_ != '"') return false;
      Member& m = members.emplace_back();
      if (!string(m.key)) return false;
      space();
      if (p_ == end_ || *p_ != ':') return false;
      ++p_;
      Value* slot = &m.value;
      // Keys are rarely repeated; when they are, the first place takes the last value.
      for (size_t i = 0; i + 1 < members.size(); ++i)
        if (members[i].key == m.key) {
          members.pop_back();
          members[i].value = Value();
          slot = &members[i].value;
          break;
        }
      if (!value(*slot, depth)) return false;
      space();
      if (p_ == end_) return false;
      if (*p_ == ',') {
        ++p_;
        continue;
      }
      if (*p_ != '}') return false;
      ++p_;
      fit(members);
      return true;
    }
  }

  bool array(Value& out, int depth) {
    if (depth > maxDepth_) return false;
    ++p_;
    out.become(Value::Kind::Array, file_);
    auto& items = out.items();
    space();
    if (p_ < end_ && *p_ == ']') {
      ++p_;
      return true;
    }
    items.reserve(4);
    for (;;) {
      if (!value(items.emplace_back(), depth)) return false;
      space();
      if (p_ == end_) return false;
      if (*p_ == ',') {
        ++p_;
        continue;
      }
      if (*p_ != ']') return false;
      ++p_;
      fit(items);
      return true;
    }
  }

  static int hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  bool hex4(unsigned& out) {
    if (end_ - p_ < 4) return false;
    out = 0;
    for (int i = 0; i < 4; ++i) {
      int h = hex(p_[i]);
      if (h < 0) return false;
      out = out * 16 + static_cast<unsigned>(h);
    }
    p_ += 4;
    return true;
  }

  static void utf8(unsigned cp, std::string& s) {
    if (cp < 0x80) {
      s += static_cast<char>(cp);
    } else if (cp < 0x800) {
      s += static_cast<char>(0xC0 | (cp >> 6));
      s += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      s += static_cast<char>(0xE0 | (cp >> 12));
      s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      s += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      s += static_cast<char>(0xF0 | (cp >> 18));
      s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      s += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  bool string(std::string& s) {
    ++p_;  // the opening quote
    for (;;) {
      // A run of plain bytes in one piece.
      const char* run = p_;
      while (p_ < end_) {
        auto c = static_cast<unsigned char>(*p_);
        if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
        ++p_;
      }
      s.append(run, static_cast<size_t>(p_ - run));
      if (p_ == end_) return false;
      auto c = static_cast<unsigned char>(*p_);
      if (c == '"') {
        ++p_;
        return true;
      }
      if (c < 0x20) return false;
      if (c >= 0x80) {
        size_t n = utf8Sequence(reinterpret_cast<const unsigned char*>(p_),
                                static_cast<size_t>(end_ - p_));
        if (n == 0) return false;
        s.append(p_, n);
        p_ += n;
        continue;
      }
      ++p_;  // the backslash
      if (p_ == end_) return false;
      char e = *p_++;
      switch (e) {
        case '"':
          s += '"';
          break;
        case '\\':
          s += '\\';
          break;
        case '/':
          s += '/';
          break;
        case 'b':
          s += '\b';
          break;
        case 'f':
          s += '\f';
          break;
        case 'n':
          s += '\n';
          break;
        case 'r':
          s += '\r';
          break;
        case 't':
          s += '\t';
          break;
        case 'u': {
          unsigned cp = 0;
          if (!hex4(cp)) return false;
          if (cp >= 0xDC00 && cp <= 0xDFFF) return false;  // a low surrogate alone
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            unsigned lo = 0;
            if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') return false;
            p_ += 2;
            if (!hex4(lo) || lo < 0xDC00 || lo > 0xDFFF) return false;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
          }
          utf8(cp, s);
          break;
        }
        default:
          return false;
      }
    }
  }

  bool digits() {
    const char* start = p_;
    while (p_ < end_ && *p_ >= '0' && *p_ <= '9') ++p_;
    return p_ > start;
  }

  bool number(Value& out) {
    const char* start = p_;
    bool negative = p_ < end_ && *p_ == '-';
    if (negative) ++p_;
    if (p_ == end_) return false;
    if (*p_ == '0') {
      ++p_;
    } else if (*p_ >= '1' && *p_ <= '9') {
      digits();
    } else {
      return false;
    }
    bool whole = true;
    if (p_ < end_ && *p_ == '.') {
      ++p_;
      whole = false;
      if (!digits()) return false;
    }
    if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
      ++p_;
      whole = false;
      if (p_ < end_ && (*p_ == '+' || *p_ == '-')) ++p_;
      if (!digits()) return false;
    }
    if (whole) {
      // Whole numbers too large for 64 bits become floats.
      if (negative) {
        int64_t i = 0;
        auto r = std::from_chars(start, p_, i);
        if (r.ec == std::errc() && r.ptr == p_) {
          out.setInteger(i);
          return true;
        }
      } else {
        uint64_t u = 0;
        auto r = std::from_chars(start, p_, u);
        if (r.ec == std::errc() && r.ptr == p_) {
          out.setUnsigned(u);
          return true;
        }
      }
    }
    double d = toDouble(start, p_);
    if (!std::isfinite(d)) return false;  // 1e400: out of range
    out.setFloat(d);
    return true;
  }

  // strtod on a copy: the text after a number is not the number's, and may not end in NUL.
  static double toDouble(const char* begin, const char* end) {
#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
    double d = 0;
    auto r = std::from_chars(begin, end, d);
    if (r.ec == std::errc()) return d;
#endif
    std::string copy(begin, end);
    return std::strtod(copy.c_str(), nullptr);
  }

  const char* p_;
  const char* end_;
  const std::string* file_;
  int maxDepth_;
};

}  // namespace

bool parseValue(std::string_view text, const std::string* file, Value& out, int maxDepth) {
  Parser parser(text, file, maxDepth);
  return parser.document(out);
}

}  // namespace kb
