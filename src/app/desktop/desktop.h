#pragma once
// The desktop game: an SDL2 window with OpenGL, the world run frame by frame with real time,
// input from mouse, touch, keyboard and gamepads, sound, house advertisements, screen
// capture and the developer panel.
#include <string>
#include <vector>

namespace kb {
class World;
}

namespace kb::desk {

struct DesktopOptions {
  std::string scene;  // scene to start from (name, index or file); empty: index 0
  int width = 1280, height = 720;
  bool fullscreen = false;
  bool ads = true;   // false: the advertising service never has an advertisement ready
  int shadows = -1;  // 1 on, 0 off, -1 on with graphics hardware, off on a software renderer

  // A scripted run: a fixed 1/60 s per frame, presses at set times, ends after `seconds`,
  // optionally writing a screenshot (superSize 1) at the end. Opens no web pages.
  double seconds = -1;
  struct Click {
    double at;
    float x, y;        // screen pixels
    std::string path;  // or the button at this object path, as soon as it can be pressed
  };
  std::vector<Click> clicks;
  struct Key {
    double at;
    std::string name;  // as the Button key field names it: "Escape", "P", ...
  };
  std::vector<Key> keys;
  // Gamepad buttons ("a", "b", "dpleft", "start", ... as SDL names them), pressed at `at` on a
  // virtual pad that the run plugs in (SDL's virtual joystick), released a frame later.
  std::vector<Key> pad;
  std::string screenshot;
  bool autoplay = false;  // the autopilot drives the bus, as in the headless runs
  int superSize = 1;      // the screenshot is this many times the window's size
  double showAdAt = -1;   // initialise the advertising service in test mode, show one then

  int level = 0;  // the level the autopilot drives, for the lines it prints

  // Frame pacing: -1 as a player gets it (vsync, else sleeping to 60 frames a second; scripted
  // runs uncapped), 0 uncapped without vsync, N a cap of N frames a second.
  int fps = -1;
  bool log = false;  // echo the engine log to the terminal

  // Benchmark: real frame times, paced as a player's unless fps is 0, runs `benchSeconds` and
  // prints its figures.
  bool bench = false;
  double benchSeconds = 5;
};

// The exit code: 0, 1 when there is no display (said in one line), 2 for a bad scene.
int runDesktop(World& world, const DesktopOptions& options);

}  // namespace kb::desk
