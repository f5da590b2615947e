// Sound through OpenAL on its null device: no sound card needed, the real mixer runs.
#include "app/desktop/audio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "engine/engine_access.h"
#include "engine/physics_fixture.h"
#include "engine/vehicle_sound.h"
#include "engine/world_fixture.h"
#include "platform/world.h"

namespace {

const std::string kSounds = std::string(KERBSIDE_TEST_DIR) + "/../content/sounds";

struct OpenAlAudioTest : WorldTest {
  kb::desk::OpenAlAudio* audio = nullptr;
  void SetUp() override {
    WorldTest::SetUp();
    setenv("ALSOFT_DRIVERS", "null", 1);
    std::string driver;
    auto a = kb::desk::OpenAlAudio::open(kSounds, &driver);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(driver, "null");
    audio = a.get();
    world.setAudio(std::move(a));
    load(R"({"objects": [
      {"name": "Horn", "components": [{"type": "SoundSource", "clip": "horn", "volume": 0.5}]},
      {"name": "Hum", "components": [{"type": "SoundSource", "clip": "engine", "loop": true}]},
      {"name": "Nothing", "components": [{"type": "SoundSource", "clip": "no-such-clip"}]}
    ]})");
  }
  void TearDown() override {
    world.unloadScene();
    world.setAudio(nullptr);
    WorldTest::TearDown();
  }
  kb::SoundSource& source(const std::string& path) { return *obj(path)->get<kb::SoundSource>(); }
  // Waits (the mixer plays in real time) until the condition holds, at most `seconds`.
  template <class F>
  bool within(double seconds, F&& done) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
  }
};

TEST_F(OpenAlAudioTest, ASourcePlaysFromTheStartOnAVoiceOfItsOwn) {
  kb::SoundSource& horn = source("Horn");
  horn.Play();
  int ch = audio->voiceOf(horn);
  ASSERT_GE(ch, 0);
  EXPECT_TRUE(horn.isPlaying());
  EXPECT_NEAR(kb::EngineAccess::length(horn), 0.7, 0.01) << "the clip's length, from the clip";
  EXPECT_FLOAT_EQ(audio->voiceGain(ch), 0.5f) << "the source's own volume";
  source("Hum").Play();
  EXPECT_NE(audio->voiceOf(source("Hum")), ch);
  horn.Play();  // again: from the start, on the same voice, not a second one
  EXPECT_EQ(audio->voiceOf(horn), ch);
  horn.Stop();
  EXPECT_FALSE(horn.isPlaying());
  EXPECT_TRUE(source("Hum").isPlaying());
}

TEST_F(OpenAlAudioTest, AClipEndsUnlessItsSourceLoops) {
  kb::SoundSource& horn = source("Horn");
  kb::SoundSource& hum = source("Hum");  // a 2 s loop
  horn.Play();
  hum.Play();
  auto started = std::chrono::steady_clock::now();
  EXPECT_TRUE(within(5, [&] { return !horn.isPlaying(); })) << "the 0.7 s horn ends";
  std::this_thread::sleep_until(started + std::chrono::milliseconds(2300));
  EXPECT_TRUE(hum.isPlaying()) << "the looping 2 s hum goes on past its length";
}

TEST_F(OpenAlAudioTest, TheMasterVolumeIsTheListenersGainExactly) {
  const std::pair<float, float> cases[] = {{0, 0}, {1, 1}, {0.5f, 0.5f}, {2, 1}, {-1, 0}};
  for (auto [v, want] : cases) {
    world.setMasterVolume(v);
    EXPECT_FLOAT_EQ(audio->listenerGain(), want) << "volume " << v;
  }
}

TEST_F(OpenAlAudioTest, SourcesFallSilentWhenTheirObjectOrSceneGoes) {
  kb::SoundSource& hum = source("Hum");
  hum.Play();
  int ch = audio->voiceOf(hum);
  obj("Hum")->SetActive(false);
  audio->update(world, kb::mainCamera());
  EXPECT_FALSE(hum.isPlaying());
  obj("Hum")->SetActive(true);
  hum.Play();
  ch = audio->voiceOf(hum);
  ASSERT_GE(ch, 0);
  world.unloadScene();  // the scene goes without telling each source
  audio->update(world, kb::mainCamera());
  EXPECT_FALSE(audio->voicePlaying(ch));
}

