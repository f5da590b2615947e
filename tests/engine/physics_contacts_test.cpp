// Contacts from real Bullet overlaps: enters and leaves of trigger volumes, collision begins
// with solid colliders, each reported once, through the same dispatch as scenario contacts.
#include <gtest/gtest.h>

#include <LinearMath/btAlignedAllocator.h>
#include <atomic>
#include <cstdlib>

#include <optional>
#include <string>
#include <vector>

#include "engine/physics_fixture.h"
#include "platform/behaviour.h"

namespace {

// Writes every contact it is told about as "enter Other", "leave Other", "collide Other".
struct ContactLog : kb::Behaviour {
  KB_KIND(ContactLog)
  std::vector<std::string> seen;
  void OnTriggerEnter(kb::GameObject& o) override { seen.push_back("enter " + o.name()); }
  void OnTriggerExit(kb::GameObject& o) override { seen.push_back("leave " + o.name()); }
  void OnCollisionEnter(kb::GameObject& o) override { seen.push_back("collide " + o.name()); }
};
KB_REGISTER(ContactLog);

using Log = std::vector<std::string>;

// Notes how many fixed steps physics had taken when each contact reached it.
struct StepLog : kb::Behaviour {
  KB_KIND(StepLog)
  static inline const kb::BulletPhysics* physics = nullptr;
  std::vector<int64_t> at;
  void OnTriggerEnter(kb::GameObject&) override { at.push_back(physics->steps()); }
};
KB_REGISTER(StepLog);

struct ContactTest : PhysicsTest {
  kb::VehicleController* bus = nullptr;
  void loadWith(const std::string& objects) {
    load(std::string(R"({"objects": [)") + kGround + "," +
         busObject(R"(, {"type": "ContactLog"})") + "," + objects + "]}");
    bus = obj("Bus")->get<kb::VehicleController>();
  }
  Log& log(const std::string& path) { return obj(path)->get<ContactLog>()->seen; }
  // Drives at a steady crawl of about 5 m/s for the given seconds.
  void drive(double seconds) {
    for (int i = 0; i < static_cast<int>(seconds * 60); ++i) {
      bus->throttle = bus->speed < 5 ? 1.0f : 0.0f;
      frames(1);
    }
  }
};

TEST_F(ContactTest, DrivingThroughAVolumeEntersAndLeavesOnce) {
  loadWith(R"({"name": "Stop", "tag": "pick", "position": [0, 1, 25],
               "components": [{"type": "BoxCollider", "trigger": true, "size": [6, 2, 4]},
                              {"type": "ContactLog"}]})");
  drive(5);  // the front reaches the volume after about 19 m
  EXPECT_EQ(log("Bus"), Log{"enter Stop"});
  EXPECT_EQ(log("Stop"), Log{"enter Bus"});
  drive(6);  // 16 m of bus and volume later it is through
  EXPECT_EQ(log("Bus"), (Log{"enter Stop", "leave Stop"}));
  EXPECT_EQ(log("Stop"), (Log{"enter Bus", "leave Bus"}));
  EXPECT_GT(pos("Bus").z, 45);
}

TEST_F(ContactTest, SeveralVolumesOnOneObjectEachReport) {
  loadWith(R"({"name": "Zones", "position": [0, 1, 0], "components": [
      {"type": "BoxCollider", "trigger": true, "center": [0, 0, 20], "size": [6, 2, 2]},
      {"type": "BoxCollider", "trigger": true, "center": [0, 0, 40], "size": [6, 2, 2]},
      {"type": "ContactLog"}]})");
  drive(14);
  EXPECT_EQ(log("Bus"), (Log{"enter Zones", "leave Zones", "enter Zones", "leave Zones"}));
  EXPECT_EQ(log("Zones").size(), 4u);
}

TEST_F(ContactTest, OverlappingVolumesOfOneObjectReportTwiceInOneStep) {
  loadWith(R"({"name": "Double", "position": [0, 1, 20], "components": [
      {"type": "BoxCollider", "trigger": true, "size": [6, 2, 2]},
      {"type": "BoxCollider", "trigger": true, "size": [6, 2, 3]}]})");
  drive(4);
  EXPECT_EQ(log("Bus"), (Log{"enter Double", "enter Double"}));
}

