#pragma once
// World services that game code calls: time, sound, scenes, lookup, log, input.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/math.h"
#include "platform/object.h"

namespace kb {

namespace Time {
float timeScale();
void setTimeScale(float scale);  // 1 normal, 0 holds every timed sequence
float deltaTime();               // game seconds since the previous frame (0 while scale is 0)
double time();                   // game clock, seconds since the scene loaded
}  // namespace Time

namespace Audio {
float masterVolume();
void setMasterVolume(float volume);  // 0 silent .. 1
}  // namespace Audio

namespace Scenes {
// "At once" replaces the scene at the end of the current frame; "background" keeps the
// current scene running until the loaded one replaces it.
void load(const std::string& name);
void load(int index);
void loadInBackground(const std::string& name);
void loadInBackground(int index);
const std::vector<std::string>& list();  // the scene list, index 0 first
const std::string& current();
}  // namespace Scenes

// The first active object with exactly this tag, or nullptr.
GameObject* findWithTag(const std::string& tag);

namespace Log {
void write(const std::string& line);  // one plain line in the engine log
}

namespace Input {
bool pointerWentDown();  // the primary pointer went down in this frame
bool pointerHeld();
float pointerX();  // pixels of the screen, origin top left
float pointerY();
float screenWidth();
float screenHeight();
}  // namespace Input

// The active, enabled camera with the highest depth, or nullptr.
Camera* mainCamera();

// Process-wide game state (statics of game classes) registers how to reset itself, so that
// each scenario starts as a fresh process would.
bool registerProcessReset(std::function<void()> reset);
// An address the game links to, by a name the front ends know ("otherGame1", "otherGame2":
// the game's other games, which the front end's own advertisement card shows).
bool registerLink(const char* name, const char* url);

// A process-wide integer that tests and the command line may read and set by name
// ("levelnum"); it is reset to 0 with the rest of the process state.
bool registerProcessInt(const char* name, int32_t* variable);

}  // namespace kb
