#include "engine/scene_loader.h"
#include "engine/settings.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <sstream>
#include <string_view>

#include "engine/chasecamera.h"
#include "engine/engine_access.h"
#include "engine/feedback.h"
#include "engine/guide.h"
#include "engine/pedal.h"
#include "engine/route.h"
#include "engine/settings.h"
#include "engine/textfile.h"
#include "engine/vehicle_sound.h"
#include "engine/voice_guide.h"
#include "engine/world.h"
#include "platform/behaviour.h"
#include "platform/pathfollower.h"
#include "platform/reflect.h"
#include "platform/vehicle.h"

namespace kb {

// Objects keep their keys in file order: small objects are faster to build, search and free
// as a vector than as a tree, and the first unknown key reported is the first in the file.
using json = nlohmann::ordered_json;
namespace fs = std::filesystem;
// Keys are compared with sized literals: against a plain C string each comparison would first
// measure it.
using namespace std::string_view_literals;

std::string SceneError::printable(const std::string& m) {
  std::string out;
  out.reserve(m.size());
  const auto* p = reinterpret_cast<const unsigned char*>(m.data());
  for (size_t i = 0; i < m.size();) {
    unsigned c = p[i];
    char esc[8];
    if (c < 0x20 || c == 0x7f) {
      std::snprintf(esc, sizeof esc, "\\u%04x", c);
      out += esc;
      ++i;
    } else if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
    } else if (size_t n = utf8Sequence(p + i, m.size() - i)) {
      out.append(m, i, n);
      i += n;
    } else {
      // A byte that is no part of a character (a binary file's, a path's): shown, not echoed.
      std::snprintf(esc, sizeof esc, "\\x%02x", c);
      out += esc;
      ++i;
    }
  }
  return out;
}

SceneError SceneError::at(const std::string& file, const std::string& object,
                          const std::string& field, const std::string& expected,
                          const std::string& found) {
  std::ostringstream m;
  m << "scene error: " << file;
  if (!object.empty()) m << ": object \"" << object << "\"";
  if (!field.empty()) m << ": field \"" << field << "\"";
  m << ": expected " << expected << ", found " << found;
  return SceneError(m.str());
}

namespace {
template <class T>
std::unique_ptr<Component> make() {
  return std::make_unique<T>();
}
}  // namespace

namespace {
using MakeComponent = std::unique_ptr<Component> (*)();

MakeComponent engineMaker(const std::string& kind) {
  using Make = MakeComponent;
  static const std::pair<std::string_view, Make> kinds[] = {
      {"SoundSource", make<SoundSource>},
      {"Animator", make<Animator>},
      {"RigidBody", make<RigidBody>},
      {"BoxCollider", make<BoxCollider>},
      {"Rect", make<RectTransform>},
      {"Text", make<Text>},
      {"Image", make<Image>},
      {"Button", make<Button>},
      {"Camera", make<Camera>},
      {"Light", make<Light>},
      {"Mesh", make<Mesh>},
      {"VehicleController", make<VehicleController>},
      {"PathFollower", make<PathFollower>},
      {"ChaseCamera", make<ChaseCamera>},
      {"Feedback", make<Feedback>},
      {"FailTitle", make<FailTitle>},
      {"Route", make<Route>},
      {"Guide", make<Guide>},
      {"Pedal", make<Pedal>},
      {"VehicleSound", make<VehicleSound>},
      {"VoiceGuide", make<VoiceGuide>},
  };
  for (const auto& [name, create] : kinds)
    if (kind == name) return create;
  return nullptr;
}
}  // namespace

std::unique_ptr<Component> createEngineComponent(const std::string& kind) {
  MakeComponent make = engineMaker(kind);
  return make ? make() : nullptr;
}

namespace {

std::string describe(const Value& value) {
  json v = value.toJson();
  std::string s = v.dump();
  if (s.size() > 60) {
    // Cut at a character boundary: half a UTF-8 sequence would make the message itself invalid
    // text to anything that reads it as JSON again (the scenario log).
    size_t cut = 57;
    while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
    s = s.substr(0, cut) + "...";
  }
  switch (v.type()) {
    case json::value_t::string:
      return "the text " + s;
    case json::value_t::boolean:
      return "the boolean " + s;
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
    case json::value_t::number_float:
      return "the number " + s;
    case json::value_t::array:
      return "the list " + s;
    case json::value_t::object:
      return "the object " + s;
    case json::value_t::null:
      return "null";
    default:
      return s;
  }
}

// The text at key of an object entry, or def when it is missing or not a text.
std::string text(const Value& entry, const char* key, const char* def) {
  const Value* v = entry.isObject() ? entry.find(key) : nullptr;
  return v && v->isString() ? v->str() : def;
}

// A number a float field can hold: 1e39 would become infinity, and every position or speed
// computed from it, NaN.
bool isFloat(const Value& v) {
  if (!v.isNumber()) return false;
  double d = v.number();
  return d >= -FLT_MAX && d <= FLT_MAX;
}

float toFloat(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::Unsigned:
      return static_cast<float>(v.unsignedInteger());
    case Value::Kind::Integer:
      return static_cast<float>(v.integer());
    default:
      return static_cast<float>(v.number());
  }
}

// Two hex digits of "#rrggbb" at s[at]: exactly two, with no sign or spaces in between.
bool hexByte(const std::string& s, size_t at, unsigned& out) {
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  int hi = digit(s[at]), lo = digit(s[at + 1]);
  if (hi < 0 || lo < 0) return false;
  out = static_cast<unsigned>(hi * 16 + lo);
  return true;
}

// Whether the null-terminated list holds the key.
bool listed(std::span<const std::string_view> list, const std::string& key) {
  for (std::string_view k : list)
    if (key == k) return true;
  return false;
}

const std::string& fileOf(const Value& v, const std::string& otherwise) {
  return v.file() ? *v.file() : otherwise;
}

// Appends to the list at key of entry (made a list when missing; callers check its kind).
void append(Value& entry, const std::string& key, const Value& v) {
  Value& list = entry.at(key);
  if (!list.isArray()) list = Value(Value::Kind::Array, v.file());
  list.items().push_back(v);
}

}  // namespace