TEST_F(ContactTest, SwitchingAVolumeOffInsideReportsNoLeaveAndOnAgainEnters) {
  loadWith(R"({"name": "Stop", "position": [0, 1, 0],
               "components": [{"type": "BoxCollider", "trigger": true, "size": [6, 2, 30]}]},
              {"name": "Marker", "position": [0, 1, 0],
               "components": [{"type": "BoxCollider", "trigger": true, "size": [6, 2, 30]}]})");
  frames(2);
  EXPECT_EQ(log("Bus"), (Log{"enter Stop", "enter Marker"}));
  obj("Stop")->get<kb::BoxCollider>()->setEnabled(false);
  obj("Marker")->SetActive(false);
  frames(5);
  EXPECT_EQ(log("Bus").size(), 2u);
  obj("Stop")->get<kb::BoxCollider>()->setEnabled(true);
  obj("Marker")->SetActive(true);
  frames(2);
  EXPECT_EQ(log("Bus"), (Log{"enter Stop", "enter Marker", "enter Stop", "enter Marker"}));
}

TEST_F(ContactTest, ADestroyedVolumeReportsNothingMore) {
  loadWith(R"({"name": "Stop", "position": [0, 1, 0],
               "components": [{"type": "BoxCollider", "trigger": true, "size": [6, 2, 30]},
                              {"type": "ContactLog"}]})");
  frames(2);
  obj("Stop")->Destroy();
  drive(8);
  EXPECT_EQ(log("Bus"), Log{"enter Stop"});
  EXPECT_EQ(obj("Stop"), nullptr);
}

TEST_F(ContactTest, AStrikeOnASolidBoxBeginsOneCollision) {
  loadWith(R"({"name": "Wall", "tag": "hit", "position": [0, 1.5, 25],
               "components": [{"type": "BoxCollider", "size": [8, 3, 1]}, {"type": "ContactLog"}]})");
  drive(8);  // into the wall, bouncing back a little, and on pushing against it
  // The hull strikes once; the bus's own trigger volume reaches the wall as well.
  EXPECT_EQ(log("Bus"), (Log{"collide Wall", "enter Wall"}));
  EXPECT_EQ(log("Wall"), (Log{"collide Bus", "enter Bus"}));
  EXPECT_LT(pos("Bus").z, 25 - 0.5f - 6 + 0.3f);  // the hull stops at the wall
  EXPECT_LT(std::fabs(bus->speed), 0.5f);

  // Backing off and driving in again is a second strike.
  bus->throttle = -1;
  run(3);
  drive(8);
  EXPECT_EQ(log("Bus"),
            (Log{"collide Wall", "enter Wall", "leave Wall", "collide Wall", "enter Wall"}));
}

