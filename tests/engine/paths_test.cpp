// Path followers on Catmull-Rom splines: events at points and at the end, running backwards
// from a start point, moving onto the path first, pausing and resuming where it stopped,
// the active path of a list, moving end points, idempotent settings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/world_fixture.h"
#include "platform/behaviour.h"
#include "platform/pathfollower.h"

namespace {

// Bound to path events: records which event fired, and where the walker stood then.
struct PathLog : kb::Behaviour {
  KB_KIND(PathLog)
  kb::Ref<kb::GameObject> walker;
  std::vector<int> points;
  std::vector<kb::Vec3> where;
  void reflect(kb::Reflect& r) override {
    r.field("walker", walker);
    r.method("At", [this](int p) { note(p); });
    r.method("End", [this] { note(-1); });
  }
  void note(int p) {
    points.push_back(p);
    where.push_back(walker->transform().position());
  }
};
KB_REGISTER(PathLog);

// Five points with a right-angle corner at point 2, 4 m apart.
const kb::Vec3 kPoints[] = {{0, 0, 0}, {0, 0, 4}, {0, 0, 8}, {4, 0, 8}, {8, 0, 8}};

std::string pathObject(const std::string& name, bool active = true, float dx = 0) {
  std::string s = R"({"name": ")" + name + R"(", "active": )" + (active ? "true" : "false") +
                  R"(, "children": [)";
  for (int i = 0; i < 5; ++i) {
    const kb::Vec3& p = kPoints[i];
    s += std::string(i ? "," : "") + R"({"name": "P)" + std::to_string(i) + R"(", "position": [)" +
         std::to_string(p.x + dx) + "," + std::to_string(p.y) + "," + std::to_string(p.z) + "]}";
  }
  return s + "]}";
}

const char* kEvents = R"("events": [
    {"point": 0, "call": [{"call": "PathLog.At", "arg": 0}]},
    {"point": 1, "call": [{"call": "PathLog.At", "arg": 1}]},
    {"point": 2, "call": [{"call": "PathLog.At", "arg": 2}]},
    {"point": 3, "call": [{"call": "PathLog.At", "arg": 3}]},
    {"point": 4, "call": [{"call": "PathLog.At", "arg": 4}]},
    {"point": -1, "call": [{"call": "PathLog.End"}]}])";

struct FollowerTest : WorldTest {
  kb::PathFollower* f = nullptr;
  PathLog* events = nullptr;
  // A walker at `at` with one follower on the path "Path"; `settings` adds follower fields.
  void make(const std::string& settings, const std::string& at = "[20, 0, 20]",
            const std::string& more = "") {
    load(R"({"objects": [)" + pathObject("Path") + more +
         R"(, {"name": "Log", "components": [{"type": "PathLog", "walker": "Walker"}]},
         {"name": "Walker", "position": )" +
         at + R"(, "components": [
           {"type": "PathFollower", "role": "boarding", "paths": ["Path"], "speed": 2, )" +
         settings + "," + kEvents + "}]}]}");
    f = kb::PathFollower::find(*obj("Walker"), kb::PathFollower::Role::Boarding);
    events = obj("Log")->get<PathLog>();
  }
  kb::Vec3 walker() { return obj("Walker")->transform().position(); }
  void runUntilStopped(int maxFrames = 2000) {
    for (int i = 0; i < maxFrames && (f->running || i == 0); ++i) frames(1);
  }
};

void expectAt(const kb::Vec3& got, const kb::Vec3& want) {
  EXPECT_NEAR(got.x, want.x, 1e-4);
  EXPECT_NEAR(got.y, want.y, 1e-4);
  EXPECT_NEAR(got.z, want.z, 1e-4);
}

