#pragma once
// What every front end does first: find the content, read the scene list, open the store.
#include <string>
#include <vector>

#include "engine/world.h"

namespace kb {

// content/ of this checkout: $KERBSIDE_CONTENT, else next to the executable, else the source tree.
std::string findContentDir();

// Reads content/scenes/scenes.json: {"scenes": ["load", "Main", ...]}, files NAME.json beside it.
std::vector<SceneEntry> readSceneList(const std::string& contentDir);

// A scene given on the command line: a name of the scene list, its index, or a file path.
std::string sceneArgument(const World& world, const std::string& arg);

}  // namespace kb
