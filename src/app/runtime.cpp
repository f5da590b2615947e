#include "app/runtime.h"

#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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
      if (fs::exists(p / "content" / "scenes" / "scenes.json")) return (p / "content").string();
  }
  return (fs::path(KERBSIDE_SOURCE_DIR) / "content").string();
}

std::vector<SceneEntry> readSceneList(const std::string& contentDir) {
  std::vector<SceneEntry> out;
  fs::path listFile = fs::path(contentDir) / "scenes" / "scenes.json";
  std::ifstream in(listFile);
  if (!in) return out;
  nlohmann::json j;
  try {
    j = nlohmann::json::parse(in);
  } catch (const std::exception& e) {
    throw SceneError("scene error: " + listFile.string() + ": not valid JSON");
  }
  if (!j.is_object() || !j.contains("scenes") || !j["scenes"].is_array())
    throw SceneError::at(listFile.string(), "", "scenes", "a list of scene names",
                         "something else");
  for (auto& n : j["scenes"]) {
    if (!n.is_string())
      throw SceneError::at(listFile.string(), "", "scenes", "scene names", n.dump());
    std::string name = n.get<std::string>();
    out.push_back({name, (fs::path(contentDir) / "scenes" / (name + ".json")).string()});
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