TEST_F(OpenAlAudioTest, AMissingClipPlaysNothing) {
  kb::SoundSource& none = source("Nothing");
  none.Play();
  EXPECT_EQ(audio->voiceOf(none), -1);
  EXPECT_FALSE(none.isPlaying());
}

// Files named .wav that are not whole sounds: each is said once, however often its sources
// play, and nothing is heard.
TEST(OpenAlAudioBadFiles, ABadClipIsSaidOnceAndStaysSilent) {
  const std::string dir = std::string(KERBSIDE_TEST_DIR) + "/fixtures/app/bad_sounds";
  kb::World world;
  world.echoLog = false;
  world.setStore(kb::SqliteStore::inMemory());
  setenv("ALSOFT_DRIVERS", "null", 1);
  auto a = kb::desk::OpenAlAudio::open(dir + "/sounds", nullptr);
  ASSERT_NE(a, nullptr);
  kb::desk::OpenAlAudio* audio = a.get();
  world.setAudio(std::move(a));
  testing::internal::CaptureStderr();
  world.loadSceneNow(dir + "/scene.json");  // every source plays on start
  for (const char* path : {"Text", "TextAgain", "Truncated"}) {
    kb::SoundSource& s = *world.findPath(path)->get<kb::SoundSource>();
    s.Play();
    EXPECT_EQ(audio->voiceOf(s), -1) << path;
    EXPECT_FALSE(s.isPlaying()) << path;
  }
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "kerbside: the sound clip " + dir +
                     "/sounds/text.wav is not a sound (not a WAV file); it stays silent\n"
                     "kerbside: the sound clip " +
                     dir +
                     "/sounds/truncated.wav is not a sound (the sound data is cut short: 56 "
                     "of 30868 bytes); it stays silent\n"
                     "kerbside: the sound clip " +
                     dir + "/sounds/nofile.wav does not exist; it stays silent\n");
  world.unloadScene();
  world.setAudio(nullptr);
}

// Where each source is heard: spatial ones where their object is, as seen from the main
// camera (which moves and turns), the others at the listener, to the side of their pan.
TEST_F(OpenAlAudioTest, SpatialSourcesAreWhereTheirObjectIsAndTheRestArePanned) {
  world.unloadScene();
  load(R"({"objects": [
    {"name": "Cam", "position": [0, 1, 0], "components": [{"type": "Camera"}]},
    {"name": "Car", "position": [10, 0, 30], "components": [
      {"type": "SoundSource", "clip": "engine", "loop": true, "spatial": true}]},
    {"name": "Tick", "components": [{"type": "SoundSource", "clip": "engine", "loop": true, "pan": -1}]}
  ]})");
  kb::SoundSource& car = source("Car");
  kb::SoundSource& tick = source("Tick");
  car.Play();
  tick.Play();
  frames(1);
  audio->update(world, kb::mainCamera());
  int c = audio->voiceOf(car), t = audio->voiceOf(tick);
  ASSERT_GE(c, 0);
  ASSERT_GE(t, 0);
  EXPECT_FALSE(audio->voiceRelative(c));
  kb::Vec3 p = audio->voicePosition(c);
  EXPECT_FLOAT_EQ(p.x, 10);
  EXPECT_FLOAT_EQ(p.z, 30);
  EXPECT_TRUE(audio->voiceRelative(t));
  p = audio->voicePosition(t);
  EXPECT_FLOAT_EQ(p.x, -1) << "hard left";
  EXPECT_NEAR(p.z, 0, 1e-6);
  const std::pair<float, float> pans[] = {{1, 1}, {0, 0}, {0.6f, 0.6f}, {-3, -1}};
  for (auto [pan, x] : pans) {
    tick.pan = pan;
    audio->update(world, kb::mainCamera());
    p = audio->voicePosition(t);
    EXPECT_FLOAT_EQ(p.x, x) << "pan " << pan;
    EXPECT_NEAR(p.x * p.x + p.z * p.z, 1, 1e-5) << "one metre away, in front";
  }
  obj("Car")->transform().setPosition({-5, 0, 2});
  car.spatial = false;  // a source may change its mind: then it sits at the listener
  audio->update(world, kb::mainCamera());
  EXPECT_TRUE(audio->voiceRelative(c));
  car.spatial = true;
  audio->update(world, kb::mainCamera());
  EXPECT_FALSE(audio->voiceRelative(c));
  EXPECT_FLOAT_EQ(audio->voicePosition(c).x, -5);
}

