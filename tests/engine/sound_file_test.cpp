// Sound clip files are checked before they play: every committed clip passes; a file that is
// not a whole WAV is named with its fault, and headless it is said once per clip and stays
// silent.
#include "engine/sound_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/world_fixture.h"

namespace fs = std::filesystem;

namespace {

// These tests check clip files in three ways: the committed sounds must be accepted, damaged
// copies of one of them must be refused with the right reason, and small WAV files built in memory
// must decode to known samples. soundFileProblem() and readSoundFile() both return an empty string
// for success and the fault otherwise. The world fixture supplies a directory to write files into
// and a headless world for playback. The loop test goes further and measures the decoded samples
// themselves.
const std::string kContent = std::string(KERBSIDE_TEST_DIR) + "/../content";

// Reads in binary mode so no byte is translated. A file that cannot be opened gives an empty
// string, not an error.
std::string bytes(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

TEST(SoundFile, EveryCommittedClipIsASound) {
  int clips = 0;
  for (auto& e : fs::recursive_directory_iterator(kContent + "/sounds")) {
    if (e.is_directory()) continue;  // the spoken clips have one of their own
    SCOPED_TRACE(e.path().string());
    EXPECT_EQ(kb::soundFileProblem(e.path().string()), "");
    ++clips;
  }
  // Guards against passing with nothing checked, for instance if the clips were moved elsewhere.
  EXPECT_GE(clips, 10);
}

using SoundFileFaults = WorldTest;

TEST_F(SoundFileFaults, EachFaultIsNamed) {
  const std::string horn = bytes(kContent + "/sounds/horn.wav");
  ASSERT_EQ(horn.substr(36, 4), "data") << "the cases below patch a plain 44-byte header";
  // Overwrites bytes in place on a copy, so the length and all later offsets stay the same. The
  // replacements hold zero bytes, hence their explicit lengths.
  auto patched = [&](size_t at, std::string with) {
    std::string d = horn;
    d.replace(at, with.size(), with);
    return d;
  };
  // The chunk declares 3 bytes, "abc", and a zero pads it to an even length: 4 + 4 + 3 + 1 = 12. A
  // reader that forgot the pad would look for "data" one byte too early.
  std::string odd = horn.substr(0, 36) + std::string("LIST\x03\0\0\0abc\0", 12) + horn.substr(36);
  struct Case {
    const char* name;
    std::string data;
    const char* problem;
  };
  // Offsets follow the plain header: encoding at 20, channels at 22, sample rate at 24, bits per
  // sample at 34, samples from 44. Cutting at 100 thus leaves 100 - 44 = 56 bytes of sound, and
  // joining byte 12 to byte 36 removes the whole format chunk.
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
    // The temporary stream closes at the end of this statement, so the bytes are on disk before
    // the check opens the file.
    std::ofstream(file, std::ios::binary) << c.data;
    std::string problem = kb::soundFileProblem(file);
    // The empty case needs its own comparison: find("") succeeds in any string, so a wrongly
    // reported fault would pass.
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
  // Loading the scene a second time, after the extra Play(), shows that the message is held back
  // across scenes and not just within one.
  world.loadSceneNow(world.contentDir + "/scene.json");
  std::string err = testing::internal::GetCapturedStderr();
  // Compared whole, so a repeated message or any other output on stderr fails the test too.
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

// The loops are pitched as the bus drives, so each must join its end to its start without a
// click, and the engine's must sound its base speed: six cylinders at 900 rpm fire 45 times a
// second, a whole number of times over the loop.
TEST(SoundFile, LoopsJoinSeamlesslyAndTheEngineFiresAtItsBaseRpm) {
  for (const char* clip : {"engine", "tyres", "gravel", "city", "offroad"}) {
    SCOPED_TRACE(clip);
    kb::SoundData d;
    ASSERT_EQ(kb::readSoundFile(kContent + "/sounds/" + clip + ".wav", d), "");
    // In a clip of several channels, neighbouring samples would belong to different channels and
    // the steps below would mean nothing.
    ASSERT_EQ(d.channels, 1);
    const auto& v = d.samples;
    std::vector<int> steps;
    for (size_t i = 1; i < v.size(); ++i) steps.push_back(std::abs(v[i] - v[i - 1]));
    std::sort(steps.begin(), steps.end());
    int wrap = std::abs(v.front() - v.back());
    // The jump from the last sample to the first may be no larger than the step at the 99.9 %
    // point of the sorted list. With 10000 steps that is index 9990, so a single odd spike inside
    // the loop does not raise the limit.
    EXPECT_LE(wrap, steps[steps.size() * 999 / 1000]) << "the join is no jump the loop lacks";
  }
  kb::SoundData e;
  ASSERT_EQ(kb::readSoundFile(kContent + "/sounds/engine.wav", e), "");
  // 900 rpm is 15 turns a second, and a six-cylinder four-stroke fires 3 times a turn, which gives
  // 45. The length times 45 must be whole, or the firing rhythm would stumble at the join.
  EXPECT_NEAR(e.seconds() * 45, std::round(e.seconds() * 45), 1e-3);
  // Correlates the samples with a cosine and a sine and adds the squares, so the result does not
  // depend on the phase at which the sound starts.
  auto power = [&](double hz) {  // of one frequency over the whole loop
    double re = 0, im = 0;
    for (size_t i = 0; i < e.samples.size(); ++i) {
      double t = static_cast<double>(i) / e.rate;
      re += e.samples[i] * std::cos(2 * 3.14159265358979 * hz * t);
      im += e.samples[i] * std::sin(2 * 3.14159265358979 * hz * t);
    }
    return re * re + im * im;
  };
  double firing = power(45);
  // Power goes with the square of amplitude, so 20 times the power is about 4.5 times the
  // amplitude.
  for (double off : {40.0, 42.5, 47.5, 52.5}) EXPECT_GT(firing, 20 * power(off)) << off << " Hz";
}

// Samples of every layout a clip may have come out as 16-bit PCM of one or two channels.
TEST_F(SoundFileFaults, SamplesAreReadIntoSixteenBits) {
  // Builds a complete WAV file with a 44-byte header at 8000 Hz. Tag 1 is PCM and tag 3 is float;
  // the RIFF size is 36 plus the data, as it leaves out its own first 8 bytes.
  auto wav = [](uint16_t tag, uint16_t channels, uint16_t bits, const std::string& data) {
    // Writes the n low bytes of v, lowest first, as WAV requires: 8000 is 0x1F40 and becomes 40 1F
    // 00 00.
    auto le = [](uint32_t v, int n) {
      std::string out;
      for (int i = 0; i < n; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
      return out;
    };
    // Bytes in one frame across all channels: 16-bit stereo gives 2 * 16 / 8 = 4.
    uint16_t align = static_cast<uint16_t>(channels * bits / 8);
    return "RIFF" + le(36 + static_cast<uint32_t>(data.size()), 4) + "WAVEfmt " + le(16, 4) +
           le(tag, 2) + le(channels, 2) + le(8000, 4) + le(8000u * align, 4) + le(align, 2) +
           le(bits, 2) + "data" + le(static_cast<uint32_t>(data.size()), 4) + data;
  };
  float half = 0.5f, minusOne = -1.0f;
  std::string floats(8, '\0');
  // Copies the floats in the machine's own byte order, which matches the file format only on a
  // little-endian host.
  std::memcpy(floats.data(), &half, 4);
  std::memcpy(floats.data() + 4, &minusOne, 4);
  struct Case {
    const char* name;
    std::string file;
    int channels;
    std::vector<int16_t> samples;
  };
  // Half of full scale comes out as 16384 in each layout: 0xC0 is 64 of 128 above the centre, and
  // 0x400000 is half of 0x800000. Full negative scale gives -32767, not -32768, for 8-bit and
  // float. Four channels are averaged: (16384 + 16384 + 0 + 0) / 4 = 8192.
  const Case cases[] = {
      {"8-bit, centred on 128",
       wav(1, 1, 8, std::string("\x80\xc0\x00", 3)),
       1,
       {0, 16384, -32767}},
      {"16-bit stereo", wav(1, 2, 16, std::string("\x00\x40\x00\xc0", 4)), 2, {16384, -16384}},
      {"24-bit", wav(1, 1, 24, std::string("\x00\x00\x40", 3)), 1, {16384}},
      {"32-bit float", wav(3, 1, 32, floats), 1, {16384, -32767}},
      {"four channels mixed to one",
       wav(1, 4, 16, std::string("\x00\x40\x00\x40\x00\x00\x00\x00", 8)),
       1,
       {8192}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string file = write("clip.wav", "");
    std::ofstream(file, std::ios::binary) << c.file;
    kb::SoundData d;
    // Fatal, because the fields compared next mean nothing if the file was refused.
    ASSERT_EQ(kb::readSoundFile(file, d), "");
    EXPECT_EQ(d.channels, c.channels);
    EXPECT_EQ(d.rate, 8000);
    EXPECT_EQ(d.samples, c.samples);
  }
  kb::SoundData d;
  EXPECT_EQ(kb::readSoundFile(dir + "/none.wav", d), "no such file");
  ASSERT_EQ(kb::readSoundFile(kContent + "/sounds/horn.wav", d), "");
  EXPECT_NEAR(d.seconds(), 0.7, 0.001);
}

}  // namespace
