#pragma once
// The world: owns the scene tree (engine/scene_tree.h), the scheduler (engine/scheduler.h), the
// input model (engine/input_model.h) and the back ends, and runs the frame that calls them in
// order; it also keeps the scene list and loading, the clock, contact delivery, the log and
// the process-wide state that outlives a scene. The one-line forwarders below keep callers of
// the parts through World working.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/backends.h"
#include "engine/input_model.h"
#include "engine/scene_tree.h"
#include "engine/scheduler.h"
#include "platform/behaviour.h"
#include "platform/coroutine.h"
#include "platform/object.h"
#include "platform/pathfollower.h"
#include "platform/sequence.h"
#include "platform/services.h"
#include "platform/vehicle.h"

namespace kb {

struct ExpandedScene;

// A scene-list entry: the name game code uses and the file that holds it.
struct SceneEntry {
  std::string name;
  std::string file;
};

struct PlayedSound {
  std::string path;  // "Bus/Sounds/Pick#SoundSource"
};

class World {
 public:
  World();
  ~World();
  static World* current();  // the world game calls reach (one per process)

  // ---- scene list and loading
  void setSceneList(std::vector<SceneEntry> list) { sceneList_ = std::move(list); }
  const std::vector<SceneEntry>& sceneList() const { return sceneList_; }
  std::vector<std::string>& sceneNames() { return sceneNames_; }
  // Loads now, runs the scene start; throws SceneError on a bad file, leaving the running scene.
  void loadSceneNow(const std::string& nameOrFile);
  void requestLoad(const std::string& name, bool background);
  void requestLoad(int index, bool background);
  const std::string& sceneName() const { return sceneName_; }
  std::string resolveSceneFile(const std::string& nameOrFile, std::string* name) const;
  void unloadScene();
  // A scene is built beside the running one and takes its place only once built whole. The
  // mark tells the two apart: what existed when it was taken is the running scene.
  struct BuildMark {
    SceneTree::Mark tree;
    size_t behaviours = 0, updaters = 0, followers = 0, guides = 0;
    size_t vehicleSounds = 0, voiceGuides = 0;
  };
  BuildMark markBuild() const;
  void dropBuiltSince(const BuildMark& m);   // a build that failed: what it added goes
  void dropSceneBefore(const BuildMark& m);  // a build that finished: the running scene goes

  // ---- objects: the scene tree (engine/scene_tree.h)
  SceneTree& tree() { return tree_; }
  const SceneTree& tree() const { return tree_; }
  GameObject* createObject(const std::string& name, GameObject* parent) {
    return tree_.create(name, parent);
  }
  GameObject* resolve(ObjectId id) const { return tree_.resolve(id); }
  const std::vector<GameObject*>& roots() const { return tree_.roots(); }
  GameObject* findPath(std::string_view path, GameObject* scope = nullptr) const {
    return tree_.findPath(path, scope);
  }
  GameObject* findWithTag(const std::string& tag) const { return tree_.findWithTag(tag); }
  void registerBehaviour(Behaviour* b);
  const std::vector<Behaviour*>& behaviours() const { return behaviours_; }
  Behaviour* firstBehaviour(const std::string& kind) const;
  void onActiveChanged(GameObject& o, bool nowActive);
  void noteStartable();
  void onDestroy(GameObject& o);

  // ---- the frame
  void frame(double realDt);
  void runStarts();
  int64_t frameCount() const { return frames_; }

  // ---- time (game clock in seconds, double; waits compare with a tolerance)
  double clock() const { return clock_; }
  double realClock() const { return realClock_; }
  float timeScale() const { return timeScale_; }
  void setTimeScale(float s) { timeScale_ = s; }
  float deltaTime() const { return delta_; }
  float masterVolume() const { return volume_; }
  void setMasterVolume(float v);

  // ---- sequences: the scheduler (engine/scheduler.h)
  Scheduler& scheduler() { return scheduler_; }
  void startSequence(Behaviour& owner, Sequence s) { scheduler_.start(owner, std::move(s)); }
  void scheduleWait(Sequence::Handle h, double seconds) { scheduler_.wait(h, clock_ + seconds); }
  size_t waitingCount() const { return scheduler_.waitingCount(); }

  // ---- contacts: a batch is collected first, then delivered; frame() delivers the physics
  // back end's batch as its step 3
  void deliver(const std::vector<Contact>& batch);
  void deliver(const Contact& c) { deliver(std::vector<Contact>{c}); }

  // ---- input: pointers, on-screen buttons and their bindings (engine/input_model.h)
  InputModel& input() { return input_; }
  const InputModel& input() const { return input_; }
  // Pointer 0 (the mouse, or a lone finger) and buttons, as before there were several pointers.
  void press(Button& b) { input_.press(b); }
  void pressDown(Button& b) { input_.pressDown(b); }
  void pressUp(Button& b) { input_.pressUp(b); }
  void runBindings(const std::vector<Binding>& bindings, GameObject* = nullptr) {
    input_.runBindings(bindings);
  }
  bool callOperation(const std::string& op, GameObject* object, bool hasArg, int arg) {
    return input_.callOperation(op, object, hasArg, arg);
  }
  void pointerDown(float x, float y) { input_.pointerDown(0, x, y); }
  void pointerUp() { input_.pointerUp(0); }
  void pointerMove(float x, float y) { input_.pointerMove(0, x, y); }
  bool pointerWentDown() const { return input_.pointerWentDown(0); }
  bool pointerHeld() const { return input_.pointerHeld(0); }
  float pointerX() const { return input_.pointerX(0); }
  float pointerY() const { return input_.pointerY(0); }