// Static colliders that sleep are left out of Bullet's sweeps once the scene has settled:
// one switched off and on again, or moved by the game (from then on kinematic), must still
// be where the bus meets it.
TEST_F(ContactTest, AWallChangedAfterTheSceneSettledStillStopsTheBus) {
  struct Case {
    const char* what;
    const char* at;  // where the wall stands at first
    void (*change)(kb::GameObject& wall);
  };
  const Case cases[] = {
      {"switched off and on", "[0, 1.5, 25]",
       [](kb::GameObject& wall) { wall.get<kb::BoxCollider>()->setEnabled(false); }},
      {"moved into the way", "[40, 1.5, 25]",
       [](kb::GameObject& wall) {
         wall.transform().setPosition({0, 1.5f, 25});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    loadWith(std::string(R"({"name": "Wall", "position": )") + c.at +
             R"(, "components": [{"type": "BoxCollider", "size": [8, 3, 1]}]})");
    frames(120);
    c.change(*obj("Wall"));
    frames(3);
    obj("Wall")->get<kb::BoxCollider>()->setEnabled(true);
    frames(3);
    drive(8);
    EXPECT_EQ(log("Bus"), (Log{"collide Wall", "enter Wall"}));
    EXPECT_LT(pos("Bus").z, 25 - 0.5f - 6 + 0.3f);  // the hull stops at the wall
  }
}

// Physics re-reads only what a change named: a parent's move, a box's new size and an
// object switched off must each reach the colliders they affect by the next step.
TEST_F(ContactTest, SceneChangesAfterTheSceneSettledReachPhysics) {
  struct Case {
    const char* what;
    const char* holder;  // the wall's parent: where it stands, and the wall as its child
    void (*change)(kb::GameObject& holder, kb::GameObject& wall);
    bool stops;  // whether the wall is in the bus's way afterwards
  };
  const Case cases[] = {
      {"parent moved into the way", "[40, 0, 0]",
       [](kb::GameObject& holder, kb::GameObject&) {
         holder.transform().setLocalPosition({0, 0, 0});
       },
       true},
      {"box grown into the way", "[7, 0, 0]",
       [](kb::GameObject&, kb::GameObject& wall) {
         auto* box = wall.get<kb::BoxCollider>();
         box->size = {16, 3, 1};
         box->changed();
       },
       true},
      {"wall switched off", "[0, 0, 0]",
       [](kb::GameObject&, kb::GameObject& wall) { wall.SetActive(false); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    loadWith(std::string(R"({"name": "Holder", "position": )") + c.holder +
             R"(, "children": [{"name": "Wall", "position": [0, 1.5, 25],
                 "components": [{"type": "BoxCollider", "size": [1, 3, 1]}]}]})");
    frames(120);
    c.change(*obj("Holder"), *obj("Holder/Wall"));
    frames(1);
    drive(8);
    if (c.stops) {
      EXPECT_EQ(log("Bus"), (Log{"collide Wall", "enter Wall"}));
      EXPECT_LT(pos("Bus").z, 25 - 0.5f - 6 + 0.3f);
    } else {
      EXPECT_TRUE(log("Bus").empty());
      EXPECT_GT(pos("Bus").z, 25.0f);
    }
  }
}

// A move of an object high above its colliders reaches each of them: a wall two levels
// down, under an object without colliders, and a post beside it.
TEST_F(ContactTest, AMoveReachesEveryColliderUnderTheMovedObject) {
  loadWith(R"({"name": "Holder", "position": [40, 0, 0], "children": [
                {"name": "Mid", "children": [{"name": "Wall", "position": [0, 1.5, 25],
                  "components": [{"type": "BoxCollider", "size": [1, 3, 1]}]}]},
                {"name": "Post", "position": [1.5, 1.6, 10],
                 "components": [{"type": "BoxCollider", "trigger": true, "size": [1, 3, 1]},
                                {"type": "ContactLog"}]}]})");
  frames(120);
  obj("Holder")->transform().setLocalPosition({0, 0, 0});
  frames(1);
  drive(8);
  EXPECT_EQ(log("Bus"), (Log{"enter Post", "leave Post", "collide Wall", "enter Wall"}));
  EXPECT_EQ(log("Holder/Post"), (Log{"enter Bus", "leave Bus"}));
  EXPECT_LT(pos("Bus").z, 25 - 0.5f - 6 + 0.3f);
}

// Moves at every height of a collider's tree, one after another: its solid stands where the
// scene puts it after each, whichever of its objects moved last.
TEST_F(ContactTest, MovesAtAnyHeightAboveAColliderPlaceItsSolid) {
  loadWith(R"({"name": "Holder", "children": [{"name": "Mid", "children": [
                {"name": "Wall", "position": [0, 1.5, 60],
                 "components": [{"type": "BoxCollider", "size": [1, 3, 1]}]}]}]})");
  struct Move {
    std::string path;
    float x;
    float wallX;  // where the wall's centre stands after the move
  };
  const std::vector<Move> moves = {
      {"Holder/Mid", 5, 5},  {"Holder/Mid", 7, 7},  {"Holder", 10, 17},
      {"Holder/Mid", 6, 16}, {"Holder/Mid", 6, 16}, {"Holder/Mid/Wall", 1, 17},
      {"Holder", 0, 7},      {"Holder", 0, 7},      {"Holder/Mid", -20, -19},
  };
  frames(2);
  for (const Move& m : moves) {
    SCOPED_TRACE(m.path + " to " + std::to_string(m.x));
    kb::Transform& t = obj(m.path)->transform();
    t.setLocalPosition({m.x, t.localPosition().y, t.localPosition().z});
    frames(2);
    // A ray along x at the wall's height meets its near face.
    std::optional<float> hit = physics->rayCast({-50, 1.5f, 60}, {50, 1.5f, 60}, nullptr);
    ASSERT_TRUE(hit.has_value());
    EXPECT_NEAR(-50 + 100 * *hit, m.wallX - 0.5f, 1e-3f);
  }
}

