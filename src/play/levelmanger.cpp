/*
 * Prepares a play scene for the current level number. At scene start it sets time scale and
 * volume, switches on the level's object, places the bus, driving camera and passengers from a
 * fixed table, and shows the stored livery. A timed opening runs alongside: after 3 seconds of
 * game time it changes cameras and hands over the controls. Both parts use the player reference,
 * which the start points at the tagged bus before the opening first needs it.
 */
#include "play/levelmanger.h"

#include <array>

#include "platform/reflect.h"
#include "platform/services.h"
#include "platform/vehicle.h"
#include "platform/world.h"
#include "play/gamestate.h"
#include "play/progress.h"

namespace {

// A place on the map and a turn about the vertical axis, in degrees, set exactly as written.
struct Place {
  bool given = false;  // a blank cell: the object keeps where the scene put it
  kb::Vec3 at;
  float yaw = 0;
};

constexpr Place place(float x, float y, float z, float yaw) {
  return {true, {x, y, z}, yaw};
}
constexpr Place none{};

// Each row must give a bus place, because levelmanage applies it without looking at given. seated
// must stay within 0 to 4, since it bounds an unchecked index into four references.
struct Level {
  Place bus;                     // the bus and the driving camera
  int seated;                    // how many of sittingp1..4 ride from the start
  std::array<Place, 4> waiting;  // passenger1..4
};

// Levels 1 to 20. Each row: start place and yaw of the bus, seated passengers, then the four
// waiting passengers.
constexpr std::array<Level, 20> kLevels{{
    /* 1 */ {place(985.24f, -28.77f, 553.22f, 59.596f),
             0,
             {place(1054.29f, -28.94212f, 741.116f, 56.978f),
              place(1053.815f, -28.94211f, 742.251f, 63.045f), none, none}},
    /* 2 */ {place(917.8f, -28.94212f, 655.5f, -18.341f), 2, {none, none, none, none}},
    /* 3 */
    {place(616.86f, -28.8f, 157.7f, -270.064f),
     0,
     {none, none, place(759.88f, -29.01f, 164.5f, 174.883f),
      place(761.39f, -29.01f, 164.11f, 173.115f)}},
    /* 4 */
    {place(985.24f, -28.77f, 553.22f, 59.596f),
     0,
     {place(1386.68f, -28.945f, 839.61f, 230.016f), place(1387.7f, -28.95f, 838.51f, -134.673f),
      place(1067.f, -28.94212f, 724.86f, 56.978f), place(1066.53f, -28.94211f, 726.f, 63.045f)}},
    /* 5 */ {place(1322.36f, -28.95f, 642.17f, -137.996f), 4, {none, none, none, none}},
    /* 6 */
    {place(616.86f, -28.8f, 157.7f, -270.064f),
     0,
     {none, none, place(759.88f, -29.01f, 164.5f, 174.883f),
      place(761.39f, -29.01f, 164.11f, 173.115f)}},
    /* 7 */
    {place(985.24f, -28.77f, 553.22f, 59.596f),
     0,
     {place(1388.45f, -28.93f, 838.772f, 233.005f), place(1386.884f, -28.93f, 840.135f, 225.166f),
      place(1067.f, -28.94212f, 724.86f, 56.978f), place(1066.53f, -28.94211f, 726.f, 63.045f)}},
    /* 8 */
    {place(1481.46f, -28.67f, 957.48f, -359.929f),
     0,
     {place(1349.79f, -28.951f, 1069.66f, 0.f), place(1347.387f, -28.9489f, 1069.64f, 0.f),
      place(1348.61f, -28.955f, 1069.74f, 0.f), place(1346.263f, -28.941f, 1069.839f, 0.f)}},
    /* 9 */
    {place(985.24f, -28.77f, 553.22f, 59.596f),
     0,
     {place(1388.45f, -28.93f, 838.772f, 233.005f), place(1386.884f, -28.93f, 840.135f, 225.166f),
      place(1067.f, -28.94212f, 724.86f, 56.978f), place(1066.53f, -28.94211f, 726.f, 63.045f)}},
    /* 10 */
    {place(1481.46f, -28.67f, 957.48f, -359.929f),
     0,
     {place(1349.79f, -28.951f, 1069.66f, 0.f), place(1347.387f, -28.9489f, 1069.64f, 0.f),
      place(1348.61f, -28.955f, 1069.74f, 0.f), place(1346.263f, -28.941f, 1069.839f, 0.f)}},
    /* 11 */
    {place(901.12f, -29.44f, 2165.05f, -0.199f),
     0,
     {place(933.318f, -29.562f, 2280.42f, 180.f), place(930.918f, -29.562f, 2280.4f, 180.f), none,
      none}},
    /* 12 */ {place(1476.61f, -29.57f, 2257.59f, -90.f), 2, {none, none, none, none}},
    /* 13 */
    {place(901.12f, -29.44f, 2165.05f, -0.199f),
     0,
     {none, none, place(811.22f, -29.553f, 2131.396f, 0.f),
      place(809.163f, -29.543f, 2131.495f, 0.f)}},
    /* 14 */
    {place(901.12f, -29.44f, 2165.05f, -0.199f),
     0,
     {place(769.252f, -29.479f, 2611.93f, 90.f), place(769.26f, -29.49f, 2614.41f, 90.f),
      place(811.22f, -29.553f, 2131.396f, 0.f), place(809.163f, -29.543f, 2131.495f, 0.f)}},
    /* 15 */ {place(774.0867f, -29.58f, 2327.91f, 0.f), 4, {none, none, none, none}},
    /* 16 */
    {place(901.12f, -29.44f, 2165.05f, -0.199f),
     0,
     {none, none, place(930.85f, -29.49f, 2280.444f, 180.f),
      place(933.338f, -29.49f, 2280.444f, 180.f)}},
    /* 17 */
    {place(901.12f, -29.44f, 2165.05f, -0.199f),
     0,
     {place(769.25f, -29.561f, 2338.781f, 90.f), place(769.255f, -29.564f, 2336.34f, 90.f),
      place(811.22f, -29.553f, 2131.396f, 0.f), place(809.163f, -29.543f, 2131.495f, 0.f)}},
    /* 18 */
    {place(901.12f, -29.44f, 2165.05f, -0.199f),
     0,
     {place(933.76f, -29.572f, 2280.51f, 180.f), place(932.952f, -29.571f, 2280.527f, 180.f),
      place(931.38f, -29.572f, 2280.48f, 180.f), place(930.51f, -29.567f, 2280.51f, 180.f)}},
    /* 19 */
    {place(901.12f, -29.44f, 2165.05f, -0.199f),
     0,
     {place(769.25f, -29.561f, 2338.781f, 90.f), place(769.255f, -29.564f, 2336.34f, 90.f),
      place(811.22f, -29.553f, 2131.396f, 0.f), place(809.163f, -29.543f, 2131.495f, 0.f)}},
    /* 20 */
    {place(901.12f, -29.44f, 2165.05f, -0.199f),
     0,
     {place(933.76f, -29.572f, 2280.51f, 180.f), place(932.952f, -29.571f, 2280.527f, 180.f),
      place(931.38f, -29.572f, 2280.48f, 180.f), place(930.51f, -29.567f, 2280.51f, 180.f)}},
}};

// Pitch and roll become 0, so the object stands upright whatever tilt the scene gave it. Nothing
// here activates it.
void put(kb::GameObject& o, const Place& p) {
  o.transform().setPosition(p.at);
  o.transform().setEulerAngles({0, p.yaw, 0});
}

}  // namespace

