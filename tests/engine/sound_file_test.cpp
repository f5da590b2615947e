// Sound clip files are checked before they play: every committed clip passes; a file that is
// not a whole WAV is named with its fault, and headless it is said once per clip and stays
// silent.
#include "engine/sound_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/world_fixture.h"

namespace fs = std::filesystem;

namespace {

const std::string kContent = std::string(KERBSIDE_TEST_DIR) + "/../content";

std::string bytes(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

TEST(SoundFile, EveryCommittedClipIsASound) {
  int clips = 0;
  for (auto& e : fs::directory_iterator(kContent + "/sounds")) {
    SCOPED_TRACE(e.path().string());
    EXPECT_EQ(kb::soundFileProblem(e.path().string()), "");
    ++clips;
  }
  EXPECT_GE(clips, 10);
}

using SoundFileFaults = WorldTest;

TEST_F(SoundFileFaults, EachFaultIsNamed) {
  const std::string horn = bytes(kContent + "/sounds/horn.wav");
  ASSERT_EQ(horn.substr(36, 4), "data") << "the cases below patch a plain 44-byte header";
  auto patched = [&](size_t at, std::string with) {
    std::string d = horn;
    d.replace(at, with.size(), with);
    return d;
  };
  std::string odd = horn.substr(0, 36) + std::string("LIST\x03\0\0\0abc\0", 12) + horn.substr(36);
  struct Case {
    const char* name;
    std::string data;
    const char* problem;
  };
  const Case cases[] = {
      {"whole", horn, ""},
      {"an odd chunk before the data, padded", odd, ""},
      {"empty", "", "an empty file"},
      {"text", "this is not a sound\n", "not a WAV file"},
      {"header cut short", horn.substr(0, 30), "cut short inside its \"fmt \" chunk"},
      {"data cut short", horn.substr(0, 100), "the sound data is cut short: 56 of 30868 bytes"},
      {"no data", horn.substr(0, 36), "no sound data"},
      {"no channels", patched(22, std::string("\0\0", 2)), "0 channels"},
      {"no sample rate", patched(24, std::string("\0\0\0\0", 4)), "a sample rate of 0"},
      {"12-bit samples", patched(34, std::string("\x0c\0", 2)), "12-bit samples"},
      {"compressed", patched(20, std::string("\x02\0", 2)), "a WAV encoding this game"},
      {"data first", horn.substr(0, 12) + horn.substr(36), "sound data before its format"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string file = write("clip.wav", "");
    std::ofstream(file, std::ios::binary) << c.data;
    std::string problem = kb::soundFileProblem(file);
    if (*c.problem == 0)
      EXPECT_EQ(problem, "");
    else
      EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
  }
  EXPECT_EQ(kb::soundFileProblem(dir + "/none.wav"), "no such file");
  EXPECT_EQ(kb::soundFileProblem(dir), "not a file");
}

TEST_F(SoundFileFaults, HeadlessABadClipIsSaidOnceAndStaysSilent) {
  world.contentDir = std::string(KERBSIDE_TEST_DIR) + "/fixtures/app/bad_sounds";
  testing::internal::CaptureStderr();
  world.loadSceneNow(world.contentDir + "/scene.json");  // every source plays on start
  frames(2);
  obj("Text")->get<kb::SoundSource>()->Play();
  world.loadSceneNow(world.contentDir + "/scene.json");
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "kerbside: the sound clip " + world.contentDir +
                     "/sounds/text.wav is not a sound (not a WAV file); it stays silent\n"
                     "kerbside: the sound clip " +
                     world.contentDir +
                     "/sounds/truncated.wav is not a sound (the sound data is cut short: 56 of "
                     "30868 bytes); it stays silent\n");
  EXPECT_FALSE(obj("Text")->get<kb::SoundSource>()->isPlaying());
  EXPECT_FALSE(obj("Truncated")->get<kb::SoundSource>()->isPlaying()) << "even looping";
  EXPECT_TRUE(obj("NoFile")->get<kb::SoundSource>()->isPlaying())
      << "a clip without a file plays for its length, as test scenes expect";
  EXPECT_EQ(world.played().size(), 9u) << "bad clips still count as played";
}

}  // namespace
