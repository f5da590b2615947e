// The level decisions of the stop sequences and of completion, swept over level numbers.
#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/backends.h"
#include "engine/store.h"
#include "engine/world_fixture.h"
#include "menus/levels.h"
#include "menus/load.h"
#include "play/progress.h"

namespace {

using Sounds = std::vector<std::pair<int, std::string>>;  // frame after the contact, sound name

// What one stop did, by frame after the contact (60 frames a second; -1: never).
struct Outcome {
  // The release and panel fields keep the first frame at which the change is seen, while bussOff
  // is overwritten by each later fall of the flag.
  int release = -1;  // the bus is let go
  int panel = -1;    // the level-complete panel shows
  int bussOff = -1;  // the bus animation's flag last went false
  Sounds sounds;
  std::vector<std::string> log;
};

// GoogleTest prints both outcomes through this operator when a comparison fails, so a wrong frame
// can be read straight from the message.
std::ostream& operator<<(std::ostream& o, const Outcome& x) {
  o << "{release " << x.release << ", panel " << x.panel << ", bussOff " << x.bussOff << ", sounds";
  for (auto& [f, s] : x.sounds) o << " " << s << "@" << f;
  o << ", log";
  for (auto& l : x.log) o << " " << l;
  return o << "}";
}

// Sounds and log lines are compared whole and in order, so an extra, missing or late sound fails
// the case just as a wrong release frame does.
bool operator==(const Outcome& a, const Outcome& b) {
  return a.release == b.release && a.panel == b.panel && a.bussOff == b.bussOff &&
         a.sounds == b.sounds && a.log == b.log;
}

// Frames of the completion sequence started at frame s: the complete sound 2 s later, then
// one second, then two seconds of game time at scale 0.3 up to the panel.
constexpr int soundAfter(int s) {
  return s + 120;
}
constexpr int panelAfter(int s) {
  // The 180 is the sound's 120 frames plus one second. Two seconds at scale 0.3 take 2 / 0.3 =
  // 6.67 real seconds, or 400 frames. A completion started at 660 therefore sounds at 780 and
  // shows its panel at 1240.
  return s + 180 + 400;
}

struct StopTest : WorldTest {
  kb::GameObject* bus = nullptr;

  // A fresh process and store for each case, as a scenario would have.
  void play(const char* scene, int32_t level, const char* stop) {
    world.unloadScene();
    world.resetProcessState();
    world.setStore(kb::SqliteStore::inMemory());
    // The level number is set after the reset, which could otherwise undo it, and before the load,
    // so that the scene comes up with it in place.
    Levels::levelnum = level;
    world.loadSceneNow(std::string(KERBSIDE_TEST_DIR) + "/fixtures/stops/" + scene);
    // The bus is looked up again for each case, because the previous pointer belonged to the
    // unloaded scene.
    bus = obj("Route/Bus");
    world.deliver(kb::Contact{kb::ContactKind::Enter, bus->id(),
                              obj(std::string("Route/Stops/") + stop)->id()});
    world.runStarts();
  }