Value parseDataText(const std::string& text, const std::string* file) {
  Value v;
  if (parseValue(text, file, v, kMaxJsonDepth)) return v;
  // The reason, in the words messages have always used.
  if (jsonTooDeep(text))
    throw SceneError::at(*file, "", "",
                         "JSON nested at most " + std::to_string(kMaxJsonDepth) + " deep",
                         "deeper nesting");
  try {
    json reference = json::parse(text);
    (void)reference;
  } catch (const json::exception& e) {
    // Syntax errors, and numbers too large for a double (1e400), which the parser reports as
    // out of range.
    std::string what = e.what();
    size_t p = what.find("parse error");
    if (p == std::string::npos) p = what.find("number overflow");
    throw SceneError::at(*file, "", "", "a JSON document",
                         "not valid JSON: " + (p == std::string::npos ? what : what.substr(p)));
  }
  throw SceneError::at(*file, "", "", "a JSON document", "not valid JSON");
}

Value readDataFile(const std::string& path, const std::string* file) {
  TextFile f = readTextFile(path);
  if (!f.ok) throw SceneError::at(*file, "", "", f.expected, f.found);
  return parseDataText(f.text, file);
}

// The object (and component) a message is about. Its path is built only for a message: a
// scene of thousands of objects would otherwise build thousands of path strings per load.
namespace {
struct Where {
  const GameObject* object = nullptr;
  // The component's type (the builder's copy, kept while it builds), and what follows it in
  // the label (": list[0]" for a record): "#Kind", "#Kind: list[0]".
  const std::string* kind = nullptr;
  std::string suffix;
  std::string label() const { return object->path() + (kind ? "#" + *kind : "") + suffix; }
};
}  // namespace

struct SceneBuilder::Pending {
  const std::string* file;  // interned by the builder: stable while it builds
  Where where;
  std::string field, path;
  GameObject* scope;
  std::function<bool(GameObject*)> set;
  // bindings: resolve an object and store its id
  ObjectId* bindingTarget = nullptr;
};

// An object entry with its prefab merged in and its own keys checked: what instantiate builds.
struct SceneBuilder::Entry {
  std::string name, tag;
  bool hasTag = false;
  int8_t active = -1;  // 0 or 1 when the entry says
  Vec3 position, rotation, scale{1, 1, 1};
  Value components;  // the merged entry's list, each component with the file it came from
  const std::string* file = nullptr;
  bool prefab = false;  // a prefab's root: the scope of the references inside it
  // In the tree's blocks, which the parts of the entries expanded before have just freed.
  std::vector<Entry, tree_blocks::Allocator<Entry>> children;
};

namespace {

// Fills a component's or record's fields from one JSON object; unknown keys are errors.
class Filler : public Reflect {
 public:
  // skip: keys the caller reads itself.
  Filler(const Value& j, const std::string& file, Where where, GameObject* scope,
         std::vector<SceneBuilder::Pending>& pending, std::span<const std::string_view> skip = {})
      : j_(j),
        file_(file),
        where_(std::move(where)),
        scope_(scope),
        pending_(pending),
        skip_(skip),
        fieldFile_(&file) {}

  // The members taken go to used, emptied first (a builder's, kept from one component to the
  // next, so that none needs its own).
  void useList(std::vector<const Value*>& used) {
    used.clear();
    used_ = &used;
  }
  // The i-th field asked takes slots[i] when the kind's i-th field has the same name: the member
  // a search would find, matched once before the component's reflect. accounted: how many
  // members are skipped keys or the first of a field's name.
  void plan(const std::vector<const char*>& fields, const Value* const* slots, size_t accounted) {
    planned_ = &fields;
    slots_ = slots;
    accounted_ = accounted;
  }
  // Notes each field name asked, in order.
  void learn(std::vector<const char*>& into) { learning_ = &into; }

  void finish(const std::string& kind) {
    // Every field asked as planned, and every member skipped or a field's: none is unknown.
    if (planned_ && onPlan_ && asked_ == planned_->size() && accounted_ == j_.size()) return;
    for (const Member& m : j_.members()) {
      if (listed(skip_, m.key)) continue;
      if (std::find(used_->begin(), used_->end(), &m.value) != used_->end()) continue;
      throw SceneError::at(fileOf(m.value, file_), where_.label(), m.key, "a field of " + kind,
                           "a field " + kind + " does not have");
    }
  }

  void field(const char* n, bool& v) override {
    if (auto* x = take(n)) {
      if (!x->isBool()) fail(n, "true or false", *x);
      v = x->boolean();
    }
  }
  void field(const char* n, int32_t& v) override {
    if (auto* x = take(n)) {
      // Unsigned values above INT64_MAX read as negative int64: they are out of range too.
      bool ok = x->isWhole() && !(x->isUnsigned() && x->unsignedInteger() > INT32_MAX) &&
                x->integer() >= INT32_MIN && x->integer() <= INT32_MAX;
      // A float converts only within range: 1e20 to int32 is undefined.
      if (x->isFloat()) {
        double d = x->number();
        ok = d >= INT32_MIN && d <= INT32_MAX && d == std::floor(d);
      }
      if (!ok) fail(n, "a whole number", *x);
      v = x->isFloat() ? static_cast<int32_t>(x->number()) : static_cast<int32_t>(x->integer());
    }
  }
  void field(const char* n, float& v) override {
    if (auto* x = take(n)) {
      if (!isFloat(*x)) fail(n, "a number", *x);
      v = toFloat(*x);
    }
  }
  void field(const char* n, std::string& v) override {
    if (auto* x = take(n)) {
      if (!x->isString()) fail(n, "a text", *x);
      v = x->str();
    }
  }
  void field(const char* n, Vec3& v) override {
    if (auto* x = take(n)) v = vec3(*x, n);
  }
  void field(const char* n, Color& v) override {
    if (auto* x = take(n)) {
      if (x->isString()) {
        const std::string& s = x->str();
        unsigned r = 0, g = 0, b = 0;
        if (s.size() != 7 || s[0] != '#' || !hexByte(s, 1, r) || !hexByte(s, 3, g) ||
            !hexByte(s, 5, b))
          fail(n, "a colour \"#rrggbb\" or [r, g, b(, a)]", *x);
        v = {r / 255.0f, g / 255.0f, b / 255.0f, 1};
        return;
      }
      if (!x->isArray() || (x->size() != 3 && x->size() != 4))
        fail(n, "a colour \"#rrggbb\" or [r, g, b(, a)]", *x);
      const auto& e = x->items();
      for (auto& c : e)
        if (!isFloat(c)) fail(n, "a colour \"#rrggbb\" or [r, g, b(, a)]", *x);
      v = {toFloat(e[0]), toFloat(e[1]), toFloat(e[2]), e.size() == 4 ? toFloat(e[3]) : 1.0f};
    }
  }
  void field(const char* n, float (&v)[2]) override {
    if (auto* x = take(n)) {
      if (!x->isArray() || x->size() != 2 || !isFloat(x->items()[0]) || !isFloat(x->items()[1]))
        fail(n, "a pair of numbers [a, b]", *x);
      v[0] = toFloat(x->items()[0]);
      v[1] = toFloat(x->items()[1]);
    }
  }
  void field(const char* n, std::vector<Vec3>& v) override {
    if (auto* x = take(n)) {
      if (!x->isArray()) fail(n, "a list of [x, y, z]", *x);
      v.clear();
      v.reserve(x->size());
      for (auto& e : x->items()) v.push_back(vec3(e, n));
    }
  }
  void field(const char* n, std::vector<std::string>& v) override {
    if (auto* x = take(n)) {
      if (!x->isArray()) fail(n, "a list of texts", *x);
      v.clear();
      for (auto& e : x->items()) {
        if (!e.isString()) fail(n, "a list of texts", *x);
        v.push_back(e.str());
      }
    }
  }
  void field(const char* n, std::vector<Binding>& v) override {
    const Value* x = take(n);
    if (!x) return;
    if (!x->isArray()) fail(n, "a list of bindings", *x);
    v.clear();
    v.reserve(x->size());
    for (auto& e : x->items()) v.push_back(binding(e, n));
    // Object paths resolve once all objects exist; the vector no longer grows.
    for (size_t i = 0; i < v.size(); ++i) {
      std::string path;
      if (v[i].op == Binding::Op::Call)
        path = v[i].object;
      else if (v[i].op == Binding::Op::Activate || v[i].op == Binding::Op::Deactivate)
        path = v[i].target;
      if (path.empty()) continue;
      pending_.push_back({fieldFile_, where_, n, path, scope_, nullptr, &v[i].resolved});
    }
  }
  using Reflect::field;
  void method(const char*, std::function<void()>) override {}
  void method(const char*, std::function<void(int)>) override {}

