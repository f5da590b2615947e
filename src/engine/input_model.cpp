/*
 * Turns pointers, touches and sensor readings into button presses, and runs what the buttons are
 * bound to. A touch is mapped to a pointer id and then follows the pointer path: a down remembers
 * the button under it, and the up releases that same button, as a click only if still over it.
 * Bindings run inside these calls and can change the scene, so a held button is kept by object id
 * and resolved again. New downs are queued for beginFrame, which reports them for one frame.
 */
#include "engine/input_model.h"

#include <algorithm>
#include <cmath>
#include <iostream>

#include "engine/settings.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "platform/reflect.h"

namespace kb {

namespace {
// Collects the bindable operations of a behaviour.
class MethodFinder : public Reflect {
 public:
  explicit MethodFinder(std::string name) : name_(std::move(name)) {}
  std::function<void()> fn0;
  std::function<void(int)> fn1;
  void method(const char* n, std::function<void()> f) override {
    if (name_ == n) fn0 = std::move(f);
  }
  void method(const char* n, std::function<void(int)> f) override {
    if (name_ == n) fn1 = std::move(f);
  }

 private:
  std::string name_;
};
}  // namespace

using ui::usable;

// ---- pointers -----------------------------------------------------------------------------

Pointer& InputModel::slot(PointerId id) {
  for (Pointer& p : pointers_)
    if (p.id == id) return p;
  pointers_.push_back(Pointer{id});
  return pointers_.back();
}

const Pointer* InputModel::pointer(PointerId id) const {
  for (const Pointer& p : pointers_)
    if (p.id == id) return &p;
  return nullptr;
}

bool InputModel::pointerHeld(PointerId id) const {
  const Pointer* p = pointer(id);
  return p && p->held;
}
bool InputModel::pointerWentDown(PointerId id) const {
  const Pointer* p = pointer(id);
  return p && p->wentDown;
}
float InputModel::pointerX(PointerId id) const {
  const Pointer* p = pointer(id);
  return p ? p->x : 0;
}
float InputModel::pointerY(PointerId id) const {
  const Pointer* p = pointer(id);
  return p ? p->y : 0;
}

const Pointer* InputModel::holderOf(const Button& b) const {
  ObjectId id = b.gameObject().id();
  for (const Pointer& p : pointers_)
    if (p.held && p.button == id) return &p;
  return nullptr;
}

void InputModel::pointerDown(PointerId id, float x, float y) {
  // A down with no up in between first completes the earlier press, so a button that is still
  // usable gets its onUp.
  if (pointerHeld(id)) pointerUp(id);
  Pointer& p = slot(id);
  p.x = x;
  p.y = y;
  p.held = true;
  p.button = {};
  // Queued apart from `held`: a tap that goes down and up between two frames still reports
  // wentDown in the next one.
  if (std::find(queuedDown_.begin(), queuedDown_.end(), id) == queuedDown_.end())
    queuedDown_.push_back(id);
  if (Button* b = ui::buttonAt(world_, x, y); b && usable(*b)) {
    p.button = b->gameObject().id();
    pressDown(*b);  // may add pointers to the list: p is not used after this
  }
}

void InputModel::pointerUp(PointerId id) {
  Pointer& p = slot(id);
  p.held = false;
  GameObject* o = world_.resolve(p.button);
  p.button = {};
  float x = p.x, y = p.y;
  Button* b = o ? o->get<Button>() : nullptr;
  if (!b || !usable(*b)) return;
  // Checked once, as press() does: a click that hides its own button still runs its onUp.
  release(*b, ui::buttonAt(world_, x, y) == b);
}

void InputModel::pointerMove(PointerId id, float x, float y) {
  // The held button does not follow the pointer: sliding off keeps it held, and sliding onto
  // another does not press that one.
  Pointer& p = slot(id);
  p.x = x;
  p.y = y;
}

PointerId InputModel::fingerDown(int64_t finger, float x, float y) {
  auto it = std::find_if(fingers_.begin(), fingers_.end(),
                         [finger](const Finger& f) { return f.finger == finger; });
  // A new finger takes the lowest id not held: with 0 and 1 down, lifting 0 gives the next finger
  // 0 again. A finger already listed keeps its id, and pointerDown ends its earlier press.
  PointerId id = 0;
  if (it != fingers_.end()) {
    id = it->id;
  } else {
    while (pointerHeld(id)) ++id;
    fingers_.push_back({finger, id});
  }
  pointerDown(id, x, y);
  return id;
}

void InputModel::fingerMove(int64_t finger, float x, float y) {
  for (const Finger& f : fingers_)
    if (f.finger == finger) return pointerMove(f.id, x, y);
}

void InputModel::fingerUp(int64_t finger) {
  auto it = std::find_if(fingers_.begin(), fingers_.end(),
                         [finger](const Finger& f) { return f.finger == finger; });
  if (it == fingers_.end()) return;
  // Copied first because erasing invalidates the iterator; the finger is off the list before any
  // binding runs.
  PointerId id = it->id;
  fingers_.erase(it);
  pointerUp(id);
}

void InputModel::beginFrame() {
  for (Pointer& p : pointers_)
    p.wentDown = std::find(queuedDown_.begin(), queuedDown_.end(), p.id) != queuedDown_.end();
  queuedDown_.clear();
  tilt_.update(world_);
}

void InputModel::setAccelerometer(const Vec3& gravity, int screenAngle) {
  if (!std::isfinite(gravity.x) || !std::isfinite(gravity.y) || !std::isfinite(gravity.z)) return;
  bool fresh = !accelerometer_;
  // Gravity is never exactly nothing: such a reading is a device without values (a browser
  // without a sensor sends one, a pad's sensor before its first sample).
  if (fresh && gravity.x == 0 && gravity.y == 0 && gravity.z == 0) return;
  // The remainder keeps its sign, so the next line brings it into 0 to 359: -90 becomes 270, and
  // 450 becomes 90.
  screenAngle %= 360;
  accelerometer_ = Accelerometer{gravity, screenAngle < 0 ? screenAngle + 360 : screenAngle};
  if (fresh) settings::refreshCaptions(world_);  // tilt is now on offer
}

void InputModel::clearAccelerometer() {
  if (!accelerometer_) return;
  accelerometer_.reset();
  settings::refreshCaptions(world_);
}

// ---- buttons and bindings -----------------------------------------------------------------

void InputModel::press(Button& b) {
  if (!usable(b)) return;
  runBindings(b.onDown);
  runBindings(b.onClick);
  runBindings(b.onUp);
}
void InputModel::pressDown(Button& b) {
  if (usable(b)) runBindings(b.onDown);
}
void InputModel::pressUp(Button& b) {
  if (usable(b)) runBindings(b.onUp);
}
void InputModel::release(Button& b, bool over) {
  if (over) runBindings(b.onClick);
  runBindings(b.onUp);
}

// Splits an operation such as "Door.Open" at its first dot into a component kind and a method
// name, then has the target reflect itself into a finder that keeps the matching function. True
// means a function was found and handed to guarded(), not that it succeeded.
bool InputModel::callOperation(const std::string& op, GameObject* object, bool hasArg, int arg) {
  size_t dot = op.find('.');
  if (dot == std::string::npos) return false;
  std::string cls = op.substr(0, dot), name = op.substr(dot + 1);
  Behaviour* target = nullptr;
  if (object) {
    // No break: of several components of this kind the last one decides.
    for (auto& c : object->components())
      if (cls == c->kind()) target = dynamic_cast<Behaviour*>(c.get());
  } else {
    target = world_.firstBehaviour(cls);
  }
  if (!target) return false;
  MethodFinder finder(name);
  target->reflect(finder);
  // The form taking a number wins when both exist; a binding without an argument passes it 0.
  if (finder.fn1) {
    world_.guarded(op.c_str(), target, [&] { finder.fn1(hasArg ? arg : 0); });
    return true;
  }
  if (finder.fn0) {
    world_.guarded(op.c_str(), target, [&] { finder.fn0(); });
    return true;
  }
  return false;
}

void InputModel::runBindings(const std::vector<Binding>& bindings) {
  for (const Binding& b : bindings) {
    switch (b.op) {
      case Binding::Op::Call: {
        // A binding that names no object goes to the first behaviour of the class. One whose named
        // object is gone stops here, since a null object would let the call reach another
        // instance.
        GameObject* o = b.object.empty() ? nullptr : world_.resolve(b.resolved);
        if (!b.object.empty() && !o) {
          std::cerr << "kerbside: binding " << b.target << ": its object is gone\n";
          break;
        }
        if (!callOperation(b.target, o, b.hasArg, b.arg))
          std::cerr << "kerbside: binding " << b.target << ": no such behaviour in the scene\n";
        break;
      }
      case Binding::Op::Activate:
      case Binding::Op::Deactivate:
        if (GameObject* o = world_.resolve(b.resolved)) o->SetActive(b.op == Binding::Op::Activate);
        break;
      case Binding::Op::Load:
        world_.requestLoad(b.target, false);
        break;
      case Binding::Op::Setting:
        settings::cycle(world_.store(), b.target);
        settings::refreshCaptions(world_);
        break;
      case Binding::Op::Bind:
        if (b.target == "reset") {
          // Cancels first, so that no awaited binding outlives the reset.
          settings::cancelBinding();
          settings::resetBindings(world_.store());
        } else {
          settings::awaitBinding(b.target);
        }
        settings::refreshCaptions(world_);
        break;
    }
  }
}

}  // namespace kb
