// The bus's engine and tyre sounds follow the real vehicle (Bullet) as it drives from a sealed
// road onto a dirt track and on onto grass.
#include "engine/vehicle_sound.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/physics_fixture.h"

namespace {

struct VehicleSoundTest : PhysicsTest {
  kb::VehicleController* vc = nullptr;
  kb::VehicleSound* vs = nullptr;
  kb::SoundSource *engine = nullptr, *tyres = nullptr, *gravel = nullptr;
  void SetUp() override {
    PhysicsTest::SetUp();
    // Sealed road from z = -20 to 60, a dirt track on to 140 (turned, as road pieces are),
    // grass beyond.
    std::string roads = R"(
      {"name": "Town", "children": [{"name": "Road0", "position": [0, 0.01, 20],
        "components": [{"type": "Mesh", "shape": "road", "size": [10, 1, 80]}]}]},
      {"name": "Country", "children": [{"name": "Road0", "position": [0, 0.01, 100], "rotation": [0, 90, 0],
        "components": [{"type": "Mesh", "shape": "road", "size": [80, 1, 10]}]}]},)";
    std::string sounds = R"(,
      {"type": "VehicleSound", "engine": "Bus/Engine", "tyres": "Bus/Tyres", "gravel": "Bus/Gravel",
       "sealedRoads": ["/Town"], "dirtRoads": ["/Country"]}],
      "children": [
        {"name": "Engine", "components": [{"type": "SoundSource", "clip": "engine", "loop": true, "playOnStart": true}]},
        {"name": "Tyres", "components": [{"type": "SoundSource", "clip": "tyres", "loop": true, "playOnStart": true}]},
        {"name": "Gravel", "components": [{"type": "SoundSource", "clip": "gravel", "loop": true, "playOnStart": true}]}]})";
    std::string bus = busObject();
    bus = bus.substr(0, bus.size() - 2) + sounds;  // busObject() ends its component list "]}"
    load(std::string(R"({"objects": [)") + kGround + "," + roads + bus + "]}");
    vc = obj("Bus")->get<kb::VehicleController>();
    vs = obj("Bus")->get<kb::VehicleSound>();
    engine = obj("Bus/Engine")->get<kb::SoundSource>();
    tyres = obj("Bus/Tyres")->get<kb::SoundSource>();
    gravel = obj("Bus/Gravel")->get<kb::SoundSource>();
  }
};

TEST_F(VehicleSoundTest, EnginePitchFollowsEngineSpeedThroughTheGears) {
  run(1);
  EXPECT_NEAR(engine->pitch, 650.0f / 900, 0.01) << "idling, the loop is slowed to 650 rpm";
  float idleVolume = engine->volume;
  vc->throttle = 1;
  frames(20);
  EXPECT_GT(engine->pitch, 650.0f / 900 + 0.1f) << "the throttle revs it before the bus moves far";
  EXPECT_GT(engine->volume, idleVolume * 1.5f) << "and it is louder under load";
  // Full throttle: within each gear the pitch climbs with speed; a shift drops it.
  float last = engine->pitch;
  int drops = 0, lastGear = vs->gear;
  for (int f = 0; f < 60 * 20; ++f) {
    frames(1);
    if (vs->gear != lastGear) {
      EXPECT_EQ(vs->gear, lastGear + 1) << "up one gear at a time";
      lastGear = vs->gear;
      frames(30);  // the engine settles into the new gear
      EXPECT_LT(engine->pitch, last) << "gear " << vs->gear;
      ++drops;
    } else if (vc->speed > 0.5f) {
      EXPECT_GE(engine->pitch, last - 0.01f) << "at " << vc->speed << " m/s in gear " << vs->gear;
    }
    last = engine->pitch;
    EXPECT_NEAR(engine->pitch, vs->rpm / 900, 1e-4);
  }
  EXPECT_EQ(drops, 3) << "four gears to about 60 km/h";
  EXPECT_NEAR(vs->rpm, 1900 * vc->speed / 17, 60) << "top gear at " << vc->speed << " m/s";
  vc->throttle = 0;
  vc->brake = 1;
  run(8);
  EXPECT_NEAR(engine->pitch, 650.0f / 900, 0.02) << "back to idle at a standstill";
}

TEST_F(VehicleSoundTest, TyresFollowRoadSpeedAndTheSurface) {
  run(1);
  EXPECT_EQ(vs->surface, "road");
  EXPECT_EQ(tyres->volume, 0) << "no rolling noise at a standstill";
  EXPECT_EQ(gravel->volume, 0);
  struct Leg {
    float untilZ;
    const char* surface;
  } legs[] = {{50, "road"}, {130, "dirt"}, {190, "grass"}};
  float lastTyrePitch = 0;
  for (const Leg& leg : legs) {
    SCOPED_TRACE(leg.surface);
    while (pos("Bus").z < leg.untilZ) {
      vc->throttle = vc->speed < 12 ? 1.0f : 0.0f;
      frames(1);
    }
    EXPECT_EQ(vs->surface, leg.surface);
    EXPECT_GT(vc->speed, 10);
    EXPECT_GE(tyres->pitch, lastTyrePitch - 0.02f) << "faster or as fast: as high or higher";
    lastTyrePitch = tyres->pitch;
    if (std::string(leg.surface) == "road") {
      EXPECT_GT(tyres->volume, 0.4f);
      EXPECT_LT(gravel->volume, 0.01f);
    } else {
      EXPECT_LT(tyres->volume, 0.01f);
      EXPECT_GT(gravel->volume, 0.3f);
    }
  }
  EXPECT_LT(gravel->volume, 0.45f * 0.8f) << "grass is softer than a rutted track";
}