 protected:
  void refField(const char* n, const RefSetter& set, const std::function<Target()>&) override {
    const Value* x = take(n);
    if (!x || x->isNull()) return;
    if (!x->isString()) fail(n, "an object path", *x);
    pending_.push_back({fieldFile_, where_, n, x->str(), scope_, set, nullptr});
  }
  void listField(const char* n, const std::function<void(size_t)>& resize,
                 const std::function<bool(size_t, GameObject*)>& set,
                 const std::function<size_t()>&, const std::function<Target(size_t)>&) override {
    const Value* x = take(n);
    if (!x) return;
    if (!x->isArray()) fail(n, "a list of object paths", *x);
    resize(x->size());
    for (size_t i = 0; i < x->size(); ++i) {
      const Value& e = x->items()[i];
      if (e.isNull()) continue;
      if (!e.isString()) fail(n, "a list of object paths", *x);
      std::string label = std::string(n) + "[" + std::to_string(i) + "]";
      pending_.push_back({fieldFile_, where_, label, e.str(), scope_,
                          [set, i](GameObject* o) { return set(i, o); }, nullptr});
    }
  }
  void recordList(const char* n, const std::function<void(size_t)>& resize,
                  const std::function<Record&(size_t)>& at) override {
    const Value* x = take(n);
    if (!x) return;
    if (!x->isArray()) fail(n, "a list of records", *x);
    resize(x->size());
    for (size_t i = 0; i < x->size(); ++i) {
      const Value& e = x->items()[i];
      if (!e.isObject()) fail(n, "a list of records {...}", *x);
      Filler sub(
          e, *fieldFile_,
          {where_.object, where_.kind, where_.suffix + ": " + n + "[" + std::to_string(i) + "]"},
          scope_, pending_);
      sub.subject = subject;  // a record's references belong to the component
      at(i).reflect(sub);
      sub.finish(std::string("a ") + n + " entry");
    }
  }

 private:
  // The field's value, whose file then stands for every message and reference of the field.
  const Value* take(const char* n) {
    const Value* v;
    if (planned_ && asked_ < planned_->size() && (*planned_)[asked_] == n) {
      v = slots_[asked_];
    } else {
      v = j_.find(n);
      onPlan_ = false;
    }
    if (learning_) learning_->push_back(n);
    ++asked_;
    if (!v) return nullptr;
    used_->push_back(v);
    fieldFile_ = &fileOf(*v, file_);
    return v;
  }
  [[noreturn]] void fail(const std::string& n, const std::string& expected, const Value& found) {
    throw SceneError::at(*fieldFile_, where_.label(), n, expected, describe(found));
  }
  Vec3 vec3(const Value& x, const char* n) {
    if (!x.isArray() || x.size() != 3 || !isFloat(x.items()[0]) || !isFloat(x.items()[1]) ||
        !isFloat(x.items()[2]))
      fail(n, "three numbers [x, y, z]", x);
    return {toFloat(x.items()[0]), toFloat(x.items()[1]), toFloat(x.items()[2])};
  }
  Binding binding(const Value& e, const char* n) {
    const char* expected =
        "a binding {\"call\": \"Class.method\"(, \"arg\": N, \"object\": PATH)}, "
        "{\"activate\": PATH}, {\"deactivate\": PATH} or {\"load\": SCENE}";
    if (!e.isObject()) fail(n, expected, e);
    Binding b;
    int kinds = 0;
    for (const Member& m : e.members()) {
      const std::string& k = m.key;
      const Value& v = m.value;
      if (k == "call" || k == "activate" || k == "deactivate" || k == "load" || k == "setting" ||
          k == "bind") {
        ++kinds;
        if (!v.isString()) fail(n, expected, e);
        b.target = v.str();
        b.op = k == "call"         ? Binding::Op::Call
               : k == "activate"   ? Binding::Op::Activate
               : k == "deactivate" ? Binding::Op::Deactivate
               : k == "setting"    ? Binding::Op::Setting
               : k == "bind"       ? Binding::Op::Bind
                                   : Binding::Op::Load;
      } else if (k == "arg") {
        // Within int range, so that 4294967297 is not silently taken as 1.
        if (!v.isWhole() || (v.isUnsigned() && v.unsignedInteger() > INT32_MAX) ||
            v.integer() < INT32_MIN || v.integer() > INT32_MAX)
          fail(n, expected, e);
        b.hasArg = true;
        b.arg = static_cast<int>(v.integer());
      } else if (k == "object") {
        if (!v.isString()) fail(n, expected, e);
        b.object = v.str();
      } else {
        fail(n, expected, e);
      }
    }
    if (kinds != 1) fail(n, expected, e);
    if (b.op == Binding::Op::Setting && !settings::find(b.target))
      fail(n, "the key of a player setting", Value::text(b.target, nullptr));
    if (b.op == Binding::Op::Bind && b.target != "reset" && !settings::isAction(b.target))
      fail(n, "an action a key can be bound to, or \"reset\"", Value::text(b.target, nullptr));
    if (b.op == Binding::Op::Call) {
      size_t dot = b.target.find('.');
      if (dot == std::string::npos || dot == 0 || dot + 1 == b.target.size())
        fail(n, "\"Class.method\"", e);
      std::string cls = b.target.substr(0, dot), method = b.target.substr(dot + 1);
      auto probe = createBehaviour(cls);
      if (!probe) fail(n, "the name of a game class", Value::text(cls, nullptr));
      bool found = false;
      struct Probe : Reflect {
        const std::string& want;
        bool& found;
        Probe(const std::string& w, bool& f) : want(w), found(f) {}
        void method(const char* m, std::function<void()>) override { found |= want == m; }
        void method(const char* m, std::function<void(int)>) override { found |= want == m; }
      } probeReflect(method, found);
      probe->reflect(probeReflect);
      if (!found) fail(n, "an operation of " + cls, Value::text(method, nullptr));
    }
    return b;
  }

