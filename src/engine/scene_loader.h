#pragma once
// Builds a scene from its JSON file: objects, components, behaviours, prefabs, references.
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include <string_view>

#include "engine/scene_value.h"
#include "engine/textfile.h"
#include "platform/object.h"

namespace kb {

class World;
struct ExpandedScene;

// A file an expansion depends on, as it was read.
struct ReadText {
  std::string path, text;
  FileStamp stamp;
};

// One clear message: file, object path, field, what was expected and what was found. One line
// of printable text: control characters a file put in a name or key (a NUL would cut the
// message short for every reader of what()) are shown as \u00XX, and bytes that are not UTF-8
// (the first bytes of a binary file, a path's) as \xXX.
struct SceneError : std::runtime_error {
  explicit SceneError(const std::string& m) : std::runtime_error(printable(m)) {}
  static std::string printable(const std::string& m);
  static SceneError at(const std::string& file, const std::string& object, const std::string& field,
                       const std::string& expected, const std::string& found);
};

// Reads and parses a data file as scene files are read, with their messages: a file that is no
// regular file, is too large, nests too deep or is not JSON throws SceneError. The values carry
// *file, which must outlive them.
Value readDataFile(const std::string& path, const std::string* file);
Value parseDataText(const std::string& text, const std::string* file);

// Engine component kinds by the names scene data uses.
std::unique_ptr<Component> createEngineComponent(const std::string& kind);

// Builds a scene in two phases. expand() reads the scene file and every prefab it uses, merges
// each prefab with the keys and overrides of its use, and checks each object entry, counting
// what the scene would build; nothing exists in the world yet. instantiate() then makes the
// objects, components and fields and resolves references. A load that fails in either phase
// leaves the world as it was before it.
class SceneBuilder {
 public:
  // What one load may build: far above any real scene (the biggest has about 19,000 objects),
  // far below what would exhaust memory. Counted while expanding, before anything is built.
  static constexpr size_t kMaxObjects = 250000;
  // Prefabs used inside prefabs, at most this deep (real content nests two deep).
  static constexpr int kMaxPrefabDepth = 16;

  explicit SceneBuilder(World& world);
  ~SceneBuilder();
  // Both phases; on failure the objects built so far are removed again.
  void build(const std::string& file);
  // Builds from text as if it were the content of file: prefab paths resolve next to file,
  // and messages name it.
  void buildText(const std::string& text, const std::string& file);

  void expand(const std::string& file);
  // The same, taking *previous (what an earlier load of a file expanded, see keep()) as it is
  // when it was made from this file and every file it read still reads the same, byte for
  // byte, with every prefab path resolving where it did. Otherwise *previous is dropped before
  // the file is expanded anew.
  void expand(const std::string& file, std::unique_ptr<ExpandedScene>& previous);
  void expandText(const std::string& text, const std::string& file);
  // Adds the expanded scene's objects to the world beside whatever is there. On failure what
  // it added is still there: the caller removes it (World::dropBuiltSince).
  void instantiate();

  // After a successful instantiate of a file's expansion: the expansion, for the next load of
  // the same file. The builder is done with it.
  std::unique_ptr<ExpandedScene> keep();

  const std::string& sceneName() const { return sceneName_; }
  size_t objectCount() const { return objects_; }
  // What instantiate made that the load's last steps start: sound sources in scene order, and
  // the objects carrying a Button.
  const std::vector<SoundSource*>& sounds() const { return sounds_; }
  const std::vector<GameObject*>& buttons() const { return buttons_; }

  struct Pending;  // a reference waiting for every object to exist
  struct Entry;    // an object entry, expanded
  // What a component type makes and which of the world's lists its components join. Every
  // component of one type has the same class, so a load looks the type up and tests its class
  // once rather than once per component.
  struct Kind {
    std::unique_ptr<Component> (*make)() = nullptr;  // an engine component's; else a game class
    bool toggle = false, sound = false, button = false, follower = false, guide = false,
         vehicleSound = false, voiceGuide = false;
    // The field names its reflect asks for, in the order asked, as the first component of the
    // type asked them, and each name's place there: a later component's members are matched
    // to their fields in one pass instead of a search per field. Names asked twice, or more
    // names than the table holds, leave the type unplanned.
    std::vector<const char*> fields;
    struct Place {
      std::string_view name;
      uint32_t at = 0;
    };
    static constexpr size_t kPlaces = 64;
    std::array<Place, kPlaces> places;  // open addressing on size and end characters
    bool learnt = false, planned = false;
    static size_t slotOf(std::string_view key) {
      return (key.size() * 7 + static_cast<unsigned char>(key.front()) * 3 +
              static_cast<unsigned char>(key.back())) %
             kPlaces;
    }
    // The key's place among fields, or -1.
    long placeOf(std::string_view key) const {
      if (key.empty()) return -1;
      for (size_t i = slotOf(key);; i = (i + 1) % kPlaces) {
        if (places[i].name.empty()) return -1;
        if (places[i].name == key) return places[i].at;
      }
    }
    void plan();  // after learning: fills places, or leaves the type unplanned
  };