TEST_F(VehicleSoundTest, TheSurfaceIsWhateverRoadPieceLiesUnderThePoint) {
  const std::pair<kb::Vec3, const char*> cases[] = {
      {{0, 0, 59}, "road"},   {{4.9f, 0, 20}, "road"},   {{5.1f, 0, 20}, "grass"},
      {{0, 0, 100}, "dirt"},  {{-4.9f, 0, 139}, "dirt"}, {{0, 0, 141}, "grass"},
      {{0, 0, -21}, "grass"}, {{0, 0, 60}, "road"},  // where both meet, the sealed one
  };
  for (auto [p, want] : cases) EXPECT_EQ(kb::surfaceAt(world, *vs, p), want) << p.x << " " << p.z;
  obj("Town")->SetActive(false);
  EXPECT_EQ(kb::surfaceAt(world, *vs, {0, 0, 20}), "grass") << "a road out of the scene is none";
}

// Pieces turned on the ground are ruled out from afar by their flat reach; a point just inside
// a corner of one (the farthest it reaches) still counts, and a tilted piece on a hill is always
// looked at in full (a point well above or below it lies farther off flat than its reach). Walked
// in order, on and off, so the piece found last is tried first.
struct RoadPiecesTest : WorldTest {};

TEST_F(RoadPiecesTest, TurnedAndTiltedPiecesHoldExactlyTheirArea) {
  load(R"({"objects": [
    {"name": "Town", "children": [{"name": "Road0", "position": [100, 0, 50], "rotation": [0, 30, 0],
      "components": [{"type": "Mesh", "shape": "road", "size": [10, 1, 40]}]}]},
    {"name": "Country", "children": [{"name": "Road0", "position": [-100, 5, 0], "rotation": [10, 0, 0],
      "components": [{"type": "Mesh", "shape": "road", "size": [8, 1, 60]}]}]},
    {"name": "Bus", "components": [{"type": "VehicleSound", "sealedRoads": ["/Town"],
      "dirtRoads": ["/Country"]}]}]})");
  kb::VehicleSound* vs = obj("Bus")->get<kb::VehicleSound>();
  ASSERT_NE(vs, nullptr);
  // The turned piece's corners, from its own pose: (+-5, +-20) in its frame.
  const kb::Transform& town = obj("Town/Road0")->transform();
  auto onTown = [&](float x, float z) {
    return town.position() + town.rotation().rotate({x, 0, z});
  };
  const kb::Transform& hill = obj("Country/Road0")->transform();
  auto onHill = [&](float x, float y, float z) {
    return hill.position() + hill.rotation().rotate({x, y, z});
  };
  const std::pair<kb::Vec3, const char*> walk[] = {
      {onTown(0, 0), "road"},
      {onTown(4.98f, 19.98f), "road"},
      {onTown(-4.98f, -19.98f), "road"},
      {onTown(5.05f, 20.05f), "grass"},
      {onTown(-4.98f, 19.98f), "road"},
      {onTown(4.98f, -20.05f), "grass"},
      {onHill(0, 10, 29.9f), "dirt"},
      {onHill(0, -10, 29.9f), "dirt"},
      {onHill(3.9f, 3, -29.9f), "dirt"},
      {onHill(0, -2, 30.2f), "grass"},
      {onTown(4.98f, -19.98f), "road"},
      {onHill(-3.9f, 0, 0), "dirt"},
      {{0, 0, 0}, "grass"},
  };
  for (auto [p, want] : walk) EXPECT_EQ(kb::surfaceAt(world, *vs, p), want) << p.x << " " << p.z;
}

}  // namespace