  const Value& j_;
  const std::string& file_;
  Where where_;
  GameObject* scope_;
  std::vector<SceneBuilder::Pending>& pending_;
  std::span<const std::string_view> skip_;
  const std::string* fieldFile_;  // the file of the value take() found last
  std::vector<const Value*> ownUsed_;
  std::vector<const Value*>* used_ = &ownUsed_;  // the members of j_ that fields took
  const std::vector<const char*>* planned_ = nullptr;
  const Value* const* slots_ = nullptr;
  size_t accounted_ = 0;
  bool onPlan_ = true;  // every field so far taken from its slot
  std::vector<const char*>* learning_ = nullptr;
  size_t asked_ = 0;  // fields asked so far
};

// Hands an override on to a prefab use inside the prefab, as one of that use's own overrides
// (under "." for the use itself): what the used file holds is only known once it is read, and
// merging there changes its components instead of adding a second one of the same type. What
// the outer file says wins over what the use says.
void passOverride(Value& use, const std::string& rest, const Value& ov, const std::string& file,
                  const std::string& at) {
  if (const Value* o = use.find("overrides"); o && !o->isObject())
    throw SceneError::at(file, at, "overrides", "an object {\"Child/Path\": {...}}", describe(*o));
  Value& overrides = use.at("overrides");
  if (overrides.isNull()) overrides = Value(Value::Kind::Object, ov.file());
  Value& slot = overrides.at(rest.empty() ? "." : rest);
  if (slot.isNull()) slot = Value(Value::Kind::Object, ov.file());
  if (!slot.isObject())
    throw SceneError::at(file, at, "overrides", "an object of changes", describe(slot));
  for (const Member& m : ov.members()) {
    Value& have = slot.at(m.key);
    if (m.key == "components" && m.value.isObject() && have.isObject()) {
      for (const Member& c : m.value.members()) {
        Value& fields = have.at(c.key);
        if (c.value.isObject() && fields.isObject())
          for (const Member& f : c.value.members()) fields.at(f.key) = f.value;
        else
          fields = c.value;
      }
    } else {
      have = m.value;
    }
  }
}

// Merges an override object into a prefab entry: plain keys replace, "components" merge
// into the component of the same type. On a prefab use (`use`), a type the entry does not list
// goes on to the used prefab's own component of that type.
void applyOverride(Value& target, const Value& ov, const std::string& file, const std::string& at,
                   bool use) {
  for (const Member& m : ov.members()) {
    if (m.key != "components") {
      target.at(m.key) = m.value;
      continue;
    }
    if (!m.value.isObject())
      throw SceneError::at(file, at, "components", "an object {\"Kind\": {fields}}",
                           describe(m.value));
    if (const Value* list = target.find("components"); list && !list->isArray())
      throw SceneError::at(file, at, "components", "a list of components", describe(*list));
    for (const Member& c : m.value.members()) {
      if (!c.value.isObject())
        throw SceneError::at(file, at, "components", "an object of fields for " + c.key,
                             describe(c.value));
      bool merged = false;
      if (Value* list = target.find("components"))
        for (Value& comp : list->items())
          if (comp.isObject() && text(comp, "type", "") == c.key) {
            for (const Member& f : c.value.members()) comp.at(f.key) = f.value;
            merged = true;
            break;
          }
      if (!merged && use) {
        Value pass(Value::Kind::Object, c.value.file());
        pass.at("components").at(c.key) = c.value;
        passOverride(target, "", pass, file, at);
      } else if (!merged) {
        Value comp = c.value;
        comp.at("type") = Value::text(c.key, c.value.file());
        append(target, "components", comp);
      }
    }
  }
}

// The entry an override path names. A path that reaches a prefab used inside the prefab stops
// at that use, with the rest of the path in `rest`: the used file is read only when it is built.
Value* findChild(Value& entry, std::string_view path, std::string& rest) {
  rest.clear();
  if (path.empty() || path == ".") return &entry;
  size_t slash = path.find('/');
  std::string_view head = path.substr(0, slash);
  Value* children = entry.find("children");
  if (!children || !children->isArray()) return nullptr;
  for (Value& c : children->items())
    if (c.isObject() && text(c, "name", "") == head) {
      if (slash == std::string::npos) return &c;
      std::string_view tail = path.substr(slash + 1);
      if (Value* found = findChild(c, tail, rest)) return found;
      if (!c.find("prefab")) return nullptr;
      rest = tail;
      return &c;
    }
  return nullptr;
}

// Whether path, made canonical, lies inside one of roots (canonical directories).
bool inside(const std::string& path, const std::vector<std::string>& roots) {
  for (const std::string& r : roots)
    if (path.compare(0, r.size(), r) == 0 &&
        (path.size() == r.size() || r.back() == '/' || path[r.size()] == '/'))
      return true;
  return false;
}

// Whether a clip name stays under the sounds folder it is looked up in: no absolute path, no
// step up, no NUL to cut it short.
bool soundInside(const std::string& clip) {
  if (clip.empty()) return true;
  if (clip[0] == '/' || clip.find('\0') != std::string::npos) return false;
  size_t start = 0;
  for (;;) {
    size_t slash = clip.find('/', start);
    if (clip.compare(start, slash == std::string::npos ? std::string::npos : slash - start, "..") ==
        0)
      return false;
    if (slash == std::string::npos) return true;
    start = slash + 1;
  }
}

}  // namespace