TEST_F(FollowerTest, ReachesItsEndEventThroughEveryPointOnASmoothCurve) {
  make(R"("startOnEnable": true)");
  float maxTurn = 0, lastYaw = 0;
  double travelled = 0;
  kb::Vec3 prev{20, 0, 20};
  int n = 0;
  for (; n < 2000 && (f->running || n == 0); ++n) {
    frames(1);
    float yaw = obj("Walker")->transform().eulerAngles().y;
    if (n > 1) maxTurn = std::max(maxTurn, std::fabs(std::remainder(yaw - lastYaw, 360.0f)));
    if (n > 0) travelled += (walker() - prev).length();
    lastYaw = yaw;
    prev = walker();
  }
  EXPECT_EQ(events->points, (std::vector<int>{1, 2, 3, 4, -1}));
  for (int i = 0; i < 4; ++i) expectAt(events->where[static_cast<size_t>(i)], kPoints[i + 1]);
  expectAt(walker(), kPoints[4]);
  // The corner is rounded: the heading never jumps by the corner's 90 degrees in a frame...
  EXPECT_LT(maxTurn, 10);
  // ...and the walker keeps its speed along the curve, which passes through the corner point
  // and so swings a little wider than the 16 m polyline.
  double seconds = n / 60.0;
  EXPECT_NEAR(travelled / seconds, 2.0, 0.05);
  EXPECT_GT(travelled, 16.0);
  EXPECT_LT(travelled, 17.0);
}

TEST_F(FollowerTest, RunsBackwardsFromItsStartPointToPointZero) {
  make(R"("startOnEnable": true, "backwards": true, "startPoint": 3)");
  runUntilStopped();
  EXPECT_EQ(events->points, (std::vector<int>{2, 1, 0, -1}));
  expectAt(walker(), kPoints[0]);
  EXPECT_FALSE(f->running);
}

TEST_F(FollowerTest, MovesOntoThePathFirstThenAlongIt) {
  make(R"("startOnEnable": true, "moveToPath": true, "startPoint": 4, "backwards": true)",
       "[8, 0, 14]");
  frames(60);  // 2 m of the 6 m straight walk onto point 4
  expectAt(walker(), {8, 0, 12});
  runUntilStopped();
  EXPECT_EQ(events->points, (std::vector<int>{4, 3, 2, 1, 0, -1}));
  expectAt(walker(), kPoints[0]);
}

TEST_F(FollowerTest, PausesWhereItIsAndResumesFromThere) {
  make(R"("startOnEnable": true)");
  frames(150);  // 5 m: past point 1
  kb::Vec3 stopped = walker();
  f->Pause(0);  // until resumed
  f->Pause(0);
  frames(120);
  EXPECT_EQ(walker(), stopped);
  EXPECT_TRUE(f->paused);
  f->Resume();
  frames(1);
  float step = (walker() - stopped).length();
  EXPECT_NEAR(step, 2.0f / 60, 1e-3);  // goes on from where it stood, no jump
  f->Resume();                         // not paused: harmless
  f->Enable();                         // already enabled: no restart
  frames(1);
  EXPECT_GT((walker() - stopped).length(), step);
  EXPECT_EQ(events->points, (std::vector<int>{1}));

  f->Pause(1);  // for a second of game time
  kb::Vec3 second = walker();
  frames(59);
  EXPECT_EQ(walker(), second);
  frames(2);
  EXPECT_NE(walker(), second);
  runUntilStopped();
  EXPECT_EQ(events->points, (std::vector<int>{1, 2, 3, 4, -1}));
}

TEST_F(FollowerTest, AFrozenGameHoldsItWhereItIs) {
  make(R"("startOnEnable": true)");
  frames(30);
  kb::Vec3 at = walker();
  world.setTimeScale(0);
  frames(120);
  EXPECT_EQ(walker(), at);
}

// The order in which a stop sets up a boarding walk: the follower starts within the next
// frame from the start point set last, and repeating any setting changes nothing.
TEST_F(FollowerTest, StartsFromTheBoardingSetUpWithinTheNextFrame) {
  make(R"("startOnEnable": false)", "[8, 0, 9]");
  f->Disable();
  frames(5);
  EXPECT_FALSE(f->running);
  f->setBackwards(true);
  f->setMoveToPath(true);
  f->setStartOnEnable(true);
  f->Enable();
  f->setStartPoint(4);
  f->setBackwards(true);
  f->setStartOnEnable(true);
  f->Enable();
  frames(1);
  EXPECT_TRUE(f->running);
  EXPECT_TRUE(f->approaching);
  runUntilStopped();
  EXPECT_EQ(events->points, (std::vector<int>{4, 3, 2, 1, 0, -1}));

  // Clearing the walk and disabling leaves the walker standing; enabling again starts anew.
  f->setBackwards(false);
  f->setMoveToPath(false);
  f->setStartOnEnable(false);
  f->Disable();
  kb::Vec3 standing = walker();
  frames(30);
  EXPECT_EQ(walker(), standing);
  f->setStartOnEnable(true);
  f->setStartPoint(0);
  f->Enable();
  frames(1);
  EXPECT_TRUE(f->running);
}

