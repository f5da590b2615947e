// The game in the browser: the desktop game on a page's canvas, one frame per animation
// frame, options from the page's address, saved progress in IndexedDB.
#include <emscripten.h>
#include <emscripten/html5.h>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "app/desktop/desktop.h"
#include "app/runtime.h"
#include "app/web/query.h"
#include "app/web/synced_store.h"
#include "engine/physics.h"
#include "engine/store.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "platform/vehicle.h"

namespace {

// The page mounts its IndexedDB file system here before the game starts (web/shell.js).
const char* const kDataDir = "/data";

kb::World* theWorld = nullptr;

int fail(const std::string& message) {
  std::cerr << "kerbside: " << message << "\n";
  EM_ASM(
      {
        if (Module.kerbsideFailed) Module.kerbsideFailed(UTF8ToString($0));
      },
      message.c_str());
  return 2;
}

// The page's motion events: a reading with gravity makes the device one with an accelerometer
// (desktop browsers send none, or one without values). The picture's turn on the device comes
// from the screen's orientation.
EM_BOOL deviceMotion(int, const EmscriptenDeviceMotionEvent* e, void* world) {
  // Missing values arrive as NaN or 0 (null), which the input model takes for no reading; the
  // event's supportedFields is not filled in by this Emscripten, so it cannot say.
  int angle = EM_ASM_INT({
    var a = screen.orientation ? screen.orientation.angle : window.orientation;
    return typeof a == 'number' ? a : 0;
  });
  static_cast<kb::World*>(world)->input().setAccelerometer(
      {static_cast<float>(e->accelerationIncludingGravityX),
       static_cast<float>(e->accelerationIncludingGravityY),
       static_cast<float>(e->accelerationIncludingGravityZ)},
      angle);
  return EM_FALSE;
}

}  // namespace

// What the game shows, for the page's tests and tools: the scene, whether the page has sent a
// motion reading, and for "bus" the player's bus's place, heading, speed, steer input and wheel
// mode, else the object at that path: whether it is active, its box in CSS pixels, whether its
// button takes presses, its animator's flags and its text. JSON.
extern "C" EMSCRIPTEN_KEEPALIVE const char* kerbside_query(const char* what) {
  static std::string out;
  nlohmann::json j;
  if (!theWorld) return "{}";
  kb::World& w = *theWorld;
  j["scene"] = w.sceneName();
  std::string path = what ? what : "";
  kb::GameObject* o = path == "bus"  ? w.findWithTag("bus")
                      : path.empty() ? nullptr
                                     : w.findPath(path);
  j["found"] = o != nullptr && o->activeInHierarchy();
  j["tiltSensor"] = w.input().accelerometer().has_value();
  if (o && path == "bus") {
    kb::Vec3 p = o->transform().position(), f = o->transform().forward();
    j["position"] = {p.x, p.y, p.z};
    j["forward"] = {f.x, f.y, f.z};
    if (auto* vc = o->get<kb::VehicleController>()) {
      j["speed"] = vc->speed;
      j["steer"] = vc->steer;
      j["wheel"] = vc->steeringWheel();
    }
  } else if (o) {
    kb::ui::Box b = kb::ui::boxOf(w, o);
    kb::Button* button = o->get<kb::Button>();
    j["usable"] = button && kb::ui::usable(*button);
    const kb::Pointer* holder = button ? w.input().holderOf(*button) : nullptr;
    j["heldBy"] = holder ? holder->id : -1;  // the pointer (finger) holding it down
    if (auto* a = o->get<kb::Animator>()) j["flags"] = a->flags;
    if (auto* t = o->get<kb::Text>()) j["text"] = t->text;
    j["x"] = b.x;
    j["y"] = b.y;
    j["w"] = b.w;
    j["h"] = b.h;
  }
  out = j.dump();
  return out.c_str();
}

int main() {
  kb::web::PageOptions page;
  std::string error;
  if (!kb::web::parseQuery(emscripten_run_script_string("location.search"), &page, &error))
    return fail(error);

  setenv("KERBSIDE_CONTENT", "/content", 1);
  // The world lives as long as the page: the browser's loop runs on after main returns.
  auto* world = new kb::World;
  theWorld = world;
  world->contentDir = kb::findContentDir();
  try {
    world->setSceneList(kb::readSceneList(world->contentDir));
  } catch (const std::exception& e) {
    return fail(e.what());
  }
  if (page.autoplay && !page.save)
    world->setStore(kb::SqliteStore::inMemory());
  else
    world->setStore(std::make_unique<kb::web::SyncedStore>(kb::openPlayerStore(kDataDir)));
  if (page.scene.empty()) {
    if (world->sceneList().empty()) return fail("the scene list is empty");
    page.scene = world->sceneList()[0].name;
  }
  if (page.hasLevel) {
    if (int32_t* p = kb::World::processInt("levelnum")) *p = page.level;
  }
  world->setPhysics(std::make_unique<kb::BulletPhysics>());
  // The autopilot steers an autoplay run: no tilt to override it.
  if (!page.autoplay) emscripten_set_devicemotion_callback(world, EM_FALSE, deviceMotion);

  kb::desk::DesktopOptions desk;
  desk.scene = page.scene;
  desk.ads = page.ads;
  desk.autoplay = page.autoplay;
  desk.level = page.level;
  desk.width = EM_ASM_INT({ return window.innerWidth; });
  desk.height = EM_ASM_INT({ return window.innerHeight; });
  int code = kb::desk::runDesktop(*world, desk);
  if (code != 0) return fail("the game could not start (" + std::to_string(code) + ")");
  return 0;
}