// The bus's engine loop in OpenAL itself: its pitch, read back from the source, climbs with
// the speed of the real vehicle within a gear and follows the engine model exactly.
struct OpenAlEngineTest : PhysicsTest {
  kb::desk::OpenAlAudio* audio = nullptr;
  void SetUp() override {
    PhysicsTest::SetUp();
    setenv("ALSOFT_DRIVERS", "null", 1);
    auto a = kb::desk::OpenAlAudio::open(kSounds, nullptr);
    ASSERT_NE(a, nullptr);
    audio = a.get();
    world.setAudio(std::move(a));
  }
  void TearDown() override {
    world.unloadScene();
    world.setAudio(nullptr);
    PhysicsTest::TearDown();
  }
};

TEST_F(OpenAlEngineTest, TheEnginesPitchInOpenAlFollowsTheBusSpeed) {
  std::string bus = busObject();
  bus = bus.substr(0, bus.size() - 2) + R"(, {"type": "VehicleSound", "engine": "Bus/Engine"}],
      "children": [{"name": "Engine", "components": [
        {"type": "SoundSource", "clip": "engine", "loop": true, "playOnStart": true}]}]})";
  load(std::string(R"({"objects": [)") + kGround + "," + bus + "]}");
  auto* vc = obj("Bus")->get<kb::VehicleController>();
  auto* engine = obj("Bus/Engine")->get<kb::SoundSource>();
  auto* vs = obj("Bus")->get<kb::VehicleSound>();
  int voice = audio->voiceOf(*engine);
  ASSERT_GE(voice, 0);
  auto step = [&] {
    world.frame(1.0 / 60);
    audio->update(world, kb::mainCamera());
  };
  for (int f = 0; f < 60; ++f) step();
  float idle = audio->voicePitch(voice);
  EXPECT_NEAR(idle, 650.0f / 900, 0.01);
  vc->throttle = 1;
  // Every half second, once the engine has settled into its gear: faster, higher.
  float lastPitch = 0, lastSpeed = 0;
  int samples = 0, gear = vs->gear, settled = 0;
  for (int f = 0; f < 60 * 12; ++f) {
    step();
    float pitch = audio->voicePitch(voice);
    EXPECT_NEAR(pitch, std::clamp(engine->pitch, 0.25f, 4.0f), 1e-6)
        << "OpenAL has what the model says";
    if (vs->gear != gear) {
      gear = vs->gear;
      settled = 0;
      lastPitch = 0;
    }
    if (++settled < 20 || f % 30 != 0) continue;
    if (lastPitch > 0 && vc->speed > lastSpeed + 0.2f) {
      EXPECT_GT(pitch, lastPitch) << vc->speed << " m/s in gear " << gear;
      ++samples;
    }
    lastPitch = pitch;
    lastSpeed = vc->speed;
  }
  EXPECT_GT(samples, 5);
  EXPECT_GT(vc->speed, 12);
  EXPECT_GT(audio->voicePitch(voice), idle * 1.5f) << "at " << vc->speed << " m/s";
  EXPECT_TRUE(engine->isPlaying());
}

// OpenAL reads its driver list once per process: the open is tried in a fresh one.
TEST(OpenAlAudioFallback, NoSoundCardFallsBackToTheNullDevice) {
  std::ifstream cards("/proc/asound/cards");
  std::string line;
  while (std::getline(cards, line))
    if (line.find('[') != std::string::npos) GTEST_SKIP() << "this machine has a sound card";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        unsetenv("ALSOFT_DRIVERS");  // what the system would pick, and fail to open
        unsetenv("XDG_RUNTIME_DIR");
        std::string driver;
        auto a = kb::desk::OpenAlAudio::open(kSounds, &driver);
        std::fprintf(stderr, "device: %s\n", driver.c_str());
        bool ok = a && driver == "null";
        a.reset();
        std::exit(ok ? 0 : 1);
      },
      testing::ExitedWithCode(0), "device: null");
}

}  // namespace