  // Advances the world frame by frame and notes when each watched state changes. It must follow
  // play(), which delivers the contact that frame 0 stands for.
  Outcome run(int frameCount) {
    Outcome out;
    auto* rb = bus->get<kb::RigidBody>();
    auto* door = obj("Route/Bus/Door")->get<kb::Animator>();
    kb::GameObject* panel = obj("Route/Canvas/LevelComplete");
    size_t heard = 0;
    bool buss = door->GetBool("Buss");
    // Frame 0 is examined before time advances, so sounds started by the contact itself are
    // recorded at 0. The loop then runs frameCount frames.
    for (int f = 0; f <= frameCount; ++f) {
      if (f > 0) world.frame(1.0 / 60.0);
      for (; heard < world.played().size(); ++heard) {
        std::string p = world.played()[heard].path;
        // Reduces an object path to its last name: "A/B/Pick#2" becomes "Pick". Without a slash,
        // rfind gives npos, and adding 1 wraps to 0, which keeps the whole string.
        p = p.substr(p.rfind('/') + 1);
        out.sounds.push_back({f, p.substr(0, p.find('#'))});
      }
      if (out.release < 0 && !rb->isKinematic) out.release = f;
      if (out.panel < 0 && panel->activeSelf()) out.panel = f;
      // Looks for a change from true to false, so a flag that is false throughout leaves bussOff
      // at -1.
      if (buss && !door->GetBool("Buss")) out.bussOff = f;
      buss = door->GetBool("Buss");
    }
    out.log = world.logLines();
    return out;
  }
};

// What completion writes to the log on level n.
std::vector<std::string> pak(int32_t n) {
  return n == 7 ? std::vector<std::string>{"pak"} : std::vector<std::string>{};
}

bool in(int32_t n, std::initializer_list<int32_t> set) {
  return std::set<int32_t>(set).count(n);
}

// Covers levels 1 to 20, their neighbours on both sides and the two ends of the integer range,
// where careless arithmetic on the level number would overflow.
std::vector<int32_t> levels() {
  std::vector<int32_t> l{INT_MIN, -1};
  for (int32_t n = 0; n <= 21; ++n) l.push_back(n);
  l.push_back(INT_MAX);
  return l;
}

TEST_F(StopTest, BoardingTwoReleasesOnItsLevelsAndCompletesOnAllOthers) {
  for (int32_t n : levels()) {
    SCOPED_TRACE(n);
    play("boarding.json", n, "Pick");
    std::string greeting = in(n, {4, 14}) ? "Picklittle" : "Pick";
    Outcome want;
    // Level 7 is among the releasing levels, so pak(n) in the other branch is empty for each level
    // that reaches it.
    if (in(n, {1, 7, 9, 11, 17, 19})) {
      want = {660, -1, 1140, {{0, greeting}, {1140, "Drop"}}, {}};
    } else {
      want = {-1, panelAfter(660), -1, {{0, greeting}, {soundAfter(660), "Complete"}}, pak(n)};
    }
    EXPECT_EQ(run(1500), want);
  }
}

TEST_F(StopTest, DropTwoReleasesOnTenAndTwentyAndCompletesOnAllOthers) {
  for (int32_t n : levels()) {
    SCOPED_TRACE(n);
    play("alighting.json", n, "Drop");
    Outcome want;
    // Both branches turn on frame 600: either the bus is let go there or completion starts there,
    // giving the sound at 720 and the panel at 1180.
    if (in(n, {10, 20})) {
      want = {600, -1, 960, {{180, "Dropp"}, {600, "Metrostation"}}, {}};
    } else {
      want = {-1, panelAfter(600), -1, {{180, "Dropp"}, {soundAfter(600), "Complete"}}, pak(n)};
    }
    EXPECT_EQ(run(1500), want);
  }
}

TEST_F(StopTest, BoardingThreeAndFourEndsShortOrLongAndNeverCompletes) {
  for (int32_t n : levels()) {
    SCOPED_TRACE(n);
    play("boarding_front.json", n, "Pickp");
    Outcome want;
    // The short ending has neither the second sound nor the fall of the flag. Running to 1800
    // leaves room after the last expected event at 1380 to catch anything extra.
    if (in(n, {4, 7, 9, 14, 17, 19})) {
      want = {540, -1, -1, {{0, "Pick"}}, {}};
    } else {
      want = {540, -1, 1380, {{0, "Pick"}, {1080, "Drop"}}, {}};
    }
    EXPECT_EQ(run(1800), want);
    EXPECT_FALSE(obj("Route/Cams/End")->activeSelf());
  }
}

TEST_F(StopTest, DropThreeAndFourCompletesReleasesWithAnnouncementOrReleasesSilently) {
  for (int32_t n : levels()) {
    SCOPED_TRACE(n);
    play("alighting.json", n, "Dropp");
    Outcome want;
    // Three outcomes are told apart: completion from 660, release at 660 with a sound, or release
    // at 720 without one, where the flag falls at 1020.
    if (in(n, {3, 13})) {
      want = {-1, panelAfter(660), -1, {{240, "Dropp"}, {soundAfter(660), "Complete"}}, pak(n)};
    } else if (in(n, {6, 16})) {
      want = {660, -1, -1, {{240, "Dropp"}, {660, "Metrostation"}}, {}};
    } else {
      want = {720, -1, 1020, {{240, "Dropp"}}, {}};
    }
    EXPECT_EQ(run(1500), want);
  }
}

TEST_F(StopTest, DropAllCompletesOnSevenAndSeventeenElseReleasesWithKmkm) {
  for (int32_t n : levels()) {
    SCOPED_TRACE(n);
    play("alighting.json", n, "Dropall");
    Outcome want;
    // Level 17 completes like level 7 but logs nothing, because pak() matches 7 alone.
    if (in(n, {7, 17})) {
      want = {-1, panelAfter(660), -1, {{240, "Dropp"}, {soundAfter(660), "Complete"}}, pak(n)};
    } else {
      want = {660, -1, 1020, {{240, "Dropp"}, {660, "Metrostation"}}, {"kmkm"}};
    }
    EXPECT_EQ(run(1500), want);
  }
}

TEST_F(StopTest, BoardingAllFourNeverCompletes) {
  for (int32_t n : {0, 7, 20}) {
    SCOPED_TRACE(n);
    play("boarding_front.json", n, "Pickall");
    EXPECT_EQ(run(1500), (Outcome{960, -1, 1320, {{0, "Pick"}, {1320, "Drop"}}, {}}));
  }
}

// Every "level..." key in the store.
std::set<std::string> levelKeys(kb::World& w) {
  // Each entry is kept as key=text, so a comparison checks the stored value too, and the set makes
  // the store's order irrelevant.
  std::set<std::string> keys;
  for (auto& e : w.store()->all())
    if (e.key.rfind("level", 0) == 0) keys.insert(e.key + "=" + e.text);
  return keys;
}

TEST_F(StopTest, CompletionUnlocksTheNextLevelShowsTheRatingPanelAndLogsPakOnSeven) {
  for (int32_t n : levels()) {
    SCOPED_TRACE(n);
    play("boarding.json", n, "Park");
    Outcome want{
        -1, panelAfter(120), -1, {{0, "Parkmetro"}, {soundAfter(120), "Complete"}}, pak(n)};
    // Completion starts at frame 120 here, so the sound comes at 240 and the panel at 700, inside
    // the 800 frames.
    EXPECT_EQ(run(800), want);
    EXPECT_EQ(obj("Route/Canvas/RatePanel")->activeSelf(), in(n, {4, 8, 14, 18}));
    std::set<std::string> stored;
    // Level 19 unlocks 20, but 20 unlocks nothing, and neither do numbers outside 1 to 19. The
    // store is new for each case, so equality also rules out stray level keys.
    if (n >= 1 && n <= 19) stored.insert(progress::levelKey(n + 1) + "=unlocked");
    EXPECT_EQ(levelKeys(world), stored);
    EXPECT_EQ(world.timeScale(), 0.0f);
    EXPECT_EQ(world.masterVolume(), 0.0f);
  }
}

}  // namespace