 private:
  InputModel input_{*this};

 public:
  // The screen in pixels; the same numbers as input().setScreenSize() sets.
  float& screenWidth = input_.screenW_;
  float& screenHeight = input_.screenH_;

  // ---- log and records for tests
  void log(const std::string& line);
  std::vector<std::string>& logLines() { return log_; }
  bool echoLog = true;
  std::vector<PlayedSound>& played() { return played_; }
  void notePlayed(SoundSource& s);
  // Without a sound back end: false when the clip's file under contentDir/sounds is there but
  // is not a sound, said once per clip. A clip with no file is fine: test scenes name clips
  // freely, and nothing is heard either way.
  bool clipPlaysHeadless(const std::string& clip);

  // ---- back ends (owned)
  StoreBackend* store() const { return store_.get(); }
  void setStore(std::unique_ptr<StoreBackend> s);
  AdBackend* ads() const { return ads_.get(); }
  void setAds(std::unique_ptr<AdBackend> a);
  DeviceBackend* device() const { return device_.get(); }
  void setDevice(std::unique_ptr<DeviceBackend> d);
  CaptureBackend* capture() const { return capture_.get(); }
  void setCapture(std::unique_ptr<CaptureBackend> c);
  AudioBackend* audio() const { return audio_.get(); }
  void setAudio(std::unique_ptr<AudioBackend> a);
  PhysicsBackend* physics() const { return physics_.get(); }
  void setPhysics(std::unique_ptr<PhysicsBackend> p);

  // ---- process-wide state
  void resetProcessState();  // as a fresh process: game statics, time scale, volume
  static int32_t* processInt(const std::string& name);
  // The address the game registered under this name (registerLink), or "" when none.
  static const char* link(const std::string& name);

  // Tests: runs once a scene is built, before physics sees it and before its starts.
  std::function<void(World&)> sceneBuilt;

  std::string contentDir;  // absolute path of content/
  // Tests: when set, the local clock (Sys::now) reads this instead of the system time.
  std::optional<Sys::LocalTime> fixedLocalTime;

  // Runs fn as one game operation: an empty reference ends it with one line on stderr.
  template <class F>
  void guarded(const char* what, Component* c, F&& fn);
  void reportFailure(const char* what, Component* c, const std::exception& e);

  std::vector<PathFollower*> followers;  // of the loaded scene, in scene order
  std::vector<class Guide*> guides;
  std::vector<class VehicleSound*> vehicleSounds;
  std::vector<class VoiceGuide*> voiceGuides;

 private:
  void endOfFrame();
  void startsPass();
  void runUpdates();

  SceneTree tree_;
  Scheduler scheduler_{tree_};
  std::vector<Contact> contacts_;  // from physics, for this frame's delivery
  std::vector<Behaviour*> behaviours_;
  std::vector<Behaviour*> updaters_;  // the behaviours with an Update(), in scene order
  // The places in updaters_ of those that passed the frame loop's test when it last ran in
  // full: most updaters sit in levels that are switched off, and nothing the test reads has
  // changed while both epochs still read as they did then.
  std::vector<uint32_t> liveUpdaters_;
  uint64_t liveTreeEpoch_ = 0, liveBehaviourEpoch_ = 0;
  std::vector<SceneEntry> sceneList_;
  std::vector<std::string> sceneNames_;
  std::string sceneName_;
  std::string sceneFile_;

  struct PendingLoad {
    std::string file;
    std::string name;
    int framesLeft;  // 0: at the end of this frame; 1: at the end of the next
  };
  std::optional<PendingLoad> pendingLoad_;

  double clock_ = 0, realClock_ = 0;
  float timeScale_ = 1, delta_ = 0, volume_ = 1;
  int64_t frames_ = 0;
  bool inFrame_ = false;

  int unstarted_ = 0;

  std::vector<std::string> log_;
  std::vector<PlayedSound> played_;
  std::map<std::string, bool> clipsChecked_;

  std::unique_ptr<StoreBackend> store_;
  std::unique_ptr<AdBackend> ads_;
  std::unique_ptr<DeviceBackend> device_;
  std::unique_ptr<CaptureBackend> capture_;
  std::unique_ptr<AudioBackend> audio_;
  std::unique_ptr<PhysicsBackend> physics_;
  // The last scene file's expansion: a reload of the unchanged file starts from it.
  std::unique_ptr<ExpandedScene> lastExpanded_;
};

std::string behaviourLabel(const Component* c);

template <class F>
void World::guarded(const char* what, Component* c, F&& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    reportFailure(what, c, e);
  }
}

}  // namespace kb
