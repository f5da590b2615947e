// The screenshot tool: one camera shown alone, dated PNG names in the Screenshots folder under
// the current directory, names that cannot leave that folder, and list edits by position.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/backends.h"
#include "engine/world_fixture.h"
#include "tools/screenshotcreator.h"

namespace {

namespace fs = std::filesystem;

// Runs each test in its own working folder with a fixed clock, so full paths and dated names can
// be compared exactly.
struct ScreenshotTest : WorldTest {
  fs::path before;
  std::string cwd;
  void SetUp() override {
    WorldTest::SetUp();
    before = fs::current_path();
    cwd = dir + "/work";
    fs::create_directory(cwd);
    fs::current_path(cwd);
    // The path is read back because the system may report a resolved form, for instance when a
    // parent is a symbolic link, and the expected paths must match that form.
    cwd = fs::current_path().string();
    world.fixedLocalTime = kb::Sys::LocalTime{2025, 3, 7, 9, 5, 2};
  }
  // The working directory belongs to the whole process, so it is restored before the base class
  // cleans up and later tests start where they expect.
  void TearDown() override {
    fs::current_path(before);
    WorldTest::TearDown();
  }
  void scene(const std::string& prefix, int superSize = 1) {
    load(R"({"objects": [
      {"name": "Tool", "components": [{"type": "ScreenshotCreator", "superSize": )" +
         std::to_string(superSize) + R"(, "screenshotName": ")" + prefix + R"(",
        "cameraList": [{"cam": "Wide"}, {"cam": "Close"}, {"cam": "..\\up"}]}]},
      {"name": "Wide", "components": [{"type": "Camera"}]},
      {"name": "Close", "active": false, "components": [{"type": "Camera"}]},
      {"name": "..\\up", "active": false, "components": [{"type": "Camera"}]}]})");
  }
  ScreenshotCreator& tool() { return *obj("Tool")->get<ScreenshotCreator>(); }
  const std::vector<std::string>& written() { return world.capture()->written; }
  std::string folder() { return cwd + "/Screenshots/"; }
};

// Width and height from a PNG's header.
std::pair<int, int> pngSize(const std::string& path) {
  // A PNG starts with an 8-byte signature, then the header chunk's length and type, which puts the
  // width at byte 16 and the height at 20. Both are big-endian: bytes 0, 0, 5, 0 give 5 << 8 =
  // 1280. If the file cannot be read, the zeroed buffer yields 0 by 0 and the size check fails.
  std::ifstream in(path, std::ios::binary);
  unsigned char h[24] = {};
  in.read(reinterpret_cast<char*>(h), sizeof h);
  auto be = [&](int at) { return h[at] << 24 | h[at + 1] << 16 | h[at + 2] << 8 | h[at + 3]; };
  return {be(16), be(20)};
}