// The strings are the names the scene data uses, so spellings such as offraod must stay in step
// with it. levelmanage is listed so that a binding can run it too.
void levelmanger::reflect(kb::Reflect& r) {
  r.field("levels", levels);
  r.field("player", player);
  r.field("red", red);
  r.field("red2", red2);
  r.field("blue", blue);
  r.field("blue2", blue2);
  r.field("white", white);
  r.field("white2", white2);
  r.field("passenger1", passenger1);
  r.field("passenger2", passenger2);
  r.field("passenger3", passenger3);
  r.field("passenger4", passenger4);
  r.field("sittingp1", sittingp1);
  r.field("sittingp2", sittingp2);
  r.field("sittingp3", sittingp3);
  r.field("sittingp4", sittingp4);
  r.field("startcam", startcam);
  r.field("control", control);
  r.field("station", station);
  r.field("drop", drop);
  r.field("drvcam", drvcam);
  r.field("city", city);
  r.field("offraod", offraod);
  r.method("levelmanage", [this] { levelmanage(); });
}

void levelmanger::Start() {
  // The opening starts first, so its 3 seconds count from the very start of the scene.
  start(wait());
  // Done ahead of the range check, so time and sound are restored even without a matching level;
  // Controlmanager::nextLevel leaves the volume at 0 on the way here.
  kb::Time::setTimeScale(1);
  kb::Audio::setMasterVolume(1);
  player->need<kb::VehicleController>("player").SteeringWheelOff();
  player = kb::findWithTag("bus");
  // 64-bit arithmetic: the level number may be any 32-bit value.
  const int64_t n = gamestate::levelnum;
  // Level 1 uses levels[0]. At 0, or past the end of the list, placing and livery are skipped, yet
  // the opening started above goes on.
  if (n < 1 || n > static_cast<int64_t>(levels.size())) return;  // no level object for it
  levels[static_cast<long>(n - 1)]->SetActive(true);
  levelmanage();
  chooseLivery();
}