SceneBuilder::SceneBuilder(World& world) : world_(world) {}
SceneBuilder::~SceneBuilder() = default;

void SceneBuilder::build(const std::string& file) {
  expand(file);
  World::BuildMark before = world_.markBuild();
  try {
    instantiate();
  } catch (...) {
    world_.dropBuiltSince(before);
    throw;
  }
}

void SceneBuilder::buildText(const std::string& text, const std::string& file) {
  expandText(text, file);
  World::BuildMark before = world_.markBuild();
  try {
    instantiate();
  } catch (...) {
    world_.dropBuiltSince(before);
    throw;
  }
}

void SceneBuilder::expand(const std::string& file) {
  const std::string& stable = intern(file);
  Value root = readRecorded(file, &stable);
  expandRoot(root, stable);
  expandedFile_ = file;
}

ExpandedScene::ExpandedScene() = default;
ExpandedScene::~ExpandedScene() = default;

void SceneBuilder::expand(const std::string& file, std::unique_ptr<ExpandedScene>& previous) {
  if (previous && stillHolds(*previous, file)) {
    ExpandedScene& x = *previous;
    sceneName_ = std::move(x.sceneName);
    root_ = std::move(x.root);
    objects_ = x.objects;
    files_ = std::move(x.files);
    texts_ = std::move(x.texts);
    unreadable_ = std::move(x.unreadable);
    resolved_ = std::move(x.resolved);
    expandedFile_ = file;
    previous.reset();
    return;
  }
  previous.reset();  // before the new tree is made: two at once would only cost memory
  expand(file);
}

bool SceneBuilder::stillHolds(const ExpandedScene& x, const std::string& file) {
  if (x.file != file || x.contentDir != world_.contentDir) return false;
  for (const ReadText& t : x.texts)
    if (!fileHolds(t.path, t.text, t.stamp)) return false;
  for (const std::string& path : x.unreadable) {
    TextFile f = readTextFile(path);
    Value v;
    if (f.ok && parseValue(f.text, &path, v, kMaxJsonDepth) && v.isObject()) return false;
  }
  findRoots(file);
  for (const auto& [key, where] : x.resolved)
    if (resolveNow(key.first, key.second) != where) return false;
  return true;
}

std::unique_ptr<ExpandedScene> SceneBuilder::keep() {
  if (expandedFile_.empty() || !root_) return nullptr;
  auto x = std::make_unique<ExpandedScene>();
  x->file = expandedFile_;
  x->contentDir = world_.contentDir;
  x->sceneName = sceneName_;
  x->root = std::move(root_);
  x->objects = objects_;
  x->files = std::move(files_);
  x->texts = std::move(texts_);
  x->unreadable = std::move(unreadable_);
  x->resolved = std::move(resolved_);
  return x;
}

Value SceneBuilder::readRecorded(const std::string& path, const std::string* file) {
  TextFile f = readTextFile(path);
  if (!f.ok) throw SceneError::at(*file, "", "", f.expected, f.found);
  Value v = parseDataText(f.text, file);
  texts_.push_back({path, std::move(f.text), f.stamp});
  return v;
}

void SceneBuilder::expandText(const std::string& text, const std::string& file) {
  const std::string& stable = intern(file);
  Value root = parseDataText(text, &stable);
  expandRoot(root, stable);
}

void SceneBuilder::expandRoot(Value& root, const std::string& file) {
  if (!root.isObject())
    throw SceneError::at(file, "", "", "a scene object {\"name\": ..., \"objects\": [...]}",
                         describe(root));
  for (const Member& m : root.members()) {
    if (m.key != "name" && m.key != "objects" && m.key != "comment")
      throw SceneError::at(file, "", m.key, "\"name\", \"objects\" or \"comment\"",
                           "an unknown key");
  }
  if (const Value* name = root.find("name")) {
    if (!name->isString()) throw SceneError::at(file, "", "name", "a text", describe(*name));
    sceneName_ = name->str();
  }
  Value* objects = root.find("objects");
  if (!objects || !objects->isArray())
    throw SceneError::at(file, "", "objects", "a list of objects",
                         objects ? describe(*objects) : "nothing");
  findRoots(file);
  for (const Value& o : objects->items()) countUses(o, file);
  root_ = std::make_unique<Entry>();
  root_->children.resize(objects->size());
  for (size_t i = 0; i < objects->size(); ++i)
    expandObject(objects->items()[i], root_->children[i], file, 0);
}

void SceneBuilder::findRoots(const std::string& file) {
  // Prefabs come from the content, or from beside the scene when it is a file of its own.
  std::error_code ec;
  roots_.clear();
  for (const std::string& d : {world_.contentDir, fs::path(file).parent_path().string()}) {
    if (d.empty()) continue;
    fs::path c = fs::weakly_canonical(fs::absolute(d, ec), ec);
    if (!ec) roots_.push_back(c.string());
  }
}

std::string SceneBuilder::parentPath() const {
  std::string p;
  for (const std::string* n : names_) p += (p.empty() ? "" : "/") + *n;
  return p;
}

std::string SceneBuilder::pathOf(const std::string& name) const {
  return names_.empty() ? name : parentPath() + "/" + name;
}

