// The settings screens in a real window under Xvfb: a key rebound on the keys-and-pad screen
// by a click and a key press is stored, shown on its row, and put back by the reset button.
#include <gtest/gtest.h>
#include <stb_image.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/store.h"

namespace {

namespace fs = std::filesystem;

struct SettingsWindow : ::testing::Test {
  fs::path dir;
  void SetUp() override {
    char tmpl[] = "/tmp/kerbside-settings-XXXXXX";
    dir = mkdtemp(tmpl);
  }
  void TearDown() override { fs::remove_all(dir); }
  int play(const std::string& args) {
    std::string cmd = "cd " + dir.string() + " && ALSOFT_DRIVERS=null " + KERBSIDE_EXE +
                      " --data-dir " + (dir / "data").string() + " " + args + " >" +
                      (dir / "out.txt").string() + " 2>&1";
    int rc = std::system(cmd.c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  }
  std::string stored(const std::string& key) {
    auto store = kb::SqliteStore::open((dir / "data" / "store.sqlite").string(), nullptr);
    return store->getString(key).value_or("(absent)");
  }
};

// Each scripted click is let go when the next one goes down, so every run ends with a click on
// an empty corner of the screen.
TEST_F(SettingsWindow, AKeyReboundOnTheBindingScreenIsStoredAndResetPutsItBack) {
  ASSERT_EQ(play("--scene Main --seconds 6 --click 1:Canvas/Play/Home/Gear"
                 " --click 2:Canvas/Settings/Keys --click 3:Canvas/KeyBindings/Bind4"
                 " --key 4:B --click 5:640,700"),
            0);
  EXPECT_EQ(stored("settings.key.brake"), "B");
  EXPECT_EQ(stored("settings.key.drive"), "(absent)") << "only the row pressed";

  // Esc while a row waits leaves the key as it was; the reset puts every key back.
  ASSERT_EQ(play("--scene Main --seconds 7 --click 1:Canvas/Play/Home/Gear"
                 " --click 2:Canvas/Settings/Keys --click 3:Canvas/KeyBindings/Bind5"
                 " --key 4:Escape --click 5:Canvas/KeyBindings/Reset --click 6:640,700"),
            0);
  EXPECT_EQ(stored("settings.key.camera"), "C");
  EXPECT_EQ(stored("settings.key.brake"), "Space");
}

TEST_F(SettingsWindow, ASettingChangedOnTheScreenHoldsInTheNextRun) {
  ASSERT_EQ(play("--scene Main --seconds 4 --click 1:Canvas/Play/Home/Gear"
                 " --click 2:Canvas/Settings/Option9 --click 3:640,700"),
            0);
  EXPECT_EQ(stored("settings.hud"), "large");
  // The level starts in the cab when the player chose it: its camera button is pressed once.
  ASSERT_EQ(play("--scene Main --seconds 4 --click 1:Canvas/Play/Home/Gear"
                 " --click 2:Canvas/Settings/Option5 --click 3:640,700"),
            0);
  ASSERT_EQ(play("--scene gameplay --level 1 --seconds 6 --log"), 0);
  std::string log;
  {
    std::FILE* f = std::fopen((dir / "out.txt").c_str(), "r");
    ASSERT_TRUE(f);
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) log.append(buf, n);
    std::fclose(f);
  }
  EXPECT_NE(log.find("hehe"), std::string::npos) << "the swap to the cab camera\n" << log;
}

// The 3D picture at half the window's resolution, stretched over it: the same scene where it
// was, softer, with no quarter left black.
TEST_F(SettingsWindow, HalfResolutionDrawsTheWholeSceneStretched) {
  const std::string scene = std::string(KERBSIDE_TEST_DIR) + "/fixtures/desktop/render.json";
  auto shot = [&](const char* resolution, const fs::path& png) {
    {
      fs::create_directories(dir / "data");
      auto store = kb::SqliteStore::open((dir / "data" / "store.sqlite").string(), nullptr);
      store->setString("settings.resolution", resolution);
    }
    EXPECT_EQ(play("--scene " + scene + " --seconds 0.2 --screenshot " + png.string()), 0);
    int w = 0, h = 0, n = 0;
    unsigned char* px = stbi_load(png.c_str(), &w, &h, &n, 3);
    std::vector<unsigned char> out;
    if (px) out.assign(px, px + static_cast<size_t>(w) * h * 3);
    stbi_image_free(px);
    EXPECT_EQ(w, 1280);
    EXPECT_EQ(h, 720);
    return out;
  };
  std::vector<unsigned char> full = shot("100", dir / "full.png");
  std::vector<unsigned char> half = shot("50", dir / "half.png");
  ASSERT_EQ(full.size(), half.size());
  ASSERT_FALSE(full.empty());
  // Per quarter of the picture: the mean difference from the full-resolution one is small
  // (the same scene in the same place) but not nothing (it was drawn at fewer pixels).
  double total = 0;
  for (int q = 0; q < 4; ++q) {
    double sum = 0;
    long count = 0;
    for (int y = (q / 2) * 360; y < (q / 2 + 1) * 360; ++y)
      for (int x = (q % 2) * 640; x < (q % 2 + 1) * 640; ++x)
        for (int c = 0; c < 3; ++c, ++count) {
          size_t i = (static_cast<size_t>(y) * 1280 + x) * 3 + c;
          sum += std::abs(static_cast<int>(full[i]) - static_cast<int>(half[i]));
        }
    double mean = sum / static_cast<double>(count);
    EXPECT_LT(mean, 12) << "quarter " << q << " differs like another picture";
    total += sum;
  }
  EXPECT_GT(total, 0) << "the half-resolution picture is the full one";
}

}  // namespace