TEST_F(ScreenshotTest, NamesWithAndWithoutPrefixAndNoLeadingZeros) {
  const struct {
    const char* prefix;
    int id;
    const char* file;
  } cases[] = {
      {"", 0, "Wide_2025_3_7_9_5_2.png"},
      {"", 1, "Close_2025_3_7_9_5_2.png"},
      {"shot", 1, "shot_Close_2025_3_7_9_5_2.png"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    // The cases share one world, so the log and the list of written files are emptied before each.
    world.logLines().clear();
    world.capture()->written.clear();
    scene(c.prefix);
    tool().CaptureScreenshots(c.id);
    std::string path = folder() + c.file;
    ASSERT_EQ(written(), std::vector<std::string>{path});
    EXPECT_TRUE(fs::is_regular_file(path));
    EXPECT_EQ(world.logLines(), std::vector<std::string>{"New screenshot: " + path});
    EXPECT_EQ(obj("Wide")->activeSelf(), c.id == 0);
    EXPECT_EQ(obj("Close")->activeSelf(), c.id == 1);
  }
  // The last scene of the loop, with prefix "shot", is still loaded. Two-digit values show that
  // the parts of the date keep their full width.
  world.fixedLocalTime = kb::Sys::LocalTime{2031, 12, 31, 23, 59, 10};
  tool().CaptureScreenshots(0);
  EXPECT_EQ(written().back(), folder() + "shot_Wide_2031_12_31_23_59_10.png");
}

TEST_F(ScreenshotTest, CaptureIsSuperSizeTimesTheScreen) {
  for (int factor : {1, 2}) {
    SCOPED_TRACE(factor);
    // The prefix differs per factor, so the second capture gets its own file (x2_...) instead of
    // replacing the first.
    scene("x" + std::to_string(factor), factor);
    tool().CaptureScreenshots(0);
    auto [w, h] = pngSize(written().back());
    EXPECT_EQ(w, 1280 * factor);
    EXPECT_EQ(h, 720 * factor);
  }
}

TEST_F(ScreenshotTest, SameSecondSameCameraWritesOverTheFirst) {
  scene("");
  tool().CaptureScreenshots(1);
  tool().CaptureScreenshots(1);
  // The clock is fixed, so both captures build the same name: two writes are recorded, yet the
  // folder holds one file.
  ASSERT_EQ(written().size(), 2u);
  EXPECT_EQ(written()[0], written()[1]);
  EXPECT_EQ(std::distance(fs::directory_iterator(folder()), fs::directory_iterator()), 1);
}

TEST_F(ScreenshotTest, BadIdHidesEveryCameraAndCapturesNothing) {
  // With three cameras, 3 is the first position past the end. Wide starts active, so finding it
  // inactive shows that the hiding happens even for a bad id.
  for (int id : {-1, 3, 100}) {
    SCOPED_TRACE(id);
    scene("");
    tool().CaptureScreenshots(id);
    EXPECT_FALSE(obj("Wide")->activeSelf());
    EXPECT_FALSE(obj("Close")->activeSelf());
    EXPECT_TRUE(written().empty());
    EXPECT_TRUE(world.logLines().empty());
    EXPECT_FALSE(fs::exists(folder()));
  }
}

// A prefix or camera name with separators is kept inside the folder, not followed.
TEST_F(ScreenshotTest, NamesCannotLeaveTheFolder) {
  scene("../../etc/x");
  tool().CaptureScreenshots(2);
  ASSERT_EQ(written().size(), 1u);
  fs::path p(written()[0]);
  EXPECT_EQ(p.parent_path().string() + "/", folder());
  // Each slash or backslash becomes an underscore while the dots stay, since dots without a
  // separator do not change folder.
  EXPECT_EQ(p.filename().string(), ".._.._etc_x_.._up_2025_3_7_9_5_2.png");
  EXPECT_TRUE(fs::is_regular_file(p));
  // The working folder holds a single entry, Screenshots, so nothing was written beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(cwd), fs::directory_iterator()), 1);

  const struct {
    const char* in;
    const char* out;
  } parts[] = {
      {"plain", "plain"}, {"a/b", "a_b"},           {"..", ".."}, {"/", "_"}, {"a\\b", "a_b"},
      {"../..", ".._.."}, {"tab\there", "tab_here"}};
  for (const auto& c : parts) EXPECT_EQ(ScreenshotCreator::safeNamePart(c.in), c.out) << c.in;
}

TEST_F(ScreenshotTest, EditingTheListByPosition) {
  scene("");
  // Positions outside the list are ignored, and all three entries remain.
  tool().DeleteCamera(5);
  tool().DeleteCamera(-1);
  ASSERT_EQ(tool().cameraList.size(), 3u);
  tool().DeleteCamera(0);
  ASSERT_EQ(tool().cameraList.size(), 2u);
  EXPECT_EQ(tool().cameraList[0].cam.get(), obj("Close"));  // the rest moved up
  tool().CaptureScreenshots(0);
  EXPECT_EQ(written().back(), folder() + "Close_2025_3_7_9_5_2.png");
  EXPECT_TRUE(obj("Wide")->activeSelf());  // no longer listed: left as it was

  // A new entry has no camera: a capture ends at it, after hiding the ones before it.
  tool().CreateNewCamera();
  ASSERT_EQ(tool().cameraList.size(), 3u);
  EXPECT_FALSE(tool().cameraList[2].cam);
  testing::internal::CaptureStderr();
  // Called by operation name, the failure arrives as a message on stderr naming the component and
  // its object, and the test carries on.
  world.callOperation("ScreenshotCreator.CaptureScreenshots", nullptr, true, 0);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("ScreenshotCreator on Tool"), std::string::npos) << err;
  EXPECT_FALSE(obj("Close")->activeSelf());
  EXPECT_EQ(written().size(), 1u);
  // With the empty entry gone, position 1 is the third original camera, and capturing works again.
  tool().DeleteCamera(2);
  tool().CaptureScreenshots(1);
  EXPECT_EQ(written().size(), 2u);
}

}  // namespace