void SceneBuilder::expandObject(Value& j, Entry& out, const std::string& file, int depth) {
  if (!j.isObject())
    throw SceneError::at(file, names_.empty() ? "(scene root)" : parentPath(), "children",
                         "an object entry {\"name\": ...}", describe(j));
  if (depth > 64)
    throw SceneError::at(file, pathOf(text(j, "name", "?")), "children", "a tree at most 64 deep",
                         "deeper");
  if (++objects_ > kMaxObjects)
    throw SceneError::at(file, pathOf(text(j, "name", "?")), "",
                         "a scene of at most " + std::to_string(kMaxObjects) + " objects", "more");

  const std::string* entryFile = &file;
  Value node;  // the entry with its prefab merged in
  const Value* prefabValue = j.find("prefab");
  out.prefab = prefabValue != nullptr;
  if (prefabValue) {
    // A NUL would cut the path short where the system reads it.
    if (!prefabValue->isString() || prefabValue->str().empty() ||
        prefabValue->str().find('\0') != std::string::npos)
      throw SceneError::at(file, pathOf(text(j, "name", "?")), "prefab", "a prefab file path",
                           describe(*prefabValue));
    const std::string& path = prefabValue->str();
    std::string resolved = resolvePrefab(path, file);  // a copy: resolved_ may grow
    if (resolved.empty())
      throw SceneError::at(file, pathOf(text(j, "name", "?")), "prefab",
                           "a prefab file inside the content or the scene's folder",
                           describe(*prefabValue));
    for (auto& f : fileStack_)
      if (f == resolved)
        throw SceneError::at(file, pathOf(text(j, "name", "?")), "prefab",
                             "a prefab that does not include itself",
                             "\"" + resolved + "\", which is already being built");
    // The chain of prefabs that led here, for the limits' messages.
    auto chain = [&] {
      std::string c = file;
      if (!fileStack_.empty()) {
        c.clear();
        for (auto& f : fileStack_) c += (c.empty() ? "" : " > ") + f;
      }
      return c + " > " + resolved;
    };
    if (static_cast<int>(fileStack_.size()) >= kMaxPrefabDepth)
      throw SceneError::at(
          file, pathOf(text(j, "name", "?")), "prefab",
          "prefabs used inside prefabs at most " + std::to_string(kMaxPrefabDepth) + " deep",
          "deeper: " + chain());
    // Refused before anything of it is copied: forty files each using the next twice would
    // otherwise make 2^40 objects.
    size_t adds = objectsOf(resolved, file);
    if (objects_ - 1 + adds > kMaxObjects)
      throw SceneError::at(file, pathOf(text(j, "name", "?")), "prefab",
                           "a scene of at most " + std::to_string(kMaxObjects) + " objects",
                           (adds > kMaxObjects ? "more than " + std::to_string(kMaxObjects)
                                               : std::to_string(objects_ - 1 + adds)) +
                               " with the prefab chain " + chain());
    node = prefab(path, resolved, file);
    mergePrefab(j, node, file, resolved);
    entryFile = &intern(resolved);
    fileStack_.push_back(resolved);
  } else {
    node = std::move(j);
  }
  out.file = entryFile;

  Value& e = node;
  // One pass over the keys; the name is checked first, then the first unknown key in file
  // order.
  const Value *nameValue = nullptr, *position = nullptr, *rotation = nullptr, *scale = nullptr;
  const Value *tagValue = nullptr, *activeValue = nullptr;
  Value* components = nullptr;
  const Member* unknown = nullptr;
  Value* children = nullptr;
  for (Member& m : e.members()) {
    const std::string& k = m.key;
    if (k == "name"sv)
      nameValue = &m.value;
    else if (k == "tag"sv)
      tagValue = &m.value;
    else if (k == "active"sv)
      activeValue = &m.value;
    else if (k == "position"sv)
      position = &m.value;
    else if (k == "rotation"sv)
      rotation = &m.value;
    else if (k == "scale"sv)
      scale = &m.value;
    else if (k == "components"sv)
      components = &m.value;
    else if (k == "children"sv)
      children = &m.value;
    else if (k != "comment"sv && k != "overrides"sv && !unknown)
      unknown = &m;
  }
  out.name = nameValue && nameValue->isString() ? nameValue->str() : "";
  const std::string& name = out.name;
  if (name.empty() || name.find('/') != std::string::npos || name.find('#') != std::string::npos)
    throw SceneError::at(nameValue ? fileOf(*nameValue, *entryFile) : *entryFile, pathOf(name),
                         "name", "a non-empty object name without '/' or '#'",
                         nameValue ? describe(*nameValue) : "nothing");
  if (unknown)
    throw SceneError::at(fileOf(unknown->value, *entryFile), pathOf(name), unknown->key,
                         "name, tag, active, position, rotation, scale, components or children",
                         "an unknown key");
  if (const Value* tag = tagValue; tag && !tag->isString())
    throw SceneError::at(fileOf(*tag, *entryFile), pathOf(name), "tag", "a text", describe(*tag));
  if (const Value* active = activeValue; active && !active->isBool())
    throw SceneError::at(fileOf(*active, *entryFile), pathOf(name), "active", "true or false",
                         describe(*active));
  auto vec = [&](const Value* x, const char* k, Vec3 def) {
    if (!x) return def;
    if (!x->isArray() || x->size() != 3 || !isFloat(x->items()[0]) || !isFloat(x->items()[1]) ||
        !isFloat(x->items()[2]))
      throw SceneError::at(fileOf(*x, *entryFile), pathOf(name), k, "three numbers [x, y, z]",
                           describe(*x));
    return Vec3{toFloat(x->items()[0]), toFloat(x->items()[1]), toFloat(x->items()[2])};
  };
  out.position = vec(position, "position", {});
  out.rotation = vec(rotation, "rotation", {});
  out.scale = vec(scale, "scale", {1, 1, 1});
  if (components && !components->isArray())
    throw SceneError::at(fileOf(*components, *entryFile), pathOf(name), "components",
                         "a list of components", describe(*components));
  // What instantiate reads; the rest of the merged entry goes with this call.
  if (tagValue) {
    out.hasTag = true;
    out.tag = tagValue->str();
  }
  if (activeValue) out.active = activeValue->boolean() ? 1 : 0;
  if (components) out.components = std::move(*components);
  if (children) {
    if (!children->isArray())
      throw SceneError::at(fileOf(*children, *entryFile), pathOf(name), "children",
                           "a list of objects", describe(*children));
    names_.push_back(&name);
    out.children.resize(children->size());
    for (size_t i = 0; i < children->size(); ++i) {
      Value& c = children->items()[i];
      expandObject(c, out.children[i], fileOf(c, *entryFile), depth + 1);
    }
    names_.pop_back();
  }
  if (prefabValue) fileStack_.pop_back();
}

// Merges the using entry j into merged, the prefab's own tree: overrides change values inside
// it, components and children are added to its lists, other keys replace its own.
void SceneBuilder::mergePrefab(Value& j, Value& merged, const std::string& file,
                               const std::string& resolved) {
  (void)resolved;
  for (Member& m : j.members()) {
    const std::string& k = m.key;
    if (k == "prefab") continue;
    if (k == "overrides") {
      if (!m.value.isObject())
        throw SceneError::at(file, pathOf(text(j, "name", "?")), "overrides",
                             "an object {\"Child/Path\": {...}}", describe(m.value));
      for (const Member& o : m.value.members()) {
        std::string rest;
        Value* target = findChild(merged, o.key, rest);
        if (!target)
          throw SceneError::at(file, pathOf(text(merged, "name", "?")), "overrides",
                               "a path inside the prefab", "\"" + o.key + "\"");
        if (!o.value.isObject())
          throw SceneError::at(file, pathOf(text(j, "name", "?")), "overrides",
                               "an object of changes", describe(o.value));
        std::string at = pathOf(text(j, "name", "?"));
        at = o.key == "." ? at : at + "/" + o.key;
        bool use = target != &merged && target->find("prefab");
        if (!rest.empty())
          passOverride(*target, rest, o.value, file, at);
        else
          applyOverride(*target, o.value, file, at, use);
      }
    } else if (k == "components" || k == "children") {
      // Added to the prefab's own list (which an override may have replaced).
      const char* expected = k == "components" ? "a list of components" : "a list of objects";
      if (!m.value.isArray())
        throw SceneError::at(file, pathOf(text(j, "name", "?")), k, expected, describe(m.value));
      if (const Value* have = merged.find(k); have && !have->isArray())
        throw SceneError::at(file, pathOf(text(j, "name", "?")), k, expected, describe(*have));
      for (auto& e : m.value.items()) append(merged, k, e);
    } else {
      merged.at(k) = m.value;
    }
  }
}

