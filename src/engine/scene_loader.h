#pragma once
// Builds a scene from its JSON file: objects, components, behaviours, prefabs, references.
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/object.h"

namespace kb {

class World;

// One clear message: file, object path, field, what was expected and what was found. One line
// of printable text: control characters a file put in a name or key (a NUL would cut the
// message short for every reader of what()) are shown as \u00XX.
struct SceneError : std::runtime_error {
  explicit SceneError(const std::string& m) : std::runtime_error(printable(m)) {}
  static std::string printable(const std::string& m);
  static SceneError at(const std::string& file, const std::string& object, const std::string& field,
                       const std::string& expected, const std::string& found);
};

// Engine component kinds by the names scene data uses.
std::unique_ptr<Component> createEngineComponent(const std::string& kind);

class SceneBuilder {
 public:
  explicit SceneBuilder(World& world);
  ~SceneBuilder();
  void build(const std::string& file);
  // Builds from text as if it were the content of file: prefab paths resolve next to file,
  // and messages name it.
  void buildText(const std::string& text, const std::string& file);
  const std::string& sceneName() const { return sceneName_; }

  struct Pending;  // a reference waiting for every object to exist

 private:
  void buildRoot(nlohmann::ordered_json& root, const std::string& file);
  // Consumes j: each child entry is released once its object is built.
  void buildObject(nlohmann::ordered_json& j, GameObject* parent, GameObject* scope,
                   const std::string& file, int depth);
  void buildComponent(const nlohmann::ordered_json& j, GameObject& o, GameObject* scope,
                      const std::string& file);
  // The prefab's entry, ready to merge into: a copy of the parsed file, or the parsed file
  // itself at its last known use.
  nlohmann::ordered_json prefab(const std::string& path, const std::string& fromFile,
                                std::string* resolved);
  const std::string& resolvePrefab(const std::string& path, const std::string& fromFile);
  // Counts the prefab references in a parsed file as uses still to come.
  void countUses(const nlohmann::ordered_json& tree, const std::string& fromFile);
  void resolveAll();
  // A stable copy of a file name, for references that report it after their entry is built.
  const std::string& intern(const std::string& file);

  World& world_;
  std::string sceneName_;
  std::map<std::string, std::unique_ptr<nlohmann::ordered_json>> prefabs_;
  // References to each prefab met so far in parsed files and not yet built. A prefab inside
  // a prefab used twice is counted once: its tree is then moved out early and read again at
  // the next use, which costs time only.
  std::map<std::string, int> uses_;
  // Resolved prefab paths by the referring file's directory and the path written: a level
  // refers to the same few prefabs many times, and each resolution asks the file system.
  std::map<std::pair<std::string, std::string>, std::string> resolved_;
  // The file that set a value copied into a prefab's tree (an override, or a key of the entry
  // that uses the prefab), while that tree is built: a message names the file the bad value
  // is in, not the prefab it was copied into.
  std::unordered_map<const nlohmann::ordered_json*, const std::string*> origin_;
  const std::string& fileOf(const nlohmann::ordered_json& v, const std::string& otherwise) const;
  // Adds to `inChildren` the marks inside merged's children: while any such stands, built
  // children are not freed.
  void markOrigins(nlohmann::ordered_json& merged, const nlohmann::ordered_json& use,
                   const std::string& file, std::vector<const nlohmann::ordered_json*>& marked,
                   int& inChildren);
  int marksInChildren_ = 0;
  std::vector<Pending> pending_;
  std::vector<std::string> fileStack_;
  std::vector<std::unique_ptr<std::string>> files_;
};

}  // namespace kb