TEST_F(FollowerTest, SwitchingStartOnEnableOnWhileEnabledStartsIt) {
  make(R"("startOnEnable": false)");
  frames(10);
  EXPECT_FALSE(f->running);
  f->Enable();  // enabled already, as the scene left it
  f->setStartOnEnable(true);
  frames(1);
  EXPECT_TRUE(f->running);
}

TEST_F(FollowerTest, FollowsTheFirstActivePathOfItsList) {
  load(
      R"({"objects": [)" + pathObject("Level1", false, 0) + "," + pathObject("Level2", true, 100) +
      R"(, {"name": "Walker", "components": [{"type": "PathFollower", "paths": ["Level1", "Level2"],
           "speed": 4, "startOnEnable": true}]}]})");
  frames(1);
  EXPECT_NEAR(obj("Walker")->transform().position().x, 100, 0.1);
  frames(600);
  expectAt(obj("Walker")->transform().position(), {108, 0, 8});
}

TEST_F(FollowerTest, EndsAtAMovingEndPointWhereverItStands) {
  make(R"("startOnEnable": true, "endAt": "Door")", "[20, 0, 20]",
       R"(, {"name": "Door", "position": [12, 0, 8]})");
  frames(120);
  obj("Door")->transform().setPosition({12, 0, 14});  // the bus stopped a little further on
  runUntilStopped();
  EXPECT_EQ(events->points, (std::vector<int>{1, 2, 3, 4, -1}));  // the door is point 5
  expectAt(walker(), {12, 0, 14});
}

// A path moved while a walker is on it, by a point, by itself or by what it hangs under, is
// walked where it now is, also after more moves elsewhere than the engine keeps track of.
TEST_F(FollowerTest, FollowsAPathMovedUnderItWhereverTheMoveWasMade) {
  struct Case {
    const char* name;
    const char* moved;  // the object moved 3 m along z
    int elsewhere;      // moves of another object after it, before the next frame
    kb::Vec3 end;       // where the walk then ends
  };
  const Case cases[] = {
      {"last point", "Group/Path/P4", 0, {8, 0, 11}},
      {"the path", "Group/Path", 0, {8, 0, 11}},
      {"its parent", "Group", 0, {8, 0, 11}},
      {"a point, then much else", "Group/Path/P4", 5000, {8, 0, 11}},
      {"an unrelated object", "Other", 0, {8, 0, 8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    load(R"({"objects": [{"name": "Group", "children": [)" + pathObject("Path") +
         R"(]}, {"name": "Other"}, {"name": "Walker", "position": [0, 0, 0], "components": [
           {"type": "PathFollower", "role": "boarding", "paths": ["Group/Path"], "speed": 4,
            "startOnEnable": true}]}]})");
    f = kb::PathFollower::find(*obj("Walker"), kb::PathFollower::Role::Boarding);
    frames(30);  // past point 1, on the way to the corner
    kb::Transform& t = obj(c.moved)->transform();
    t.setLocalPosition(t.localPosition() + kb::Vec3{0, 0, 3});
    for (int i = 0; i < c.elsewhere; ++i)
      obj("Other")->transform().setLocalPosition({0, 0, 1.0f * i});
    runUntilStopped();
    EXPECT_FALSE(f->running);
    expectAt(walker(), c.end);
  }
}