TEST_F(ContactTest, StaticVolumesOnTheGroundDoNotReportEachOther) {
  // Two volumes that never move, both overlapping the ground and each other.
  loadWith(R"({"name": "A", "position": [30, 0, 0],
               "components": [{"type": "BoxCollider", "trigger": true, "size": [4, 2, 4]},
                              {"type": "ContactLog"}]},
              {"name": "B", "position": [31, 0, 0],
               "components": [{"type": "BoxCollider", "trigger": true, "size": [4, 2, 4]},
                              {"type": "ContactLog"}]})");
  frames(30);
  EXPECT_TRUE(log("A").empty());
  EXPECT_TRUE(log("B").empty());
}

TEST_F(ContactTest, AVolumeMovedByTheGameStartsToReport) {
  // A walker figure without a rigid body, moved by game code into a static volume.
  loadWith(R"({"name": "Zone", "position": [30, 1, 0],
               "components": [{"type": "BoxCollider", "trigger": true, "size": [4, 2, 4]},
                              {"type": "ContactLog"}]},
              {"name": "Walker", "tag": "p1", "position": [40, 1, 0],
               "components": [{"type": "BoxCollider", "trigger": true, "size": [0.6, 1.8, 0.6]}]})");
  frames(2);
  for (int i = 0; i < 80; ++i) {  // 16 m: through the 4 m zone and out
    kb::Vec3 p = pos("Walker");
    obj("Walker")->transform().setPosition({p.x - 0.2f, p.y, p.z});
    frames(1);
  }
  EXPECT_EQ(log("Zone"), (Log{"enter Walker", "leave Walker"}));
}

// A volume the game moves in jumps and then leaves standing: each stand repeats the answer of
// the step before, and the next jump is looked at afresh, within the slack and beyond it.
TEST_F(ContactTest, AVolumeThatStandsBetweenMovesReportsWhereItStands) {
  // The zone reaches 2 m from its centre, the walker 0.3 m: 2.3 m apart they touch, and once
  // touching they part only beyond 2.34 m (each grown by the 2 cm slack).
  loadWith(R"({"name": "Zone", "position": [30, 1, 0],
               "components": [{"type": "BoxCollider", "trigger": true, "size": [4, 2, 4]},
                              {"type": "ContactLog"}]},
              {"name": "Walker", "position": [40, 1, 0],
               "components": [{"type": "BoxCollider", "trigger": true, "size": [0.6, 1.8, 0.6]}]})");
  struct Stand {
    float x;
    Log seen;
  };
  const std::vector<Stand> stands = {
      {36, {}},
      {31, {"enter Walker"}},
      {32.32f, {"enter Walker"}},  // in the slack: still touching
      {32.40f, {"enter Walker", "leave Walker"}},
      {32.32f, {"enter Walker", "leave Walker"}},  // a new touch needs a real overlap
      {32.28f, {"enter Walker", "leave Walker", "enter Walker"}},
      {31, {"enter Walker", "leave Walker", "enter Walker"}},
      {20, {"enter Walker", "leave Walker", "enter Walker", "leave Walker"}},
  };
  frames(2);
  for (const Stand& s : stands) {
    SCOPED_TRACE(s.x);
    obj("Walker")->transform().setPosition({s.x, 1, 0});
    frames(30);
    EXPECT_EQ(log("Zone"), s.seen);
  }
}

// A crate dropped into a volume comes to rest and sleeps there: the pair is no longer looked
// at, yet it stays touching, and a move of the volume wakes it to report the leave.
TEST_F(ContactTest, ACrateAsleepInAVolumeStaysInUntilTheVolumeMoves) {
  loadWith(R"({"name": "Zone", "position": [30, 1, 0],
               "components": [{"type": "BoxCollider", "trigger": true, "size": [4, 2, 4]},
                              {"type": "ContactLog"}]},
              {"name": "Crate", "position": [30, 3, 0],
               "components": [{"type": "RigidBody"}, {"type": "BoxCollider", "size": [1, 1, 1]}]})");
  run(1);
  EXPECT_EQ(log("Zone"), Log{"enter Crate"});
  EXPECT_NEAR(pos("Crate").y, 0.5f, 0.05f);
  run(5);  // long enough to fall asleep
  EXPECT_EQ(log("Zone"), Log{"enter Crate"});
  obj("Zone")->transform().setPosition({30, 5, 0});
  run(0.5);
  EXPECT_EQ(log("Zone"), (Log{"enter Crate", "leave Crate"}));
}

