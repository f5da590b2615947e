#pragma once
// Timed sequences: C++20 coroutines owned by a behaviour.
//
//   Sequence countdown() { ...; co_await wait(1.0f); ... }
//   start(countdown());   // runs at once up to its first wait
//
// A wait counts scaled game time and resumes in the first frame whose game clock has reached
// the clock at the wait plus its seconds; at time scale 0 nothing resumes. A run ends with
// its body, or when its owner's object stops taking part in the scene (deactivated,
// destroyed, or its scene replaced): it is then dropped at its next wait.
#include <exception>

#include "platform/coroutine.h"
#include "platform/ref.h"

namespace kb {

class Behaviour;

class Sequence {
 public:
  struct promise_type {
    Behaviour* owner = nullptr;
    ObjectId ownerObject;
    Sequence get_return_object() {
      return Sequence(std::coroutine_handle<promise_type>::from_promise(*this));
    }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception();  // reports the step that failed, the run ends
  };
  using Handle = std::coroutine_handle<promise_type>;

  Sequence(Sequence&& o) noexcept : h_(o.h_) { o.h_ = {}; }
  Sequence& operator=(Sequence&&) = delete;
  ~Sequence() {
    if (h_) h_.destroy();  // never started
  }
  Handle release() {
    Handle h = h_;
    h_ = {};
    return h;
  }

 private:
  explicit Sequence(Handle h) : h_(h) {}
  Handle h_;
};

struct WaitAwaiter {
  double seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Sequence::Handle h);
  void await_resume() const noexcept {}
};

// Suspends the running sequence for that many seconds of game time.
inline WaitAwaiter wait(double seconds) {
  return WaitAwaiter{seconds};
}

}  // namespace kb