 private:
  void expandRoot(Value& root, const std::string& file);
  void expandObject(Value& j, Entry& out, const std::string& file, int depth);
  void mergePrefab(Value& j, Value& merged, const std::string& file, const std::string& resolved);
  void instantiateObject(Entry& e, GameObject* parent, GameObject* scope);
  void buildComponent(const Value& c, GameObject& o, GameObject* scope, const std::string& file);
  // The parsed prefab file at a resolved path, read once per load while uses of it remain.
  const Value& readPrefab(const std::string& path, const std::string& resolved,
                          const std::string& fromFile);
  // A use's own copy of the prefab's tree: the tree itself at its last counted use.
  Value prefab(const std::string& path, const std::string& resolved, const std::string& fromFile);
  // Counts the prefab uses in an entry's tree as uses still to come.
  void countUses(const Value& entry, const std::string& file);
  // The resolved path of a prefab, or empty when it lies outside the places prefabs may be.
  const std::string& resolvePrefab(const std::string& path, const std::string& fromFile);
  std::string resolveNow(const std::string& dir, const std::string& path) const;
  // Where prefabs may be for a scene file: the content and the file's folder.
  void findRoots(const std::string& file);
  // Reads and parses a file the expansion depends on, keeping its text to check it against.
  Value readRecorded(const std::string& path, const std::string* file);
  bool stillHolds(const ExpandedScene& x, const std::string& file);
  // The most objects a use of the prefab at resolved can add, as its file says (capped just
  // past the limit).
  size_t objectsOf(const std::string& resolved, const std::string& fromFile);
  size_t objectsIn(const Value& entry, const std::string& file);
  void resolveAll();
  GameObject* findPath(std::string_view path, GameObject* scope) const;
  // The path of the object entry being expanded, for messages.
  std::string pathOf(const std::string& name) const;
  std::string parentPath() const;
  // A stable copy of a file name, for values and references that name it.
  const std::string& intern(const std::string& file);

  World& world_;
  std::string sceneName_;
  std::unique_ptr<Entry> root_;  // the scene's objects, as children of an unnamed root
  std::map<std::string, std::unique_ptr<Value>> prefabs_;
  std::map<std::string, size_t> objectsOf_;
  // Uses of each prefab met so far in files read and not yet expanded. A prefab inside a
  // prefab used twice is counted once: its tree is then moved out early and read again at the
  // next use, which costs time only.
  std::map<std::string, int> uses_;
  std::vector<std::string> counting_;  // prefabs being counted, inner last
  // Resolved prefab paths by the referring file's directory and the path written: a level
  // refers to the same few prefabs many times, and each resolution asks the file system.
  std::map<std::pair<std::string, std::string>, std::string> resolved_;
  std::vector<std::string> roots_;  // where prefabs may be: the content and the scene's folder
  size_t objects_ = 0;
  std::vector<const std::string*> names_;  // of the entries being expanded, outer first
  std::vector<std::string> fileStack_;     // prefabs being expanded, outer first
  std::vector<GameObject*> built_;         // the roots instantiate made
  std::vector<Pending> pending_;
  std::vector<std::unique_ptr<std::string>> files_;
  std::unordered_map<std::string, Kind> kinds_;
  std::vector<ReadText> texts_;          // each file read
  std::vector<std::string> unreadable_;  // prefabs counted as one object, their file being bad
  std::string expandedFile_;             // the file expand read, when it read one
  std::vector<SoundSource*> sounds_;
  std::vector<GameObject*> buttons_;
  // Of the component being built: the member each planned field takes, and the members taken.
  std::vector<const Value*> slots_, used_;
};

// What expand made of a scene file and what it depended on, kept between loads.
struct ExpandedScene {
  ExpandedScene();
  ~ExpandedScene();
  std::string file, contentDir, sceneName;
  std::unique_ptr<SceneBuilder::Entry> root;
  size_t objects = 0;
  std::vector<std::unique_ptr<std::string>> files;  // the names the values point to
  std::vector<ReadText> texts;
  std::vector<std::string> unreadable;
  std::map<std::pair<std::string, std::string>, std::string> resolved;
};

}  // namespace kb
