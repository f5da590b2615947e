#include "engine/scene_loader.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string_view>

#include "engine/route.h"
#include "engine/textfile.h"
#include "engine/world.h"
#include "platform/behaviour.h"
#include "engine/chasecamera.h"
#include "engine/feedback.h"
#include "engine/guide.h"
#include "platform/pathfollower.h"
#include "platform/reflect.h"
#include "platform/vehicle.h"

namespace kb {

// Objects keep their keys in file order: small objects are faster to build, search and free
// as a vector than as a tree, and the first unknown key reported is the first in the file.
using json = nlohmann::ordered_json;
namespace fs = std::filesystem;

std::string SceneError::printable(const std::string& m) {
  std::string out;
  out.reserve(m.size());
  for (char ch : m) {
    auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7f) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", c);
      out += esc;
    } else {
      out += ch;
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

std::unique_ptr<Component> createEngineComponent(const std::string& kind) {
  using Make = std::unique_ptr<Component> (*)();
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
      {"Route", make<Route>},
      {"Guide", make<Guide>},
  };
  for (const auto& [name, create] : kinds)
    if (kind == name) return create();
  return nullptr;
}

namespace {

std::string describe(const json& v) {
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

// The text at key of an object entry, or def when it is missing or not a text (value() would
// throw a type error that no message names).
std::string text(const json& entry, const char* key, const char* def) {
  auto it = entry.find(key);
  return it != entry.end() && it->is_string() ? it->get<std::string>() : def;
}

// A number a float field can hold: 1e39 would become infinity, and every position or speed
// computed from it, NaN.
bool isFloat(const json& v) {
  if (!v.is_number()) return false;
  double d = v.get<double>();
  return d >= -FLT_MAX && d <= FLT_MAX;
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
bool listed(const char* const* list, const std::string& key) {
  for (; list && *list; ++list)
    if (key == *list) return true;
  return false;
}

json parseJson(const std::string& text, const std::string& file) {
  if (jsonTooDeep(text))
    throw SceneError::at(file, "", "",
                         "JSON nested at most " + std::to_string(kMaxJsonDepth) + " deep",
                         "deeper nesting");
  try {
    return json::parse(text);
  } catch (const json::exception& e) {
    // Syntax errors, and numbers too large for a double (1e400), which the parser reports as
    // out of range.
    std::string what = e.what();
    size_t p = what.find("parse error");
    if (p == std::string::npos) p = what.find("number overflow");
    throw SceneError::at(file, "", "", "a JSON document",
                         "not valid JSON: " + (p == std::string::npos ? what : what.substr(p)));
  }
}

// Files parsed before, by path, with the text they were parsed from. Each level load reads
// the same prefabs again, and copying a parsed tree costs about a third of parsing it. The
// file is still read every time and its text compared: an edited file is parsed afresh. A
// file's tree is kept from its second read on, so that the first load of a scene (the one at
// start-up) pays for no copy.
struct Parsed {
  std::string text;
  std::optional<json> tree;  // none after the first read
};
constexpr size_t kParsedCacheBytes = 8u << 20;  // of text; past that the cache starts over

json readJson(const std::string& file) {
  static std::map<std::string, Parsed> parsed;
  static size_t parsedBytes = 0;
  TextFile f = readTextFile(file);
  if (!f.ok) throw SceneError::at(file, "", "", f.expected, f.found);
  auto it = parsed.find(file);
  bool seen = it != parsed.end() && it->second.text == f.text;
  if (seen && it->second.tree) return *it->second.tree;
  json tree = parseJson(f.text, file);
  if (seen) {
    it->second.tree = tree;
    return tree;
  }
  if (it != parsed.end()) {
    parsedBytes -= it->second.text.size();
    parsed.erase(it);
  }
  if (parsedBytes + f.text.size() > kParsedCacheBytes) {
    parsed.clear();
    parsedBytes = 0;
  }
  if (f.text.size() <= kParsedCacheBytes) {
    parsedBytes += f.text.size();
    parsed.emplace(file, Parsed{std::move(f.text), std::nullopt});
  }
  return tree;
}

}  // namespace

namespace {

// The object (and component) a message is about. Its path is built only for a message: a
// scene of thousands of objects would otherwise build thousands of path strings per load.
struct Where {
  const GameObject* object = nullptr;
  std::string suffix;  // "#Kind", "#Kind: list[0]"
  std::string label() const { return object->path() + suffix; }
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

namespace {

// Fills a component's or record's fields from one JSON object; unknown keys are errors.
class Filler : public Reflect {
 public:
  // skip: keys the caller reads itself, a null-terminated list (or nullptr).
  using Origins = std::unordered_map<const json*, const std::string*>;
  Filler(const json& j, const std::string& file, Where where, GameObject* scope,
         std::vector<SceneBuilder::Pending>& pending, const char* const* skip,
         const Origins& origins)
      : j_(j),
        file_(file),
        where_(std::move(where)),
        scope_(scope),
        pending_(pending),
        skip_(skip),
        origins_(origins),
        fieldFile_(&file) {}

  void finish(const std::string& kind) {
    for (auto it = j_.begin(); it != j_.end(); ++it) {
      if (listed(skip_, it.key())) continue;
      if (std::find_if(used_.begin(), used_.end(), [&](const char* u) { return it.key() == u; }) !=
          used_.end())
        continue;
      throw SceneError::at(fileOf(it.value()), where_.label(), it.key(), "a field of " + kind,
                           "a field " + kind + " does not have");
    }
  }

  void field(const char* n, bool& v) override {
    if (auto* x = take(n)) v = as<bool>(*x, n, "true or false", x->is_boolean());
  }
  void field(const char* n, int32_t& v) override {
    if (auto* x = take(n)) {
      // Unsigned values above INT64_MAX read as negative int64: they are out of range too.
      bool ok = x->is_number_integer() &&
                !(x->is_number_unsigned() && x->get<uint64_t>() > INT32_MAX) &&
                x->get<int64_t>() >= INT32_MIN && x->get<int64_t>() <= INT32_MAX;
      // A float converts only within range: 1e20 to int32 is undefined.
      if (x->is_number_float()) {
        double d = x->get<double>();
        ok = d >= INT32_MIN && d <= INT32_MAX && d == std::floor(d);
      }
      if (!ok) fail(n, "a whole number", *x);
      v = x->is_number_float() ? static_cast<int32_t>(x->get<double>())
                               : static_cast<int32_t>(x->get<int64_t>());
    }
  }
  void field(const char* n, float& v) override {
    if (auto* x = take(n)) {
      if (!isFloat(*x)) fail(n, "a number", *x);
      v = x->get<float>();
    }
  }
  void field(const char* n, std::string& v) override {
    if (auto* x = take(n)) {
      if (!x->is_string()) fail(n, "a text", *x);
      v = x->get<std::string>();
    }
  }
  void field(const char* n, Vec3& v) override {
    if (auto* x = take(n)) v = vec3(*x, n);
  }
  void field(const char* n, Color& v) override {
    if (auto* x = take(n)) {
      if (x->is_string()) {
        std::string s = x->get<std::string>();
        unsigned r = 0, g = 0, b = 0;
        if (s.size() != 7 || s[0] != '#' || !hexByte(s, 1, r) || !hexByte(s, 3, g) ||
            !hexByte(s, 5, b))
          fail(n, "a colour \"#rrggbb\" or [r, g, b(, a)]", *x);
        v = {r / 255.0f, g / 255.0f, b / 255.0f, 1};
        return;
      }
      if (!x->is_array() || (x->size() != 3 && x->size() != 4))
        fail(n, "a colour \"#rrggbb\" or [r, g, b(, a)]", *x);
      for (auto& e : *x)
        if (!isFloat(e)) fail(n, "a colour \"#rrggbb\" or [r, g, b(, a)]", *x);
      v = {(*x)[0].get<float>(), (*x)[1].get<float>(), (*x)[2].get<float>(),
           x->size() == 4 ? (*x)[3].get<float>() : 1.0f};
    }
  }
  void field(const char* n, float (&v)[2]) override {
    if (auto* x = take(n)) {
      if (!x->is_array() || x->size() != 2 || !isFloat((*x)[0]) || !isFloat((*x)[1]))
        fail(n, "a pair of numbers [a, b]", *x);
      v[0] = (*x)[0].get<float>();
      v[1] = (*x)[1].get<float>();
    }
  }
  void field(const char* n, std::vector<Vec3>& v) override {
    if (auto* x = take(n)) {
      if (!x->is_array()) fail(n, "a list of [x, y, z]", *x);
      v.clear();
      for (auto& e : *x) v.push_back(vec3(e, n));
    }
  }
  void field(const char* n, std::vector<std::string>& v) override {
    if (auto* x = take(n)) {
      if (!x->is_array()) fail(n, "a list of texts", *x);
      v.clear();
      for (auto& e : *x) {
        if (!e.is_string()) fail(n, "a list of texts", *x);
        v.push_back(e.get<std::string>());
      }
    }
  }
  void field(const char* n, std::vector<Binding>& v) override {
    const json* x = take(n);
    if (!x) return;
    if (!x->is_array()) fail(n, "a list of bindings", *x);
    v.clear();
    v.reserve(x->size());
    for (auto& e : *x) v.push_back(binding(e, n));
    // Object paths resolve once all objects exist; the vector no longer grows.
    for (size_t i = 0; i < v.size(); ++i) {
      const json& e = (*x)[i];
      std::string path;
      if (v[i].op == Binding::Op::Call)
        path = v[i].object;
      else if (v[i].op != Binding::Op::Load)
        path = v[i].target;
      if (path.empty()) continue;
      pending_.push_back({fieldFile_, where_, n, path, scope_, nullptr, &v[i].resolved});
      (void)e;
    }
  }
  using Reflect::field;
  void method(const char*, std::function<void()>) override {}
  void method(const char*, std::function<void(int)>) override {}

 protected:
  void refField(const char* n, const RefSetter& set, const std::function<Target()>&) override {
    const json* x = take(n);
    if (!x || x->is_null()) return;
    if (!x->is_string()) fail(n, "an object path", *x);
    pending_.push_back({fieldFile_, where_, n, x->get<std::string>(), scope_, set, nullptr});
  }
  void listField(const char* n, const std::function<void(size_t)>& resize,
                 const std::function<bool(size_t, GameObject*)>& set,
                 const std::function<size_t()>&, const std::function<Target(size_t)>&) override {
    const json* x = take(n);
    if (!x) return;
    if (!x->is_array()) fail(n, "a list of object paths", *x);
    resize(x->size());
    for (size_t i = 0; i < x->size(); ++i) {
      const json& e = (*x)[i];
      if (e.is_null()) continue;
      if (!e.is_string()) fail(n, "a list of object paths", *x);
      std::string label = std::string(n) + "[" + std::to_string(i) + "]";
      pending_.push_back({fieldFile_, where_, label, e.get<std::string>(), scope_,
                          [set, i](GameObject* o) { return set(i, o); }, nullptr});
    }
  }
  void recordList(const char* n, const std::function<void(size_t)>& resize,
                  const std::function<Record&(size_t)>& at) override {
    const json* x = take(n);
    if (!x) return;
    if (!x->is_array()) fail(n, "a list of records", *x);
    resize(x->size());
    for (size_t i = 0; i < x->size(); ++i) {
      const json& e = (*x)[i];
      if (!e.is_object()) fail(n, "a list of records {...}", *x);
      Filler sub(e, *fieldFile_,
                 {where_.object, where_.suffix + ": " + n + "[" + std::to_string(i) + "]"}, scope_,
                 pending_, nullptr, origins_);
      sub.subject = subject;  // a record's references belong to the component
      at(i).reflect(sub);
      sub.finish(std::string("a ") + n + " entry");
    }
  }

 private:
  // The field's value, whose file then stands for every message and reference of the field.
  const json* take(const char* n) {
    auto it = j_.find(n);
    if (it == j_.end()) return nullptr;
    used_.push_back(n);
    fieldFile_ = &fileOf(*it);
    return &*it;
  }
  const std::string& fileOf(const json& v) const {
    auto it = origins_.find(&v);
    return it == origins_.end() ? file_ : *it->second;
  }
  [[noreturn]] void fail(const std::string& n, const std::string& expected, const json& found) {
    throw SceneError::at(*fieldFile_, where_.label(), n, expected, describe(found));
  }
  template <class T>
  T as(const json& x, const char* n, const char* expected, bool ok) {
    if (!ok) fail(n, expected, x);
    return x.get<T>();
  }
  Vec3 vec3(const json& x, const char* n) {
    if (!x.is_array() || x.size() != 3 || !isFloat(x[0]) || !isFloat(x[1]) || !isFloat(x[2]))
      fail(n, "three numbers [x, y, z]", x);
    return {x[0].get<float>(), x[1].get<float>(), x[2].get<float>()};
  }
  Binding binding(const json& e, const char* n) {
    const char* expected =
        "a binding {\"call\": \"Class.method\"(, \"arg\": N, \"object\": PATH)}, "
        "{\"activate\": PATH}, {\"deactivate\": PATH} or {\"load\": SCENE}";
    if (!e.is_object()) fail(n, expected, e);
    Binding b;
    int kinds = 0;
    for (auto it = e.begin(); it != e.end(); ++it) {
      const std::string& k = it.key();
      if (k == "call" || k == "activate" || k == "deactivate" || k == "load") {
        ++kinds;
        if (!it->is_string()) fail(n, expected, e);
        b.target = it->get<std::string>();
        b.op = k == "call"         ? Binding::Op::Call
               : k == "activate"   ? Binding::Op::Activate
               : k == "deactivate" ? Binding::Op::Deactivate
                                   : Binding::Op::Load;
      } else if (k == "arg") {
        // Within int range, so that 4294967297 is not silently taken as 1.
        if (!it->is_number_integer() ||
            (it->is_number_unsigned() && it->get<uint64_t>() > INT32_MAX) ||
            it->get<int64_t>() < INT32_MIN || it->get<int64_t>() > INT32_MAX)
          fail(n, expected, e);
        b.hasArg = true;
        b.arg = it->get<int>();
      } else if (k == "object") {
        if (!it->is_string()) fail(n, expected, e);
        b.object = it->get<std::string>();
      } else {
        fail(n, expected, e);
      }
    }
    if (kinds != 1) fail(n, expected, e);
    if (b.op == Binding::Op::Call) {
      size_t dot = b.target.find('.');
      if (dot == std::string::npos || dot == 0 || dot + 1 == b.target.size())
        fail(n, "\"Class.method\"", e);
      std::string cls = b.target.substr(0, dot), method = b.target.substr(dot + 1);
      auto probe = createBehaviour(cls);
      if (!probe) fail(n, "the name of a game class", json(cls));
      bool found = false;
      struct Probe : Reflect {
        const std::string& want;
        bool& found;
        Probe(const std::string& w, bool& f) : want(w), found(f) {}
        void field(const char*, bool&) override {}
        void field(const char*, int32_t&) override {}
        void field(const char*, float&) override {}
        void field(const char*, std::string&) override {}
        void field(const char*, Vec3&) override {}
        void field(const char*, Color&) override {}
        void field(const char*, float (&)[2]) override {}
        void field(const char*, std::vector<Binding>&) override {}
        void field(const char*, std::vector<Vec3>&) override {}
        void field(const char*, std::vector<std::string>&) override {}
        using Reflect::field;
        void method(const char* m, std::function<void()>) override { found |= want == m; }
        void method(const char* m, std::function<void(int)>) override { found |= want == m; }
        void refField(const char*, const RefSetter&, const std::function<Target()>&) override {}
        void listField(const char*, const std::function<void(size_t)>&,
                       const std::function<bool(size_t, GameObject*)>&,
                       const std::function<size_t()>&,
                       const std::function<Target(size_t)>&) override {}
        void recordList(const char*, const std::function<void(size_t)>&,
                        const std::function<Record&(size_t)>&) override {}
      } probeReflect(method, found);
      probe->reflect(probeReflect);
      if (!found) fail(n, "an operation of " + cls, json(method));
    }
    return b;
  }

  const json& j_;
  const std::string& file_;
  Where where_;
  GameObject* scope_;
  std::vector<SceneBuilder::Pending>& pending_;
  const char* const* skip_;
  const Origins& origins_;
  const std::string* fieldFile_;   // the file of the value take() found last
  std::vector<const char*> used_;  // the keys of j_ that fields took
};

// Hands an override on to a prefab use inside the prefab, as one of that use's own overrides
// (under "." for the use itself): what the used file holds is only known once it is read, and
// merging there changes its components instead of adding a second one of the same type. What
// the outer file says wins over what the use says.
void passOverride(json& use, const std::string& rest, const json& ov, const std::string& file,
                  const std::string& at) {
  if (use.contains("overrides") && !use["overrides"].is_object())
    throw SceneError::at(file, at, "overrides", "an object {\"Child/Path\": {...}}",
                         describe(use["overrides"]));
  json& slot = use["overrides"][rest.empty() ? "." : rest];
  if (slot.is_null()) slot = json::object();
  if (!slot.is_object())
    throw SceneError::at(file, at, "overrides", "an object of changes", describe(slot));
  for (auto it = ov.begin(); it != ov.end(); ++it) {
    json& have = slot[it.key()];
    if (it.key() == "components" && it->is_object() && have.is_object()) {
      for (auto c = it->begin(); c != it->end(); ++c) {
        json& fields = have[c.key()];
        if (c->is_object() && fields.is_object())
          for (auto f = c->begin(); f != c->end(); ++f) fields[f.key()] = *f;
        else
          fields = *c;
      }
    } else {
      have = *it;
    }
  }
}

// Merges an override object into a prefab entry: plain keys replace, "components" merge
// into the component of the same type. On a prefab use (`use`), a type the entry does not list
// goes on to the used prefab's own component of that type.
void applyOverride(json& target, const json& ov, const std::string& file, const std::string& at,
                   bool use) {
  for (auto it = ov.begin(); it != ov.end(); ++it) {
    if (it.key() == "components") {
      if (!it->is_object())
        throw SceneError::at(file, at, "components", "an object {\"Kind\": {fields}}",
                             describe(*it));
      if (target.contains("components") && !target["components"].is_array())
        throw SceneError::at(file, at, "components", "a list of components",
                             describe(target["components"]));
      for (auto c = it->begin(); c != it->end(); ++c) {
        if (!c->is_object())
          throw SceneError::at(file, at, "components", "an object of fields for " + c.key(),
                               describe(*c));
        bool merged = false;
        if (target.contains("components"))
          for (auto& comp : target["components"])
            if (comp.is_object() && text(comp, "type", "") == c.key()) {
              for (auto f = c->begin(); f != c->end(); ++f) comp[f.key()] = *f;
              merged = true;
              break;
            }
        if (!merged && use) {
          json pass = json::object();
          pass["components"][c.key()] = *c;
          passOverride(target, "", pass, file, at);
        } else if (!merged) {
          json comp = *c;
          comp["type"] = c.key();
          target["components"].push_back(comp);
        }
      }
    } else {
      target[it.key()] = *it;
    }
  }
}

// The entry an override path names. A path that reaches a prefab used inside the prefab stops
// at that use, with the rest of the path in `rest`: the used file is read only when it is built.
json* findChild(json& entry, const std::string& path, std::string& rest) {
  rest.clear();
  if (path.empty() || path == ".") return &entry;
  size_t slash = path.find('/');
  std::string head = path.substr(0, slash);
  if (!entry.contains("children")) return nullptr;
  for (auto& c : entry["children"])
    if (c.is_object() && text(c, "name", "") == head) {
      if (slash == std::string::npos) return &c;
      std::string tail = path.substr(slash + 1);
      if (json* found = findChild(c, tail, rest)) return found;
      if (!c.contains("prefab")) return nullptr;
      rest = tail;
      return &c;
    }
  return nullptr;
}

}  // namespace

SceneBuilder::SceneBuilder(World& world) : world_(world) {}
SceneBuilder::~SceneBuilder() = default;

void SceneBuilder::build(const std::string& file) {
  json root = readJson(file);
  buildRoot(root, file);
}

void SceneBuilder::buildText(const std::string& text, const std::string& file) {
  json root = parseJson(text, file);
  buildRoot(root, file);
}

void SceneBuilder::buildRoot(json& root, const std::string& file) {
  if (!root.is_object())
    throw SceneError::at(file, "", "", "a scene object {\"name\": ..., \"objects\": [...]}",
                         describe(root));
  for (auto it = root.begin(); it != root.end(); ++it) {
    if (it.key() != "name" && it.key() != "objects" && it.key() != "comment")
      throw SceneError::at(file, "", it.key(), "\"name\", \"objects\" or \"comment\"",
                           "an unknown key");
  }
  if (root.contains("name")) {
    if (!root["name"].is_string())
      throw SceneError::at(file, "", "name", "a text", describe(root["name"]));
    sceneName_ = root["name"].get<std::string>();
  }
  if (!root.contains("objects") || !root["objects"].is_array())
    throw SceneError::at(file, "", "objects", "a list of objects",
                         root.contains("objects") ? describe(root["objects"]) : "nothing");
  try {
    const std::string& stable = intern(file);
    countUses(root["objects"], file);
    for (json& o : root["objects"]) {
      buildObject(o, nullptr, nullptr, stable, 0);
      o = nullptr;  // built: its memory goes to the objects that follow
    }
    resolveAll();
  } catch (...) {
    world_.unloadScene();
    throw;
  }
}

const std::string& SceneBuilder::intern(const std::string& file) {
  for (auto& f : files_)
    if (*f == file) return *f;
  return *files_.emplace_back(std::make_unique<std::string>(file));
}

const std::string& SceneBuilder::resolvePrefab(const std::string& path,
                                               const std::string& fromFile) {
  fs::path dir = fs::path(fromFile).parent_path();
  auto key = std::make_pair(dir.string(), path);
  auto it = resolved_.find(key);
  if (it != resolved_.end()) return it->second;
  // Error codes, not exceptions: a path too long or unreadable is an unopenable prefab,
  // reported with the file's message when it is read.
  std::error_code ec;
  fs::path p = dir / path;
  if (!fs::exists(p, ec) && !world_.contentDir.empty()) p = fs::path(world_.contentDir) / path;
  fs::path canonical = fs::weakly_canonical(p, ec);
  return resolved_.emplace(std::move(key), ec ? p.lexically_normal().string() : canonical.string())
      .first->second;
}

void SceneBuilder::countUses(const json& tree, const std::string& fromFile) {
  std::vector<const json*> stack{&tree};
  while (!stack.empty()) {
    const json* v = stack.back();
    stack.pop_back();
    if (v->is_object()) {
      auto it = v->find("prefab");
      if (it != v->end() && it->is_string()) {
        try {
          ++uses_[resolvePrefab(it->get_ref<const std::string&>(), fromFile)];
        } catch (const std::exception&) {
          // a path the file system refuses: building it reports that
        }
      }
    }
    // Components never hold objects that are built, and they are most of a tree.
    bool object = v->is_object();
    for (auto c = v->begin(); c != v->end(); ++c)
      if (c->is_structured() && !(object && c.key() == "components")) stack.push_back(&*c);
  }
}

json SceneBuilder::prefab(const std::string& path, const std::string& fromFile,
                          std::string* resolved) {
  std::string key = resolvePrefab(path, fromFile);  // a copy: resolved_ may grow below
  *resolved = key;
  auto it = prefabs_.find(key);
  if (it == prefabs_.end()) {
    std::unique_ptr<json> j;
    try {
      j = std::make_unique<json>(readJson(key));
    } catch (const SceneError& e) {
      throw SceneError(std::string(e.what()) + " (the prefab \"" + path + "\" of " + fromFile +
                       ")");
    }
    if (!j->is_object())
      throw SceneError::at(key, "", "", "a prefab object {\"name\": ...}", describe(*j));
    countUses(*j, key);
    it = prefabs_.emplace(key, std::move(j)).first;
  }
  // Copying a parsed tree, and freeing both copies later, costs about as much as parsing it:
  // the last use takes the tree itself.
  int& left = uses_[key];
  if (--left > 0) return *it->second;
  json last = std::move(*it->second);
  prefabs_.erase(it);
  return last;
}

const std::string& SceneBuilder::fileOf(const json& v, const std::string& otherwise) const {
  auto it = origin_.find(&v);
  return it == origin_.end() ? otherwise : *it->second;
}

// After use's keys went into merged (its prefab's tree): marks every value that came from use
// with use's own file (or, for a value that itself came from further out, that file).
void SceneBuilder::markOrigins(json& merged, const json& use, const std::string& file,
                               std::vector<const json*>& marked, int& inChildren) {
  bool deep = false;  // marking inside a child entry of merged, which its build may free
  auto mark = [&](const json& at, const json& from) {
    origin_[&at] = &fileOf(from, file);
    marked.push_back(&at);
    inChildren += deep;
  };
  // Looks without adding: a new key could move the values already marked.
  auto find = [](json& in, const std::string& k) -> json* {
    if (!in.is_object()) return nullptr;
    auto it = in.find(k);
    return it == in.end() ? nullptr : &*it;
  };
  // An override handed on to a prefab used inside: its values wait in the use's overrides.
  auto markPassed = [&](json& slot, const json& ov) {
    for (auto it = ov.begin(); it != ov.end(); ++it) {
      json* at = find(slot, it.key());
      if (!at) continue;
      if (it.key() == "components" && it->is_object() && at->is_object()) {
        for (auto c = it->begin(); c != it->end(); ++c) {
          json* fields = find(*at, c.key());
          if (!fields || !c->is_object() || !fields->is_object()) continue;
          for (auto f = c->begin(); f != c->end(); ++f)
            if (json* v = find(*fields, f.key())) mark(*v, *f);
        }
      } else {
        mark(*at, *it);
      }
    }
  };
  for (auto it = use.begin(); it != use.end(); ++it) {
    const std::string& k = it.key();
    if (k == "prefab") continue;
    json* at = find(merged, k);
    if (k == "components" || k == "children") {
      // Added at the end of the prefab's own list.
      if (!at || !at->is_array() || !it->is_array() || at->size() < it->size()) continue;
      size_t first = at->size() - it->size();
      for (size_t i = 0; i < it->size(); ++i) mark((*at)[first + i], (*it)[i]);
    } else if (k != "overrides") {
      if (at) mark(*at, *it);
    } else if (it->is_object()) {
      for (auto o = it->begin(); o != it->end(); ++o) {
        std::string rest;
        json* target = findChild(merged, o.key(), rest);
        if (!target || !o->is_object()) continue;
        deep = target != &merged;
        bool passedOn = target != &merged && target->contains("prefab");
        json* overrides = passedOn ? find(*target, "overrides") : nullptr;
        if (!rest.empty()) {
          if (json* slot = overrides ? find(*overrides, rest) : nullptr) markPassed(*slot, *o);
          continue;
        }
        for (auto ch = o->begin(); ch != o->end(); ++ch) {
          if (ch.key() != "components") {
            if (json* v = find(*target, ch.key())) mark(*v, *ch);
            continue;
          }
          if (!ch->is_object()) continue;
          json* list = find(*target, "components");
          for (auto c = ch->begin(); c != ch->end(); ++c) {
            if (!c->is_object()) continue;
            json* comp = nullptr;
            if (list && list->is_array())
              for (json& x : *list)
                if (x.is_object() && text(x, "type", "") == c.key()) {
                  comp = &x;
                  break;
                }
            if (!comp) {
              // Handed on to the used prefab's own component of that type.
              json* self = overrides ? find(*overrides, ".") : nullptr;
              json* comps = self ? find(*self, "components") : nullptr;
              json* fields = comps ? find(*comps, c.key()) : nullptr;
              if (fields && fields->is_object())
                for (auto f = c->begin(); f != c->end(); ++f)
                  if (json* v = find(*fields, f.key())) mark(*v, *f);
              continue;
            }
            // A component the override added holds nothing else: all of it is the override's.
            bool added = true;
            for (auto f = comp->begin(); f != comp->end(); ++f)
              added &= f.key() == "type" || c->contains(f.key());
            // (Each field is marked too: one may come from a file further out.)
            if (added) mark(*comp, *c);
            for (auto f = c->begin(); f != c->end(); ++f)
              if (json* v = find(*comp, f.key())) mark(*v, *f);
          }
        }
      }
    }
  }
}

void SceneBuilder::buildObject(json& j, GameObject* parent, GameObject* scope,
                               const std::string& file, int depth) {
  // The path of an object under parent, for messages only.
  auto pathOf = [parent](const std::string& name) {
    return parent ? parent->path() + "/" + name : name;
  };
  if (!j.is_object())
    throw SceneError::at(file, parent ? parent->path() : "(scene root)", "children",
                         "an object entry {\"name\": ...}", describe(j));
  if (depth > 64)
    throw SceneError::at(file, pathOf(text(j, "name", "?")), "children", "a tree at most 64 deep",
                         "deeper");

  json* entry = &j;
  json merged;
  std::vector<const json*> marked;  // values of merged that another file set
  int markedInChildren = 0;
  const std::string* entryFile = &file;
  auto prefabIt = j.find("prefab");
  bool isPrefab = prefabIt != j.end();
  if (isPrefab) {
    // A NUL would cut the path short where the system reads it.
    if (!prefabIt->is_string() || prefabIt->get_ref<const std::string&>().empty() ||
        prefabIt->get_ref<const std::string&>().find('\0') != std::string::npos)
      throw SceneError::at(file, pathOf(text(j, "name", "?")), "prefab", "a prefab file path",
                           describe(*prefabIt));
    std::string resolved;
    merged = prefab(prefabIt->get<std::string>(), file, &resolved);
    for (auto& f : fileStack_)
      if (f == resolved)
        throw SceneError::at(file, pathOf(text(j, "name", "?")), "prefab",
                             "a prefab that does not include itself",
                             "\"" + resolved + "\", which is already being built");
    for (auto it = j.begin(); it != j.end(); ++it) {
      const std::string& k = it.key();
      if (k == "prefab") continue;
      if (k == "overrides") {
        if (!it->is_object())
          throw SceneError::at(file, pathOf(text(j, "name", "?")), "overrides",
                               "an object {\"Child/Path\": {...}}", describe(*it));
        for (auto o = it->begin(); o != it->end(); ++o) {
          std::string rest;
          json* target = findChild(merged, o.key(), rest);
          if (!target)
            throw SceneError::at(file, pathOf(text(merged, "name", "?")), "overrides",
                                 "a path inside the prefab", "\"" + o.key() + "\"");
          if (!o->is_object())
            throw SceneError::at(file, pathOf(text(j, "name", "?")), "overrides",
                                 "an object of changes", describe(*o));
          std::string at = pathOf(text(j, "name", "?"));
          at = o.key() == "." ? at : at + "/" + o.key();
          bool use = target != &merged && target->contains("prefab");
          if (!rest.empty())
            passOverride(*target, rest, *o, file, at);
          else
            applyOverride(*target, *o, file, at, use);
        }
      } else if (k == "components" || k == "children") {
        // Added to the prefab's own list (which an override may have replaced).
        const char* expected = k == "components" ? "a list of components" : "a list of objects";
        if (!it->is_array())
          throw SceneError::at(file, pathOf(text(j, "name", "?")), k, expected, describe(*it));
        if (merged.contains(k) && !merged[k].is_array())
          throw SceneError::at(file, pathOf(text(j, "name", "?")), k, expected,
                               describe(merged[k]));
        for (auto& e : *it) merged[k].push_back(e);
      } else {
        merged[k] = *it;
      }
    }
    markOrigins(merged, j, file, marked, markedInChildren);
    marksInChildren_ += markedInChildren;
    entry = &merged;
    entryFile = &intern(resolved);
    fileStack_.push_back(resolved);
  }

  json& e = *entry;
  auto key = [&e](const char* k) -> json* {
    auto it = e.find(k);
    return it == e.end() ? nullptr : &*it;
  };
  static const char* const kKeys[] = {"name",     "tag",       "active",     "position",
                                      "rotation", "scale",     "components", "children",
                                      "comment",  "overrides", nullptr};
  const json* nameValue = key("name");
  std::string name = nameValue && nameValue->is_string() ? nameValue->get<std::string>() : "";
  if (name.empty() || name.find('/') != std::string::npos || name.find('#') != std::string::npos)
    throw SceneError::at(nameValue ? fileOf(*nameValue, *entryFile) : *entryFile, pathOf(name),
                         "name", "a non-empty object name without '/' or '#'",
                         nameValue ? describe(*nameValue) : "nothing");
  for (auto it = e.begin(); it != e.end(); ++it)
    if (!listed(kKeys, it.key()))
      throw SceneError::at(fileOf(it.value(), *entryFile), pathOf(name), it.key(),
                           "name, tag, active, position, rotation, scale, components or children",
                           "an unknown key");

  GameObject* o = world_.createObject(name, parent);
  GameObject* myScope = isPrefab ? o : scope;
  if (const json* tag = key("tag")) {
    if (!tag->is_string())
      throw SceneError::at(fileOf(*tag, *entryFile), pathOf(name), "tag", "a text", describe(*tag));
    o->setTag(tag->get<std::string>());
  }
  if (const json* active = key("active")) {
    if (!active->is_boolean())
      throw SceneError::at(fileOf(*active, *entryFile), pathOf(name), "active", "true or false",
                           describe(*active));
    o->setActiveQuiet(active->get<bool>());
  }
  auto vec = [&](const char* k, Vec3 def) {
    const json* x = key(k);
    if (!x) return def;
    if (!x->is_array() || x->size() != 3 || !isFloat((*x)[0]) || !isFloat((*x)[1]) ||
        !isFloat((*x)[2]))
      throw SceneError::at(fileOf(*x, *entryFile), pathOf(name), k, "three numbers [x, y, z]",
                           describe(*x));
    return Vec3{(*x)[0].get<float>(), (*x)[1].get<float>(), (*x)[2].get<float>()};
  };
  o->transform().setLocalPosition(vec("position", {}));
  o->transform().setLocalEulerAngles(vec("rotation", {}));
  o->transform().setLocalScale(vec("scale", {1, 1, 1}));

  if (const json* components = key("components")) {
    if (!components->is_array())
      throw SceneError::at(fileOf(*components, *entryFile), pathOf(name), "components",
                           "a list of components", describe(*components));
    for (const json& c : *components) buildComponent(c, *o, myScope, fileOf(c, *entryFile));
  }
  if (json* children = key("children")) {
    if (!children->is_array())
      throw SceneError::at(fileOf(*children, *entryFile), pathOf(name), "children",
                           "a list of objects", describe(*children));
    for (json& c : *children) {
      buildObject(c, o, myScope, fileOf(c, *entryFile), depth + 1);
      // Built: its memory goes to the objects that follow, unless values marked with their
      // file may lie inside (a freed address could come back as another value).
      if (marksInChildren_ == 0) c = nullptr;
    }
  }
  for (const json* v : marked) origin_.erase(v);
  marksInChildren_ -= markedInChildren;
  if (isPrefab) fileStack_.pop_back();
}

void SceneBuilder::buildComponent(const json& c, GameObject& o, GameObject* scope,
                                  const std::string& file) {
  auto typeIt = c.is_object() ? c.find("type") : c.end();
  if (!c.is_object() || typeIt == c.end() || !typeIt->is_string())
    throw SceneError::at(file, o.path(), "components", "a component {\"type\": KIND, ...}",
                         describe(c));
  const std::string& type = typeIt->get_ref<const std::string&>();
  std::unique_ptr<Component> comp = createEngineComponent(type);
  Behaviour* beh = nullptr;
  if (!comp) {
    auto b = createBehaviour(type);
    if (!b)
      throw SceneError::at(file, o.path(), "type", "an engine component or a game class",
                           "\"" + type + "\", which is neither");
    beh = b.get();
    comp = std::move(b);
  }
  Component& added = o.add(std::move(comp));
  if (auto en = c.find("enabled"); en != c.end()) {
    if (!en->is_boolean())
      throw SceneError::at(fileOf(*en, file), o.path(), "enabled", "true or false", describe(*en));
    if (beh)
      beh->setEnabled(en->get<bool>());
    else if (auto* t = dynamic_cast<Toggle*>(&added))
      t->setEnabled(en->get<bool>());
    else
      throw SceneError::at(fileOf(*en, file), o.path(), "enabled",
                           "a component that can be switched off", type);
  }
  static const char* const kOwnKeys[] = {"type", "enabled", "comment", nullptr};
  Filler filler(c, file, {&o, "#" + type}, scope, pending_, kOwnKeys, origin_);
  filler.subject = &added;
  added.reflect(filler);
  filler.finish(type);
  if (beh) world_.registerBehaviour(beh);
  if (auto* f = dynamic_cast<PathFollower*>(&added)) world_.followers.push_back(f);
  if (auto* g = dynamic_cast<Guide*>(&added)) world_.guides.push_back(g);
}

void SceneBuilder::resolveAll() {
  for (Pending& p : pending_) {
    std::string_view objPath = p.path, kind;
    size_t hash = objPath.find('#');
    if (hash != std::string::npos) {
      kind = objPath.substr(hash + 1);
      objPath = objPath.substr(0, hash);
    }
    GameObject* target = world_.findPath(objPath, p.scope);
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

}  // namespace kb
