#include "app/runtime.h"

#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "engine/scene_loader.h"

namespace kb {

namespace fs = std::filesystem;

std::string findContentDir() {
  if (const char* c = std::getenv("KERBSIDE_CONTENT"); c && *c) return fs::absolute(c).string();
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    for (fs::path p = exe.parent_path(); !p.empty() && p != p.root_path(); p = p.parent_path())
      if (fs::exists(p / "content" / "scenes" / "scenes.json", ec)) return (p / "content").string();
  }
  return (fs::path(KERBSIDE_SOURCE_DIR) / "content").string();
}

std::vector<SceneEntry> readSceneList(const std::string& contentDir) {
  std::vector<SceneEntry> out;
  const std::string listFile = (fs::path(contentDir) / "scenes" / "scenes.json").string();
  // No list is an empty list; anything else at its place goes through the reader of scene
  // files, with its limits and messages (a pipe, a device, a huge or deeply nested file).
  std::error_code ec;
  if (fs::symlink_status(listFile, ec).type() == fs::file_type::not_found) return out;
  Value j = readDataFile(listFile, &listFile);
  const Value* scenes = j.isObject() ? j.find("scenes") : nullptr;
  if (!scenes || !scenes->isArray())
    throw SceneError::at(listFile, "", "scenes", "a list of scene names", "something else");
  for (const Value& n : scenes->items()) {
    if (!n.isString())
      throw SceneError::at(listFile, "", "scenes", "scene names", n.toJson().dump());
    out.push_back({n.str(), (fs::path(contentDir) / "scenes" / (n.str() + ".json")).string()});
  }
  return out;
}

std::string sceneArgument(const World& world, const std::string& arg) {
  for (auto& e : world.sceneList())
    if (e.name == arg) return e.name;
  // An index past the list (however long) is no scene of the list: the load says so.
  size_t i = 0;
  auto [end, ec] = std::from_chars(arg.data(), arg.data() + arg.size(), i);
  if (!arg.empty() && ec == std::errc() && end == arg.data() + arg.size() &&
      arg.find_first_not_of("0123456789") == std::string::npos && i < world.sceneList().size())
    return world.sceneList()[i].name;
  return fs::absolute(arg).string();
}

}  // namespace kb
