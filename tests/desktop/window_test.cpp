// The desktop game in a real window under Xvfb: the picture of a fixture scene, a scripted
// click through to a play scene, the Esc key, the house advertisement's card, the capture's
// size, and the shaders on OpenGL ES 3.0.
#include <SDL.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>
#include <stb_image.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "app/desktop/renderer.h"

namespace {

namespace fs = std::filesystem;

const std::string kFixtures = std::string(KERBSIDE_TEST_DIR) + "/fixtures/desktop";

struct Rgb {
  int r, g, b;
};

struct Picture {
  int w = 0, h = 0;
  std::vector<unsigned char> px;
  Rgb at(int x, int y) const {
    const unsigned char* p = &px[(static_cast<size_t>(y) * w + x) * 3];
    return {p[0], p[1], p[2]};
  }
  // Pixels of the square around (x, y) that pass the test.
  template <class F>
  int count(int x, int y, int half, F&& test) const {
    int n = 0;
    for (int j = y - half; j <= y + half; ++j)
      for (int i = x - half; i <= x + half; ++i)
        if (i >= 0 && j >= 0 && i < w && j < h && test(at(i, j))) ++n;
    return n;
  }
};

bool reddish(Rgb c) {
  return c.r > 150 && c.g < 70 && c.b < 70;
}
bool bluish(Rgb c) {
  return c.b > 150 && c.r < 70 && c.g < 70;
}
bool greenish(Rgb c) {
  return c.g > 180 && c.r < 90 && c.b < 90;
}
bool yellowish(Rgb c) {
  return c.r > 150 && c.g > 130 && c.b < 60;
}
bool magenta(Rgb c) {
  return c.r > 200 && c.g < 60 && c.b > 200;
}
bool near(Rgb c, Rgb want, int tol = 12) {
  return std::abs(c.r - want.r) <= tol && std::abs(c.g - want.g) <= tol &&
         std::abs(c.b - want.b) <= tol;
}

struct WindowTest : ::testing::Test {
  fs::path dir;
  void SetUp() override {
    char tmpl[] = "/tmp/kerbside-window-XXXXXX";
    dir = mkdtemp(tmpl);
  }
  void TearDown() override { fs::remove_all(dir); }