const Value& SceneBuilder::readPrefab(const std::string& path, const std::string& resolved,
                                      const std::string& fromFile) {
  auto it = prefabs_.find(resolved);
  if (it != prefabs_.end()) return *it->second;
  std::unique_ptr<Value> v;
  try {
    v = std::make_unique<Value>(readRecorded(resolved, &intern(resolved)));
  } catch (const SceneError& e) {
    throw SceneError(std::string(e.what()) + " (the prefab \"" + path + "\" of " + fromFile + ")");
  }
  if (!v->isObject())
    throw SceneError::at(resolved, "", "", "a prefab object {\"name\": ...}", describe(*v));
  countUses(*v, resolved);
  return *prefabs_.emplace(resolved, std::move(v)).first->second;
}

Value SceneBuilder::prefab(const std::string& path, const std::string& resolved,
                           const std::string& fromFile) {
  const Value& tree = readPrefab(path, resolved, fromFile);
  // Copying a tree costs about as much as parsing it: the last use takes the tree itself.
  if (--uses_[resolved] > 0) return tree;
  Value last = std::move(*prefabs_[resolved]);
  prefabs_.erase(resolved);
  return last;
}

void SceneBuilder::countUses(const Value& entry, const std::string& file) {
  if (!entry.isObject()) return;
  if (const Value* p = entry.find("prefab"); p && p->isString() && !p->str().empty()) {
    const std::string& r = resolvePrefab(p->str(), file);
    if (!r.empty()) ++uses_[r];
  }
  if (const Value* children = entry.find("children"); children && children->isArray())
    for (const Value& c : children->items()) countUses(c, fileOf(c, file));
}

size_t SceneBuilder::objectsOf(const std::string& resolved, const std::string& fromFile) {
  auto it = objectsOf_.find(resolved);
  if (it != objectsOf_.end()) return it->second;
  // A prefab that includes itself, nests too deep or cannot be read counts as one object here:
  // its expansion reports it.
  if (counting_.size() > static_cast<size_t>(kMaxPrefabDepth) ||
      std::find(counting_.begin(), counting_.end(), resolved) != counting_.end())
    return 1;
  const Value* tree = nullptr;
  try {
    tree = &readPrefab(resolved, resolved, fromFile);
  } catch (const SceneError&) {
    unreadable_.push_back(resolved);  // a reload holds only while it stays bad
    return 1;
  }
  counting_.push_back(resolved);
  size_t n = objectsIn(*tree, resolved);
  counting_.pop_back();
  objectsOf_[resolved] = n;
  return n;
}

size_t SceneBuilder::objectsIn(const Value& entry, const std::string& file) {
  constexpr size_t kPast = kMaxObjects + 1;
  if (!entry.isObject()) return 1;
  size_t n = 1;
  if (const Value* p = entry.find("prefab"); p && p->isString() && !p->str().empty()) {
    const std::string& r = resolvePrefab(p->str(), file);
    if (!r.empty()) n = objectsOf(std::string(r), file);
  }
  if (const Value* children = entry.find("children"); children && children->isArray())
    for (const Value& c : children->items()) n = std::min(kPast, n + objectsIn(c, fileOf(c, file)));
  return n;
}

const std::string& SceneBuilder::resolvePrefab(const std::string& path,
                                               const std::string& fromFile) {
  auto key = std::make_pair(fs::path(fromFile).parent_path().string(), path);
  auto it = resolved_.find(key);
  if (it != resolved_.end()) return it->second;
  std::string r = resolveNow(key.first, path);
  return resolved_.emplace(std::move(key), std::move(r)).first->second;
}

std::string SceneBuilder::resolveNow(const std::string& dir, const std::string& path) const {
  // Error codes, not exceptions: a path too long or unreadable is an unopenable prefab,
  // reported with the file's message when it is read.
  std::error_code ec;
  fs::path p = fs::path(dir) / path;
  if (!fs::exists(p, ec) && !world_.contentDir.empty()) p = fs::path(world_.contentDir) / path;
  fs::path canonical = fs::weakly_canonical(fs::absolute(p, ec), ec);
  std::string r = ec ? fs::absolute(p, ec).lexically_normal().string() : canonical.string();
  // Outside the content and the scene's folder: refused by name, never read.
  if (!inside(r, roots_)) r.clear();
  return r;
}

void SceneBuilder::instantiate() {
  if (!root_) return;
  for (Entry& e : root_->children) instantiateObject(e, nullptr, nullptr);
  resolveAll();
}

void SceneBuilder::instantiateObject(Entry& e, GameObject* parent, GameObject* scope) {
  GameObject* o = world_.createObject(e.name, parent);
  if (!parent) built_.push_back(o);
  GameObject* myScope = e.prefab ? o : scope;
  if (e.hasTag) o->setTag(e.tag);
  if (e.active >= 0) EngineAccess::setActiveQuiet(*o, e.active == 1);
  o->transform().setLocalPosition(e.position);
  o->transform().setLocalEulerAngles(e.rotation);
  o->transform().setLocalScale(e.scale);
  const Value& components = e.components;  // the const view: empty when there are none
  // The components' members, and the children's component lists, are asked for at once so
  // that their misses overlap instead of each waiting for the one before.
  for (const Value& c : components.items()) c.prefetchContents();
  for (const Entry& c : e.children) c.components.prefetchContents();
  EngineAccess::reserve(*o, components.size(), e.children.size());
  for (const Value& c : components.items()) buildComponent(c, *o, myScope, fileOf(c, *e.file));
  for (Entry& c : e.children) instantiateObject(c, o, myScope);
}

