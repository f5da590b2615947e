#pragma once
// Game behaviours: the classes of the game, attached to scene objects by scene data.
#include <functional>
#include <memory>
#include <string>

#include "platform/object.h"
#include "platform/reflect.h"
#include "platform/sequence.h"

namespace kb {

class Behaviour : public Component {
 public:
  // Called once per load of the scene, the first frame the behaviour is active and enabled.
  virtual void Start() {}
  // Every frame while active, enabled and started.
  virtual void Update() {}
  // Contacts; `other` is the object of the other volume or collider.
  virtual void OnTriggerEnter(GameObject& other) { (void)other; }
  virtual void OnTriggerExit(GameObject& other) { (void)other; }
  virtual void OnCollisionEnter(GameObject& other) { (void)other; }

  bool enabled() const { return enabled_; }
  void setEnabled(bool e);  // enabling an unstarted behaviour starts it this frame
  bool started() const { return started_; }
  bool hasUpdate() const { return hasUpdate_; }

 protected:
  // Starts a timed sequence owned by this behaviour; its first step runs now.
  void start(Sequence s);
  // Behaviours with an Update() say so, so the frame loop only visits those.
  void wantsUpdate() { hasUpdate_ = true; }

 private:
  friend struct EngineAccess;  // marks it started
  bool enabled_ = true;
  bool started_ = false;
  bool hasUpdate_ = false;
};

// Class registry: scene data names game classes; each joins with KB_REGISTER(Class).
using BehaviourFactory = std::function<std::unique_ptr<Behaviour>()>;
bool registerBehaviour(const char* name, BehaviourFactory factory);
std::unique_ptr<Behaviour> createBehaviour(const std::string& name);  // nullptr if unknown

#define KB_REGISTER(Class)                                           \
  static const bool kb_registered_##Class = ::kb::registerBehaviour( \
      #Class, [] { return std::unique_ptr<::kb::Behaviour>(new Class()); })

#define KB_KIND(Class)                \
  const char* kind() const override { \
    return #Class;                    \
  }

}  // namespace kb