  // Runs the game as a player would start it, with scripted input; returns its exit code.
  int play(const std::string& args, const std::string& content = "") {
    std::string env = "ALSOFT_DRIVERS=null ";
    if (!content.empty()) env += "KERBSIDE_CONTENT=" + content + " ";
    std::string cmd = "cd " + dir.string() + " && " + env + KERBSIDE_EXE + " --data-dir " +
                      (dir / "data").string() + " " + args + " >" + (dir / "out.txt").string() +
                      " 2>&1";
    int rc = std::system(cmd.c_str());
    int code = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    // A run that fails says why in the test's own output, so that a failure seen only under
    // load can still be read afterwards.
    if (code != 0) std::cerr << "kerbside " << args << " exited " << code << ":\n" << output();
    return code;
  }
  std::string output() const {
    std::ifstream in(dir / "out.txt");
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  Picture load(const fs::path& png) {
    Picture p;
    int n = 0;
    unsigned char* data = stbi_load(png.c_str(), &p.w, &p.h, &n, 3);
    if (!data) return p;
    p.px.assign(data, data + static_cast<size_t>(p.w) * p.h * 3);
    stbi_image_free(data);
    return p;
  }
};

// Where a point in front of the fixture's camera lands: the camera is turned 90 degrees about
// y, so it looks along +x with its right towards -z; vertical field of view 60 degrees.
void project(float x, float y, float z, int w, int h, int* sx, int* sy) {
  float depth = x, right = -z, up = y;
  float t = std::tan(30 * 3.14159265f / 180);
  float aspect = static_cast<float>(w) / static_cast<float>(h);
  *sx = static_cast<int>(std::lround(w * 0.5f * (1 + right / depth / (t * aspect))));
  *sy = static_cast<int>(std::lround(h * 0.5f * (1 - up / depth / t)));
}

TEST_F(WindowTest, TheFixtureSceneShowsItsBoxesWhereTheCameraLooks) {
  fs::path png = dir / "render.png";
  ASSERT_EQ(
      play("--scene " + kFixtures + "/render.json --seconds 0.2 --screenshot " + png.string()), 0);
  Picture p = load(png);
  ASSERT_EQ(p.w, 1280);
  ASSERT_EQ(p.h, 720);

  const Rgb background{0x33, 0x66, 0x99};
  EXPECT_TRUE(near(p.at(5, 5), background)) << "the camera's background colour";
  int notBackground = p.count(640, 360, 300, [&](Rgb c) { return !near(c, background); });
  EXPECT_GT(notBackground, 20000) << "not a blank picture";

  int rx, ry, bx, by;
  project(10, 0, -2, p.w, p.h, &rx, &ry);
  project(10, 3, 0, p.w, p.h, &bx, &by);
  EXPECT_GT(p.count(rx, ry, 20, reddish), 1500) << "the red box right of the centre";
  EXPECT_EQ(p.count(p.w - rx, ry, 20, reddish), 0) << "not mirrored to the left";
  EXPECT_GT(p.count(bx, by, 15, bluish), 800) << "the blue sphere above the centre";
  EXPECT_EQ(p.count(bx, p.h - by, 15, bluish), 0) << "not upside down";
  // The button's Rect: bottom left, 20 px in, 200 x 100.
  EXPECT_GT(p.count(120, 650, 30, greenish), 3000) << "the on-screen button";
  EXPECT_EQ(p.count(1160, 650, 30, greenish), 0);
}

// The renderer keeps what it worked out for scenery that nothing moves: a change inside such
// a group shows in the next pictures all the same.
TEST_F(WindowTest, StillSceneryShowsWhatChangesInIt) {
  fs::path before = dir / "before.png", after = dir / "after.png";
  const std::string scene = "--scene " + kFixtures + "/scenery.json --seconds 0.4 ";
  ASSERT_EQ(play(scene + "--screenshot " + before.string()), 0);
  ASSERT_EQ(play(scene + "--key 0.2:Return --screenshot " + after.string()), 0);
  int x, y;
  project(10, 0, -2, 1280, 720, &x, &y);
  Picture b = load(before), a = load(after);
  ASSERT_EQ(a.w, 1280);
  EXPECT_GT(b.count(x, y, 20, greenish), 1500);
  EXPECT_EQ(b.count(x, y, 20, reddish), 0);
  EXPECT_GT(a.count(x, y, 20, reddish), 1500) << "the box shown after the key";
  EXPECT_EQ(a.count(x, y, 20, greenish), 0) << "the box hidden after the key";
}

TEST_F(WindowTest, TheScreenshotIsSuperSizeTimesTheWindow) {
  fs::path png = dir / "big.png";
  ASSERT_EQ(play("--scene " + kFixtures + "/render.json --seconds 0.1 --size 640x360 " +
                 "--screenshot " + png.string() + " --supersize 2"),
            0);
  Picture p = load(png);
  ASSERT_EQ(p.w, 1280);
  ASSERT_EQ(p.h, 720);
  int rx, ry;
  project(10, 0, -2, p.w, p.h, &rx, &ry);
  EXPECT_GT(p.count(rx, ry, 20, reddish), 1500);
  // The UI is laid out for the 640 x 360 window, then drawn at twice its pixels.
  EXPECT_GT(p.count(120, 650, 30, greenish), 3000);
}

// The game's screenshot tool through the desktop capture: the chosen camera alone, drawn
// offscreen at the tool's size factor times the window.
TEST_F(WindowTest, TheScreenshotToolCapturesItsCameraAtItsSizeFactor) {
  ASSERT_EQ(play("--scene " + kFixtures + "/capture.json --size 640x360 --seconds 0.5 " +
                 "--click 0.2:Canvas/Shoot"),
            0);
  std::vector<fs::path> shots;
  if (fs::exists(dir / "Screenshots"))
    for (auto& e : fs::directory_iterator(dir / "Screenshots")) shots.push_back(e.path());
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_EQ(shots[0].filename().string().rfind("fixture_Wide_", 0), 0u) << shots[0];
  Picture p = load(shots[0]);
  ASSERT_EQ(p.w, 1280);
  ASSERT_EQ(p.h, 720);
  int rx, ry;
  project(10, 0, -2, p.w, p.h, &rx, &ry);
  EXPECT_GT(p.count(rx, ry, 20, reddish), 1500) << "from the first camera, the other one off";
  EXPECT_TRUE(near(p.at(5, 5), {0x33, 0x66, 0x99}));
}

// A screenshot not written whole: said on stderr, no file (nor a part of one) under its name,
// and the scripted run fails. The disk is full through the file size limit (a picture of the
// render fixture is far more than 16 KB; the store's writes stay below it).
TEST_F(WindowTest, AScreenshotThatCannotBeWrittenFailsTheRun) {
  const std::string full = "trap '' XFSZ; ulimit -f 16; exec ";
  struct Case {
    std::string limit, args, message;
  } cases[] = {
      {"", "--scene " + kFixtures + "/render.json --seconds 0.1 --screenshot /dev/full",
       "could not write the screenshot /dev/full: it is a character device"},
      {full, "--scene " + kFixtures + "/render.json --seconds 0.1 --screenshot shot.png",
       "could not write the screenshot shot.png: File too large"},
      {full,
       "--scene " + kFixtures + "/render.json --seconds 0.1 --screenshot shot.png --supersize 2",
       "could not write the screenshot shot.png: File too large"},
      // The game's own screenshot tool, at its size factor.
      {full,
       "--scene " + kFixtures +
           "/capture.json --size 640x360 --seconds 0.5 "
           "--click 0.2:Canvas/Shoot",
       "could not write the screenshot " + dir.string() + "/Screenshots/fixture_Wide_"},
  };
  for (const Case& c : cases) {
    // Sound on OpenAL's null device, as in every other window run: no sound server is probed.
    std::string cmd = "cd " + dir.string() + " && ALSOFT_DRIVERS=null sh -c \"" + c.limit +
                      KERBSIDE_EXE + " --data-dir data " + c.args + "\" >out.txt 2>&1";
    int rc = std::system(cmd.c_str());
    std::ifstream in(dir / "out.txt");
    std::string out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 1) << c.args << ": " << rc << "\n" << out;
    EXPECT_NE(out.find("kerbside: " + c.message), std::string::npos) << c.args << "\n" << out;
    EXPECT_FALSE(fs::exists(dir / "shot.png")) << c.args;
    if (fs::exists(dir / "Screenshots")) {
      EXPECT_TRUE(fs::is_empty(dir / "Screenshots")) << c.args;
    }
    for (auto& e : fs::directory_iterator(dir))
      EXPECT_NE(e.path().filename().string()[0], '.') << "a part left: " << e.path();
  }
}

// Progress the store could not keep (here a store SQLite will not open, its journal a link,
// so changes stay in memory): the player sees a small notice while playing, and the scripted
// run fails. A store that saves shows none.
TEST_F(WindowTest, ProgressThatCouldNotBeSavedShowsANotice) {
  const std::string toLevels =
      "--no-ads --seconds 10 --click 0:Canvas/Play/PlayButton --click 0:Canvas/Play/Home/Start "
      "--click 0:Canvas/Play/Garage/Select --click 0:Canvas/Play/Modes/Day --screenshot ";
  auto notice = [](Rgb c) { return c.r > 120 && c.g < 50 && c.b < 50; };
  fs::path saved = dir / "saved.png", unsaved = dir / "unsaved.png";
  // The level select unlocks the first level as it opens: a write to the store.
  ASSERT_EQ(play(toLevels + saved.string()), 0);
  Picture p = load(saved);
  ASSERT_EQ(p.w, 1280);
  EXPECT_EQ(p.count(640, 107, 60, notice), 0) << "no notice while progress is saved";

  fs::remove_all(dir / "data");
  ASSERT_EQ(play("--headless --seconds 0 --scene " + kFixtures + "/render.json"), 0);
  fs::create_symlink(dir / "nowhere", dir / "data" / "store.sqlite-journal");
  EXPECT_EQ(play(toLevels + unsaved.string()), 1);
  p = load(unsaved);
  ASSERT_EQ(p.w, 1280);
  EXPECT_GT(p.count(640, 107, 60, notice), 1500) << "the notice under the title";
  std::ifstream in(dir / "out.txt");
  std::string out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(out.find("changes are kept in memory for this run only"), std::string::npos) << out;
}

// The game opens its window on the displays the environment names, in turn: a Wayland
// display that is not there leaves the X display, which is.
TEST_F(WindowTest, AWaylandDisplayThatIsNotThereLeavesTheXDisplay) {
  fs::create_directory(dir / "runtime");
  fs::permissions(dir / "runtime", fs::perms::owner_all);
  const std::string env =
      "WAYLAND_DISPLAY=kerbside-nowhere-97 XDG_RUNTIME_DIR=" + (dir / "runtime").string() + " ";
  std::string cmd = "cd " + dir.string() + " && SDL_AUDIODRIVER=dummy " + env + KERBSIDE_EXE +
                    " --data-dir data --scene " + kFixtures + "/render.json --seconds 0.1 >" +
                    (dir / "out.txt").string() + " 2>&1";
  int status = std::system(cmd.c_str());
  int rc = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  EXPECT_EQ(rc, 0);
  std::ifstream in(dir / "out.txt");
  std::string out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(out.find("ended in scene \"render\""), std::string::npos) << out;
}

TEST_F(WindowTest, AScriptedClickGoesThroughToThePlayScene) {
  fs::path start = dir / "start.png", played = dir / "play.png";
  std::string content = kFixtures + "/content";
  ASSERT_EQ(play("--seconds 0.3 --screenshot " + start.string(), content), 0);
  Picture s = load(start);
  ASSERT_GT(s.w, 0);
  EXPECT_GT(s.count(640, 400, 40, [](Rgb c) { return c.g > 120 && c.r < 90; }), 3000)
      << "the start screen's green Play button";

  ASSERT_EQ(play("--seconds 1 --click 0.5:640,400 --screenshot " + played.string(), content), 0);
  Picture p = load(played);
  ASSERT_GT(p.w, 0);
  EXPECT_GT(p.count(640, 330, 30, yellowish), 2500) << "the play scene's yellow box ahead";
  EXPECT_EQ(p.count(640, 400, 10, [](Rgb c) { return c.g > 120 && c.r < 90 && c.b < 90; }), 0)
      << "the start screen is gone";
}

// The game's own scenes, as a player goes: the start-up screen's PLAY, the menu's DRIVE,
// the garage's SELECT, the day run, level 1. Each click waits for its button.
TEST_F(WindowTest, TheGameGoesFromItsStartUpScreenToAPlayScene) {
  fs::path png = dir / "game.png";
  ASSERT_EQ(play("--no-ads --size 640x360 --seconds 30 --click 0:Canvas/Play/PlayButton "
                 "--click 0:Canvas/Play/Home/Start --click 0:Canvas/Play/Garage/Select "
                 "--click 0:Canvas/Play/Modes/Day --click 0:Canvas/Play/LevelSelect/Grid/Level1 "
                 "--screenshot " +
                 png.string()),
            0);
  std::ifstream out(dir / "out.txt");
  std::string text((std::istreambuf_iterator<char>(out)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("ended in scene \"gameplay\""), std::string::npos) << text;
  Picture p = load(png);
  ASSERT_EQ(p.w, 640);
  // A driving picture: sky above, ground below, the HUD's green pedal at the bottom right.
  EXPECT_GT(p.at(320, 20).b, p.at(320, 20).r) << "sky";
  EXPECT_GT(
      p.count(595, 300, 12, [](Rgb c) { return c.g > 130 && c.g > c.r + 60 && c.g > c.b + 40; }),
      80)
      << "the accelerator";
  int distinct = 0;
  std::vector<bool> seen(1 << 15);
  for (int y = 0; y < p.h; y += 2)
    for (int x = 0; x < p.w; x += 2) {
      Rgb c = p.at(x, y);
      int key = (c.r >> 3) << 10 | (c.g >> 3) << 5 | (c.b >> 3);
      if (!seen[key]) ++distinct, seen[key] = true;
    }
  EXPECT_GT(distinct, 300) << "a lit 3D scene, not a flat screen";
}

TEST_F(WindowTest, EscPressesTheButtonBoundToTheEscapeKey) {
  fs::path before = dir / "before.png", after = dir / "after.png";
  ASSERT_EQ(
      play("--scene " + kFixtures + "/keys.json --seconds 0.3 --screenshot " + before.string()), 0);
  ASSERT_EQ(play("--scene " + kFixtures + "/keys.json --seconds 0.3 --key 0.1:Escape " +
                 "--screenshot " + after.string()),
            0);
  EXPECT_EQ(load(before).count(640, 360, 20, magenta), 0);
  EXPECT_GT(load(after).count(640, 360, 20, magenta), 1500) << "the pause panel is up";
}

TEST_F(WindowTest, TheHouseAdvertisementCoversTheRunningGameAndClosesAfterItsSeconds) {
  const std::string scene = "--scene " + kFixtures + "/render.json ";
  fs::path showing = dir / "ad.png", early = dir / "early.png", closed = dir / "closed.png";
  // Ready three seconds after the service initialises; shown then.
  ASSERT_EQ(play(scene + "--show-ad 0 --seconds 4 --screenshot " + showing.string()), 0);
  Picture p = load(showing);
  ASSERT_GT(p.w, 0);
  int rx, ry;
  project(10, 0, -2, p.w, p.h, &rx, &ry);
  EXPECT_EQ(p.count(rx, ry, 20, reddish), 0) << "the card covers the game";
  EXPECT_GT(p.count(100, 700, 10, [](Rgb c) { return c.r > 180 && c.g < 60 && c.b < 60; }), 300)
      << "the test advertisement's band";

  // A press on the close button before its seconds are up does nothing; after, it closes.
  const std::string close = "1213,68";
  ASSERT_EQ(play(scene + "--show-ad 0 --seconds 6 --click 5:" + close + " --screenshot " +
                 early.string()),
            0);
  EXPECT_EQ(load(early).count(rx, ry, 20, reddish), 0) << "still showing at 2 s";
  ASSERT_EQ(play(scene + "--show-ad 0 --seconds 6.5 --click 6.2:" + close + " --screenshot " +
                 closed.string()),
            0);
  EXPECT_GT(load(closed).count(rx, ry, 20, reddish), 1500) << "closed, the game is back";
}

// From inside a closed cab the world shows through the glass windscreen (tinted, not black);
// on an evening run building windows glow warm, lamps glow by their role and a street lamp
// lights the ground under it.
TEST_F(WindowTest, TheCabLooksOutThroughItsWindscreenAndLampsAndWindowsGlowAtEvening) {
  fs::path png = dir / "cab.png";
  ASSERT_EQ(play("--scene " + kFixtures + "/cab.json --seconds 0.2 --screenshot " + png.string()),
            0);
  Picture p = load(png);
  ASSERT_EQ(p.w, 1280);
  auto wallThroughGlass = [](Rgb c) { return c.r > 90 && c.r > c.g + 50 && c.r > c.b + 40; };
  EXPECT_GT(p.count(640, 360, 20, wallThroughGlass), 1500) << "the red wall through the glass";
  EXPECT_EQ(p.count(640, 360, 20, [](Rgb c) { return c.r + c.g + c.b < 60; }), 0)
      << "no black through the windscreen";
  // The row of windows from x = 7 to 12 m, 14 m ahead: most of them lit, some left dark.
  int x0, x1, wy;
  project(14, 0, -7, p.w, p.h, &x0, &wy);  // the fixture's camera looks along +z here
  project(14, 0, -12.3f, p.w, p.h, &x1, &wy);
  auto warm = [](Rgb c) { return c.r > 200 && c.g > 150 && c.b < 160; };
  int lit = 0;
  for (int x = x0; x <= x1; x += 2) lit += warm(p.at(x, wy)) ? 1 : 0;
  EXPECT_GT(lit, (x1 - x0) / 2 / 3) << "lit windows on an evening run";
  // Two lamps of one colour: the head lamp glows at evening, the brake lamp is dimmed.
  int hx, hy, bx, by;
  project(14, 2, 9, p.w, p.h, &hx, &hy);
  project(14, -2, 9, p.w, p.h, &bx, &by);
  EXPECT_GT(p.count(hx, hy, 5, [](Rgb c) { return c.r > 180 && c.g > 80; }), 100) << "head lamp";
  EXPECT_GT(p.count(bx, by, 5, [](Rgb c) { return c.r < 110; }), 100) << "brake lamp off";
  // The street lamp's pool on the ground under it, warmer than the same ground across the way.
  int lx, ly, ox, oy;
  project(10, -2.8f, 4, p.w, p.h, &lx, &ly);
  project(10, -2.8f, -4, p.w, p.h, &ox, &oy);
  Rgb pool = p.at(lx, ly), plain = p.at(ox, oy);
  EXPECT_GT(pool.r - pool.b, plain.r - plain.b + 30) << "a pool of lamp light";
  EXPECT_GT(pool.r, plain.r + 30);
}

// The frame cap holds in a real window: frames counted over wall time by the window's own
// benchmark line, with generous bounds (a behaviour, not a timing figure).
TEST_F(WindowTest, TheFrameCapHoldsWhereVsyncDoesNot) {
  auto fps = [this](const std::string& args) {
    EXPECT_EQ(play("--scene " + kFixtures + "/render.json --bench 3 " + args), 0);
    std::string text = output();
    size_t at = text.find("frames per second: ");
    return at == std::string::npos ? -1.0 : std::atof(text.c_str() + at + 19);
  };
  double paced = fps("");
  EXPECT_GT(paced, 5);
  EXPECT_LT(paced, 66) << "the default cap of 60 (the first half second may race vsync)";
  double asked = fps("--fps 20");
  EXPECT_GT(asked, 5);
  EXPECT_LT(asked, 21.5);
}

// --autoplay in a window drives the level, keeps its end panel up for 2 s, prints what the
// headless run prints and exits with its code.
TEST_F(WindowTest, TheWindowAutopilotEndsByItselfWithTheHeadlessSummary) {
  const std::string level = std::string(KERBSIDE_TEST_DIR) + "/fixtures/physics/level.json";
  // The autopilot's own lines: the window's output also has the run's other messages.
  auto autoplayLines = [](const std::string& text) {
    std::string out, line;
    std::istringstream in(text);
    while (std::getline(in, line))
      if (line.rfind("autoplay: ", 0) == 0) out += line + "\n";
    return out;
  };
  ASSERT_EQ(play("--headless --autoplay --level 1 --scene " + level), 0);
  std::string headless = autoplayLines(output());
  ASSERT_NE(headless.find("level 1 completed"), std::string::npos) << headless;
  ASSERT_EQ(play("--autoplay --level 1 --size 320x180 --seconds 200 --scene " + level), 0);
  std::string window = output();
  EXPECT_EQ(autoplayLines(window), headless);
  // It ended by itself, at least 2 s (of fixed 1/60 s frames) after the level's end and long
  // before the 200 s it was given.
  double ended = std::atof(headless.substr(headless.find("completed after ") + 16).c_str());
  size_t at = window.find("\" after ");
  ASSERT_NE(at, std::string::npos) << window;
  double seconds = std::atol(window.c_str() + at + 8) / 60.0;
  EXPECT_GE(seconds, ended + 2) << window;
  EXPECT_LT(seconds, 120) << window;
}

// Menus from a gamepad (SDL's virtual joystick, plugged in by the run) and from the keyboard:
// the d-pad or arrows move a visible focus ring, A or Enter press, B goes back (Esc's button).
TEST_F(WindowTest, MenusWorkFromAGamepadAndTheKeyboard) {
  const std::string menu = "--scene " + kFixtures + "/menu.json --seconds 1.6 ";
  auto ringAround = [](const Picture& p, int x, int y) {  // the ring's yellow above a button
    return p.count(x, y - 66, 30, [](Rgb c) { return c.r > 220 && c.g > 180 && c.b < 110; });
  };
  auto ring = dir / "ring.png", pad = dir / "pad.png", back = dir / "back.png",
       keys = dir / "keys.png";
  ASSERT_EQ(play(menu + "--pad 0.5:dpright --pad 0.7:dpright --screenshot " + ring.string()), 0);
  Picture r = load(ring);
  ASSERT_GT(r.w, 0);
  EXPECT_GT(ringAround(r, 840, 360), 40) << "the focus on the right-hand button";
  EXPECT_EQ(ringAround(r, 440, 360), 0) << "and not on the left one";

  ASSERT_EQ(
      play(menu + "--pad 0.5:dpright --pad 0.7:dpright --pad 0.9:a --screenshot " + pad.string()),
      0);
  EXPECT_GT(load(pad).count(640, 690, 20, bluish), 1000) << "A pressed the blue button";
  ASSERT_EQ(play(menu + "--pad 0.5:b --screenshot " + back.string()), 0);
  EXPECT_GT(load(back).count(640, 180, 20, magenta), 1000) << "B pressed the back button";

  ASSERT_EQ(play(menu + "--key 0.5:Right --key 0.7:Right --key 0.9:Left --key 1.1:Return " +
                 "--screenshot " + keys.string()),
            0);
  Picture k = load(keys);
  EXPECT_GT(k.count(640, 690, 20, reddish), 1000) << "Enter pressed the red button";
  EXPECT_EQ(k.count(640, 690, 20, bluish), 0);
}

TEST_F(WindowTest, TheRendererShadersCompileOnOpenGlEs3) {
  ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
  SDL_Window* w = SDL_CreateWindow("es", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  ASSERT_NE(w, nullptr) << SDL_GetError();
  SDL_GLContext c = SDL_GL_CreateContext(w);
  if (!c) {
    SDL_DestroyWindow(w);
    SDL_Quit();
    GTEST_SKIP() << "no OpenGL ES 3.0 context here: " << SDL_GetError();
  }
  std::string version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  EXPECT_NE(version.find("OpenGL ES 3"), std::string::npos) << version;
  kb::gfx::Renderer r;
  std::string error;
  EXPECT_TRUE(r.init(true, &error)) << error;
  r.shutdown();
  SDL_GL_DeleteContext(c);
  SDL_DestroyWindow(w);
  SDL_Quit();
}

}  // namespace