void SceneBuilder::buildComponent(const Value& c, GameObject& o, GameObject* scope,
                                  const std::string& file) {
  const Value* typeValue = c.isObject() ? c.find("type") : nullptr;
  if (!typeValue || !typeValue->isString())
    throw SceneError::at(file, o.path(), "components", "a component {\"type\": KIND, ...}",
                         describe(c));
  const std::string& type = typeValue->str();
  auto known = kinds_.find(type);
  std::unique_ptr<Component> comp;
  Behaviour* beh = nullptr;
  if (known != kinds_.end() && known->second.make) {
    comp = known->second.make();
  } else {
    MakeComponent make = known == kinds_.end() ? engineMaker(type) : nullptr;
    if (make) {
      comp = make();
    } else {
      auto b = createBehaviour(type);
      if (!b)
        throw SceneError::at(file, o.path(), "type", "an engine component or a game class",
                             "\"" + type + "\", which is neither");
      beh = b.get();
      comp = std::move(b);
    }
    if (known == kinds_.end()) {
      Kind k;
      k.make = make;
      Component* c0 = comp.get();
      k.toggle = dynamic_cast<Toggle*>(c0) != nullptr;
      k.sound = dynamic_cast<SoundSource*>(c0) != nullptr;
      k.button = dynamic_cast<Button*>(c0) != nullptr;
      k.follower = dynamic_cast<PathFollower*>(c0) != nullptr;
      k.guide = dynamic_cast<Guide*>(c0) != nullptr;
      k.vehicleSound = dynamic_cast<VehicleSound*>(c0) != nullptr;
      k.voiceGuide = dynamic_cast<VoiceGuide*>(c0) != nullptr;
      known = kinds_.emplace(type, k).first;
    }
  }
  Kind& kind = known->second;
  Component& added = EngineAccess::add(o, std::move(comp));
  static constexpr std::string_view kOwnKeys[] = {"type"sv, "enabled"sv, "comment"sv};
  const Value* en = nullptr;
  size_t accounted = 0;
  if (kind.planned) {
    // One pass over the members: the first of each name is the one a search would find.
    slots_.assign(kind.fields.size(), nullptr);
    for (const Member& m : c.members()) {
      bool own = listed(kOwnKeys, m.key);
      if (own && !en && m.key == "enabled"sv) en = &m.value;
      long at = kind.placeOf(m.key);
      if (at >= 0 && !slots_[static_cast<size_t>(at)]) {
        slots_[static_cast<size_t>(at)] = &m.value;
        ++accounted;
      } else if (own) {
        ++accounted;
      }
    }
  } else {
    en = c.find("enabled");
  }
  if (en) {
    if (!en->isBool())
      throw SceneError::at(fileOf(*en, file), o.path(), "enabled", "true or false", describe(*en));
    if (beh)
      beh->setEnabled(en->boolean());
    else if (kind.toggle)
      static_cast<Toggle&>(added).setEnabled(en->boolean());
    else
      throw SceneError::at(fileOf(*en, file), o.path(), "enabled",
                           "a component that can be switched off", type);
  }
  Filler filler(c, file, {&o, &known->first, {}}, scope, pending_, kOwnKeys);
  filler.subject = &added;
  filler.useList(used_);
  if (kind.planned)
    filler.plan(kind.fields, slots_.data(), accounted);
  else if (!kind.learnt)
    filler.learn(kind.fields);
  added.reflect(filler);
  filler.finish(type);
  if (!kind.learnt) kind.plan();
  if (kind.sound) {
    auto& sound = static_cast<SoundSource&>(added);
    if (!soundInside(sound.clip)) {
      const Value* clip = c.find("clip");
      throw SceneError::at(clip ? fileOf(*clip, file) : file, o.path() + "#" + type, "clip",
                           "a sound under the content's sounds folder",
                           clip ? describe(*clip) : "\"" + sound.clip + "\"");
    }
  }
  if (kind.sound) sounds_.push_back(static_cast<SoundSource*>(&added));
  if (kind.button && (buttons_.empty() || buttons_.back() != &o)) buttons_.push_back(&o);
  if (beh) world_.registerBehaviour(beh);
  if (kind.follower) world_.followers.push_back(static_cast<PathFollower*>(&added));
  if (kind.guide) world_.guides.push_back(static_cast<Guide*>(&added));
  if (kind.vehicleSound) world_.vehicleSounds.push_back(static_cast<VehicleSound*>(&added));
  if (kind.voiceGuide) world_.voiceGuides.push_back(static_cast<VoiceGuide*>(&added));
}

void SceneBuilder::Kind::plan() {
  learnt = true;
  planned = fields.size() <= kPlaces / 2;
  for (uint32_t i = 0; i < fields.size() && planned; ++i) {
    std::string_view name = fields[i];
    if (name.empty() || placeOf(name) >= 0) {
      planned = false;
      break;
    }
    size_t at = slotOf(name);
    while (!places[at].name.empty()) at = (at + 1) % kPlaces;
    places[at] = {name, i};
  }
  if (!planned) places = {};
}

// As World::findPath, among the objects this load built: the running scene, still there while
// the new one is built beside it, is never a reference's target.
GameObject* SceneBuilder::findPath(std::string_view p, GameObject* scope) const {
  return findPathAmong(built_, p, scope);
}

void SceneBuilder::resolveAll() {
  for (Pending& p : pending_) {
    std::string_view objPath = p.path, kind;
    size_t hash = objPath.find('#');
    if (hash != std::string::npos) {
      kind = objPath.substr(hash + 1);
      objPath = objPath.substr(0, hash);
    }
    GameObject* target = findPath(objPath, p.scope);
    if (!target)
      throw SceneError::at(*p.file, p.where.label(), p.field, "the path of an object in the scene",
                           "\"" + p.path + "\", which names none");
    if (!kind.empty() && !target->componentOfKind(std::string(kind)) && target->tag() != kind)
      throw SceneError::at(*p.file, p.where.label(), p.field,
                           "an object with a " + std::string(kind),
                           "\"" + std::string(objPath) + "\" without one");
    if (p.bindingTarget) {
      *p.bindingTarget = target->id();
      continue;
    }
    if (!p.set(target))
      throw SceneError::at(*p.file, p.where.label(), p.field,
                           "an object carrying the referenced kind",
                           "\"" + p.path + "\" without it");
  }
}

const std::string& SceneBuilder::intern(const std::string& file) {
  for (auto& f : files_)
    if (*f == file) return *f;
  return *files_.emplace_back(std::make_unique<std::string>(file));
}

}  // namespace kb