namespace {

// Roads spread far apart and of every size: a long one crossing many of the cells the pieces
// are sorted into, turned ones, a short one at the far end and a tilted one, each found along
// its whole length and across its width, and nothing found a little beside it.
struct SpreadRoadsTest : WorldTest {};

TEST_F(SpreadRoadsTest, EveryPieceIsFoundWhereverThePointLiesOnIt) {
  load(R"({"objects": [
    {"name": "Town", "children": [
      {"name": "Long", "position": [0, 0, 0], "rotation": [0, 0, 0],
       "components": [{"type": "Mesh", "shape": "road", "size": [8, 1, 600]}]},
      {"name": "Turned", "position": [300, 0, 200], "rotation": [0, 37, 0],
       "components": [{"type": "Mesh", "shape": "road", "size": [10, 1, 120]}]},
      {"name": "Far", "position": [2500, 0, -1800], "rotation": [0, -80, 0],
       "components": [{"type": "Mesh", "shape": "road", "size": [6, 1, 12]}]}]},
    {"name": "Country", "children": [
      {"name": "Hill", "position": [-400, 20, 900], "rotation": [8, 20, 0],
       "components": [{"type": "Mesh", "shape": "road", "size": [8, 1, 200]}]},
      {"name": "Track", "position": [1200, 0, 1200], "rotation": [0, 135, 0],
       "components": [{"type": "Mesh", "shape": "road", "size": [5, 1, 300]}]}]},
    {"name": "Bus", "components": [{"type": "VehicleSound", "sealedRoads": ["/Town"],
      "dirtRoads": ["/Country"]}]}]})");
  kb::VehicleSound* vs = obj("Bus")->get<kb::VehicleSound>();
  ASSERT_NE(vs, nullptr);
  struct Piece {
    const char* path;
    float halfWidth, halfLength;
    const char* surface;
  } pieces[] = {{"Town/Long", 4, 300, "road"},
                {"Town/Turned", 5, 60, "road"},
                {"Town/Far", 3, 6, "road"},
                {"Country/Hill", 4, 100, "dirt"},
                {"Country/Track", 2.5f, 150, "dirt"}};
  for (const Piece& p : pieces) {
    SCOPED_TRACE(p.path);
    const kb::Transform& t = obj(p.path)->transform();
    auto at = [&](float x, float z) { return t.position() + t.rotation().rotate({x, 0, z}); };
    for (float f = -0.99f; f <= 0.99f; f += 0.03f)
      for (float side : {-0.97f, 0.0f, 0.97f}) {
        kb::Vec3 on = at(side * p.halfWidth, f * p.halfLength);
        EXPECT_EQ(kb::surfaceAt(world, *vs, on), p.surface) << f << " " << side;
      }
    for (float f : {-0.9f, 0.0f, 0.9f})
      for (float side : {-1.0f, 1.0f})
        EXPECT_EQ(kb::surfaceAt(world, *vs, at(side * (p.halfWidth + 0.2f), f * p.halfLength)),
                  "grass")
            << "beside it, " << f;
  }
  EXPECT_EQ(kb::surfaceAt(world, *vs, {-5000, 0, -5000}), "grass") << "beyond every road";
  EXPECT_EQ(kb::surfaceAt(world, *vs, {1e35f, 0, 0}), "grass");
}

}  // namespace

namespace {

// The roads are looked for again whenever the tree changes: a road moved meanwhile, by its
// own transform or by any above it, is found where it lies now, and so is a road of a scene
// loaded in place of the last (its objects may take the old ones' places in memory).
struct MovedRoadsTest : WorldTest {};

TEST_F(MovedRoadsTest, ARoadIsFoundWhereverAnythingAboveItHasMovedIt) {
  auto scene = [](int x) {
    return R"({"objects": [
      {"name": "Town", "children": [{"name": "Street", "children": [{"name": "Road0",
        "components": [{"type": "Mesh", "shape": "road", "size": [10, 1, 40]}]}]}]},
      {"name": "Lamp", "position": [)" +
           std::to_string(x) + R"(, 0, 0]},
      {"name": "Bus", "components": [{"type": "VehicleSound", "sealedRoads": ["/Town"]}]}]})";
  };
  load(scene(0));
  kb::VehicleSound* vs = obj("Bus")->get<kb::VehicleSound>();
  EXPECT_EQ(kb::surfaceAt(world, *vs, {0, 0, 15}), "road");
  struct Case {
    const char* what;
    const char* path;
    kb::Vec3 position, euler;
    kb::Vec3 on, off;  // a point on the road now, and one it has left
  } cases[] = {
      {"the road itself", "Town/Street/Road0", {100, 0, 0}, {0, 0, 0}, {100, 0, 15}, {0, 0, 15}},
      {"its parent", "Town/Street", {0, 0, 200}, {0, 0, 0}, {100, 0, 215}, {100, 0, 15}},
      {"the group above, turned", "Town", {0, 0, 0}, {0, 90, 0}, {215, 0, -100}, {100, 0, 215}},
      {"nothing", "Town", {0, 0, 0}, {0, 90, 0}, {215, 0, -100}, {100, 0, 215}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    obj(c.path)->transform().setLocalPosition(c.position);
    obj(c.path)->transform().setLocalEulerAngles(c.euler);
    // Any change to the tree has the roads looked for again.
    obj("Lamp")->SetActive(false);
    obj("Lamp")->SetActive(true);
    EXPECT_EQ(kb::surfaceAt(world, *vs, c.on), "road");
    EXPECT_EQ(kb::surfaceAt(world, *vs, c.off), "grass");
  }
  for (int pass = 0; pass < 3; ++pass) {
    load(scene(pass));
    vs = obj("Bus")->get<kb::VehicleSound>();
    EXPECT_EQ(kb::surfaceAt(world, *vs, {0, 0, 15}), "road") << "reloaded " << pass;
    EXPECT_EQ(kb::surfaceAt(world, *vs, {215, 0, -100}), "grass") << "reloaded " << pass;
  }
}

}  // namespace