// A long frame takes several fixed steps; what they find reaches behaviours once all of them
// have run, as one batch delivered by the frame.
TEST_F(ContactTest, ContactsOfAFramesStepsArriveTogetherAfterTheLast) {
  StepLog::physics = physics;
  loadWith(R"({"name": "Zone", "position": [30, 1, 0],
               "components": [{"type": "BoxCollider", "trigger": true, "size": [4, 2, 4]},
                              {"type": "StepLog"}]},
              {"name": "Walker", "position": [40, 1, 0],
               "components": [{"type": "BoxCollider", "trigger": true, "size": [0.6, 1.8, 0.6]}]})");
  frames(2);
  obj("Walker")->transform().setPosition({30, 1, 0});  // in at the first step of the next frame
  int64_t before = physics->steps();
  world.frame(4.0 / 60.0);
  ASSERT_EQ(physics->steps(), before + 4);
  EXPECT_EQ(obj("Zone")->get<StepLog>()->at, (std::vector<int64_t>{before + 4}));
  StepLog::physics = nullptr;
}

// Loading a level drops the old Bullet world with its pairs, manifolds and the bus's wheels
// in it; the level loaded again must run exactly as it did the first time.
TEST_F(ContactTest, ALevelLoadedAgainAfterContactsRunsAsTheFirstTime) {
  const std::string level =
      R"({"name": "Stop", "position": [0, 1, 25],
          "components": [{"type": "BoxCollider", "trigger": true, "size": [6, 2, 4]},
                         {"type": "ContactLog"}]},
         {"name": "Crate", "position": [4, 3, 10],
          "components": [{"type": "RigidBody"}, {"type": "BoxCollider", "size": [1, 1, 1]}]})";
  struct Run {
    Log bus, stop;
    kb::Vec3 busAt, crateAt;
  };
  auto play = [&] {
    loadWith(level);
    drive(5);
    return Run{log("Bus"), log("Stop"), pos("Bus"), pos("Crate")};
  };
  Run first = play();
  ASSERT_EQ(first.bus, Log{"enter Stop"});
  ASSERT_NEAR(first.crateAt.y, 0.5f, 0.05f);
  for (int again = 0; again < 2; ++again) {
    SCOPED_TRACE(again);
    Run next = play();
    EXPECT_EQ(next.bus, first.bus);
    EXPECT_EQ(next.stop, first.stop);
    EXPECT_EQ(next.busAt, first.busAt);
    EXPECT_EQ(next.crateAt, first.crateAt);
  }
}

// Every block Bullet takes goes through these while a test holds them, so a level's pairs,
// proxies and shapes that outlive it show up as blocks still held.
std::atomic<long> bulletBlocks{0};
void* takeBlock(size_t n) {
  ++bulletBlocks;
  return std::malloc(n);
}
void giveBlock(void* p) {
  if (p) --bulletBlocks;
  std::free(p);
}

// A level's whole Bullet world goes at once when the next loads: nothing of it may stay, not
// even what the pair of a two-box crate and the ground holds.
TEST_F(ContactTest, ALevelsBulletWorldIsFreedWhenTheNextLoads) {
  const char* empty = R"({"objects": []})";
  btAlignedAllocSetCustom(takeBlock, giveBlock);
  load(empty);
  long held = bulletBlocks;
  loadWith(R"({"name": "Stop", "position": [0, 1, 25],
               "components": [{"type": "BoxCollider", "trigger": true, "size": [6, 2, 4]}]},
              {"name": "Crate", "position": [4, 3, 10],
               "components": [{"type": "RigidBody"}, {"type": "BoxCollider", "size": [1, 1, 1]},
                              {"type": "BoxCollider", "center": [0, 1, 0], "size": [1, 1, 1]}]})");
  drive(5);
  long during = bulletBlocks;
  load(empty);
  long after = bulletBlocks;
  btAlignedAllocSetCustom(nullptr, nullptr);
  EXPECT_GT(during, held);
  EXPECT_EQ(after, held);
}

}  // namespace