// A walker on a piece of its path walks the piece where it now lies from the next frame on,
// whichever of the piece's points moved: its step is the one it would take from the same
// place on a path that lay there all along.
TEST_F(FollowerTest, WalksAPieceWhereItNowLiesFromTheNextFrame) {
  struct Case {
    const char* name;
    const char* moved;  // moved 3 m along x
    int point;          // which point that moves, -1 for all
  };
  const Case cases[] = {
      {"the path", "Path", -1},
      {"the point it comes from", "Path/P0", 0},
      {"the point it walks to", "Path/P1", 1},
      {"the point after that", "Path/P2", 2},
  };
  auto scene = [](int moved) {
    std::string s = R"({"objects": [{"name": "Path", "children": [)";
    for (int i = 0; i < 5; ++i) {
      kb::Vec3 p = kPoints[i];
      if (moved == -1 || moved == i) p.x += 3;
      s += std::string(i ? "," : "") + R"({"name": "P)" + std::to_string(i) +
           R"(", "position": [)" + std::to_string(p.x) + "," + std::to_string(p.y) + "," +
           std::to_string(p.z) + "]}";
    }
    return s + R"(]}, {"name": "Walker", "components": [{"type": "PathFollower",
        "role": "boarding", "paths": ["Path"], "speed": 4, "startOnEnable": true}]}]})";
  };
  auto follower = [this] {
    return kb::PathFollower::find(*obj("Walker"), kb::PathFollower::Role::Boarding);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    load(scene(-2));
    f = follower();
    frames(30);  // half way to point 1
    ASSERT_EQ(f->target, 1);
    const float along = f->along;
    kb::Transform& t = obj(c.moved)->transform();
    t.setLocalPosition(t.localPosition() + kb::Vec3{3, 0, 0});
    frames(1);
    kb::Vec3 got = walker();

    load(scene(c.point));
    f = follower();
    frames(1);  // started
    f->target = 1;
    f->along = along;
    frames(1);
    EXPECT_EQ(got, walker());
  }
}