// Checks the range itself because a binding can call it without Start, and its limit is the
// table's 20 rows, not the length of levels.
void levelmanger::levelmanage() {
  const int32_t n = gamestate::levelnum;
  if (n < 1 || n > static_cast<int32_t>(kLevels.size())) return;
  const Level& level = kLevels[static_cast<size_t>(n - 1)];
  if (n <= 10) {
    offraod->Play();
  } else {
    city->Play();
  }
  put(*player, level.bus);
  put(*drvcam, level.bus);
  // Pointers, not copies: a copied Ref is no longer a field, so a failed use could not name which
  // passenger was empty.
  const std::array<kb::Ref<kb::GameObject>*, 4> waiting{&passenger1, &passenger2, &passenger3,
                                                        &passenger4};
  // In level 3 the first two cells are none, so passenger1 and passenger2 stay where the scene put
  // them while passenger3 and passenger4 move.
  for (size_t i = 0; i < waiting.size(); ++i)
    if (level.waiting[i].given) put(**waiting[i], level.waiting[i]);
  const std::array<kb::Ref<kb::GameObject>*, 4> seated{&sittingp1, &sittingp2, &sittingp3,
                                                       &sittingp4};
  // Counts from the front: 2 in level 2 shows sittingp1 and sittingp2. Nothing is hidden, so those
  // beyond the count stay as the scene has them.
  for (int i = 0; i < level.seated; ++i) (*seated[static_cast<size_t>(i)])->SetActive(true);
}

// A coroutine: it runs up to the wait, Start carries on, and the rest follows 3 game seconds
// later. If its object leaves the scene first, the steps after the wait do not run.
kb::Sequence levelmanger::wait() {
  // The kb:: is needed, as a plain wait would find this member function first.
  co_await kb::wait(3);
  // The driving camera comes on before the opening one goes off, so the switch leaves no gap
  // between them.
  drvcam->SetActive(true);
  control->SetActive(true);
  player->need<kb::VehicleController>("player").SteeringWheelOn();
  startcam->SetActive(false);
  const int32_t n = gamestate::levelnum;
  // These four levels are the table rows with seated passengers and none waiting: 2 riders in
  // levels 2 and 12, 4 in levels 5 and 15.
  if (n == 2 || n == 12) {
    station->Play();
  } else if (n == 5 || n == 15) {
    drop->Play();
  }
}

void levelmanger::chooseLivery() {
  // The store holds 1 red, 2 blue, 3 white; anything else leaves the livery as the scene has it.
  const int32_t color = progress::color();
  // A livery is a pair of objects, and each branch also hides the other two pairs, whichever the
  // scene shows. With 2, blue and blue2 go on and the red and white pairs go off.
  if (color == 1) {
    red->SetActive(true);
    red2->SetActive(true);
    blue2->SetActive(false);
    blue->SetActive(false);
    white->SetActive(false);
    white2->SetActive(false);
  } else if (color == 2) {
    blue2->SetActive(true);
    blue->SetActive(true);
    red->SetActive(false);
    red2->SetActive(false);
    white2->SetActive(false);
    white->SetActive(false);
  } else if (color == 3) {
    white->SetActive(true);
    white2->SetActive(true);
    red->SetActive(false);
    red2->SetActive(false);
    blue->SetActive(false);
    blue2->SetActive(false);
  }
}

KB_REGISTER(levelmanger);
