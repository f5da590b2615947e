#include "engine/scheduler.h"

#include <algorithm>

#include "engine/scene_tree.h"
#include "platform/behaviour.h"

namespace kb {

namespace {
// Waits compare with a tolerance far below a frame (even at time scale 0.00001), so that
// summed frame times do not make a wait fire one frame late.
constexpr double kWaitTolerance = 1e-9;
}  // namespace

bool Scheduler::inScene(Sequence::Handle h) const {
  GameObject* owner = tree_.resolve(h.promise().ownerObject);
  return owner && !owner->destroyed() && owner->activeInHierarchy();
}

void Scheduler::start(Behaviour& owner, Sequence s) {
  Sequence::Handle h = s.release();
  if (!h) return;
  h.promise().owner = &owner;
  h.promise().ownerObject = owner.gameObject().id();
  h.resume();
  finish(h);
}

void Scheduler::wait(Sequence::Handle h, double wake) {
  if (!inScene(h)) {
    // The step that just ran took its own object out of the scene: the run ends here,
    // destroyed as soon as whoever resumed it gets control back.
    dead_.push_back(h);
    return;
  }
  (resuming_ ? waitingNew_ : waiting_).push_back(Waiting{h, wake, order_++});
}

void Scheduler::finish(Sequence::Handle h) {
  if (h.done()) h.destroy();
  while (!dead_.empty()) {
    Sequence::Handle d = dead_.back();
    dead_.pop_back();
    d.destroy();
  }
}

void Scheduler::resumeDue(double clock) {
  resuming_ = true;
  for (size_t i = 0; i < waiting_.size(); ++i) {
    if (!waiting_[i].h) continue;
    if (waiting_[i].wake > clock + kWaitTolerance) continue;
    Sequence::Handle h = waiting_[i].h;
    waiting_[i].h = {};
    h.resume();
    finish(h);
  }
  resuming_ = false;
  std::erase_if(waiting_, [](const Waiting& w) { return !w.h; });
  for (Waiting& w : waitingNew_)
    if (w.h) waiting_.push_back(w);
  waitingNew_.clear();
}

void Scheduler::dropRunsOutOfScene() {
  for (auto* list : {&waiting_, &waitingNew_})
    for (Waiting& w : *list)
      if (w.h && !inScene(w.h)) {
        w.h.destroy();
        w.h = {};
      }
}

void Scheduler::clear() {
  for (Sequence::Handle d : dead_) d.destroy();
  dead_.clear();
  for (auto* list : {&waiting_, &waitingNew_}) {
    for (Waiting& w : *list)
      if (w.h) w.h.destroy();
    list->clear();
  }
}

}  // namespace kb