// Points added to a path or taken from it while a walker is on it count from then on; a
// hidden point is still a point.
TEST_F(FollowerTest, FollowsPointsAddedToItsPathOrTakenFromIt) {
  struct Case {
    const char* name;
    void (*change)(kb::World&, kb::GameObject& path);
    kb::Vec3 end;
  };
  const Case cases[] = {
      {"a point added",
       [](kb::World& w, kb::GameObject& path) {
         w.createObject("P5", &path)->transform().setLocalPosition({12, 0, 8});
       },
       {12, 0, 8}},
      {"the last point destroyed",
       [](kb::World&, kb::GameObject& path) { path.child("P4")->Destroy(); },
       {4, 0, 8}},
      {"the last point hidden",
       [](kb::World&, kb::GameObject& path) { path.child("P4")->SetActive(false); },
       {8, 0, 8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    make(R"("startOnEnable": true)");
    frames(30);
    c.change(world, *obj("Path"));
    runUntilStopped();
    EXPECT_FALSE(f->running);
    expectAt(walker(), c.end);
  }
}

TEST_F(FollowerTest, ALoopGoesRoundWithoutEnding) {
  make(R"("startOnEnable": true, "loop": true, "speed": 8)");
  frames(60 * 10);  // more than two rounds of the closed path
  EXPECT_TRUE(f->running);
  auto& p = events->points;
  EXPECT_EQ(std::count(p.begin(), p.end(), -1), 0);
  EXPECT_GE(std::count(p.begin(), p.end(), 0), 2);
  std::vector<int> firstRound(p.begin(), p.begin() + 6);
  EXPECT_EQ(firstRound, (std::vector<int>{1, 2, 3, 4, 0, 1}));
}

// Traffic sharing a path queues: a car catching up with one stopped by the game's stop zone,
// or with a slower one, stops or follows a gap behind it and goes on when it moves.
struct QueueTest : WorldTest {
  void SetUp() override {
    WorldTest::SetUp();
    world.loadSceneNow(std::string(KERBSIDE_TEST_DIR) + "/fixtures/traffic/queue.json");
  }
  kb::Vec3 at(const char* name) { return obj(name)->transform().position(); }
  kb::PathFollower& follower(const char* name) {
    return *kb::PathFollower::find(*obj(name), kb::PathFollower::Role::Traffic);
  }
  // Metres between the back of `front` and the front of `rear` on a straight path along z
  // (the cars are 4.4 m long).
  static constexpr float kGap = 2 - 0.02f;  // 2 m, less what the spline's length table is off
  float gap(const char* front, const char* rear) { return at(front).z - at(rear).z - 4.4f; }
  void bus(kb::ContactKind kind) {
    world.deliver({kind, obj("Front/Zone")->id(), obj("Bus")->id()});
  }
};

TEST_F(QueueTest, ACarQueuesBehindOneStoppedByTheBusAndBothGoOnWhenItLeaves) {
  frames(60);
  EXPECT_NEAR(at("Rear").z, 6, 1e-3) << "far enough behind: full speed";
  EXPECT_NEAR(at("Front").z, 26, 1e-3);
  bus(kb::ContactKind::Enter);
  float closest = 1e9f;
  for (int i = 0; i < 60 * 8; ++i) {
    frames(1);
    closest = std::min(closest, gap("Front", "Rear"));
  }
  kb::Vec3 queued = at("Rear");
  frames(60);
  closest = std::min(closest, gap("Front", "Rear"));
  EXPECT_EQ(at("Rear"), queued) << "it stands behind the stopped car";
  EXPECT_NEAR(gap("Front", "Rear"), 2, 0.05);
  EXPECT_GT(closest, kGap) << "it never closed in on it";
  // The queue is the follower's own: the game's pause and resume are untouched by it.
  EXPECT_TRUE(follower("Front").paused);
  EXPECT_FALSE(follower("Rear").paused);

  bus(kb::ContactKind::Leave);
  frames(60 * 4 - 1);
  EXPECT_EQ(at("Rear"), queued) << "the front car waits 4 s, and the queue with it";
  float front = at("Front").z;
  for (int i = 0; i < 60 * 10; ++i) {
    frames(1);
    closest = std::min(closest, gap("Front", "Rear"));
  }
  EXPECT_FALSE(follower("Front").paused);
  EXPECT_NEAR(at("Front").z - front, 60, 0.2) << "the front car drives on at its speed";
  EXPECT_GT(at("Rear").z - queued.z, 45) << "and the rear one goes on after it";
  EXPECT_GT(closest, kGap);
  float before = at("Rear").z;
  frames(60);
  EXPECT_NEAR(at("Rear").z - before, 6, 0.1) << "back at its own speed once there is room";
}

TEST_F(QueueTest, ACarComingTheOtherWayDoesNotStopForTheQueue) {
  bus(kb::ContactKind::Enter);
  frames(1);
  float z = at("Oncoming").z;
  for (int s = 0; s < 19; ++s) {  // from 160 m out, past the queue at 20 to 30 m
    frames(60);
    EXPECT_NEAR(z - at("Oncoming").z, 8, 0.1) << "second " << s;
    z = at("Oncoming").z;
  }
  EXPECT_LT(z, 15);
}

TEST_F(QueueTest, ACarCatchingUpOnALoopOrWithASlowerCarKeepsItsDistance) {
  frames(1);
  follower("RingFront").Pause(0);  // as a stop zone would, right by the loop's first point
  float ringClosest = 1e9f, laneClosest = 1e9f;
  for (int i = 0; i < 60 * 20; ++i) {
    frames(1);
    ringClosest = std::min(ringClosest, (at("RingFront") - at("RingRear")).length());
    laneClosest = std::min(laneClosest, gap("Slow", "Fast"));
  }
  // Round the corner at the loop's first point the cars stand at an angle: centres a car's
  // length and a metre apart at least.
  EXPECT_GT(ringClosest, 4.4f + 1) << "it drove into the car across the start of the loop";
  kb::Vec3 ring = at("RingRear");
  frames(60);
  EXPECT_EQ(at("RingRear"), ring) << "it stands behind it";
  EXPECT_GT(laneClosest, kGap);
  float fast = at("Fast").z;
  frames(60);
  EXPECT_NEAR(at("Fast").z - fast, 2, 0.05) << "it follows the slow car at its pace";
  follower("RingFront").Resume();
  frames(60 * 3);
  EXPECT_GT((at("RingRear") - ring).length(), 5) << "and goes on when the car ahead does";
}

}  // namespace
