#pragma once
// Timed sequences and their waits: which run resumes when, and which runs are dropped because
// their object left the scene.
#include <cstdint>
#include <vector>

#include "platform/sequence.h"

namespace kb {

class Behaviour;
class SceneTree;

class Scheduler {
 public:
  explicit Scheduler(const SceneTree& tree) : tree_(tree) {}
  ~Scheduler() { clear(); }
  Scheduler(const Scheduler&) = delete;
  Scheduler& operator=(const Scheduler&) = delete;

  // Runs the sequence at once up to its first wait (or its end).
  void start(Behaviour& owner, Sequence s);
  // The run waits until the game clock reaches wake (seconds).
  void wait(Sequence::Handle h, double wake);
  // Resumes, in the order their waits began, the runs whose wake time the clock has reached.
  // A wait that begins while this runs is not due before the next call.
  void resumeDue(double clock);
  // Ends every waiting run whose object no longer takes part in the scene. All are looked at,
  // not only those under the object that changed: a run's object may also have left through a
  // change nobody reported (a parent switched under an inactive one).
  void dropRunsOutOfScene();
  // Ends every run (the scene is going).
  void clear();
  size_t waitingCount() const { return waiting_.size(); }

 private:
  struct Waiting {
    Sequence::Handle h;
    double wake;
    uint64_t order;
  };
  bool inScene(Sequence::Handle h) const;
  void finish(Sequence::Handle h);

  const SceneTree& tree_;
  std::vector<Waiting> waiting_;
  std::vector<Waiting> waitingNew_;
  std::vector<Sequence::Handle> dead_;  // left the scene inside the step that is running
  bool resuming_ = false;
  uint64_t order_ = 0;
};

}  // namespace kb
