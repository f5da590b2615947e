// The world and its frame: clock, input, physics, starts, updates, sequences, end of frame.
#include "engine/world.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>

#include "engine/backends.h"
#include "engine/chasecamera.h"
#include "engine/engine_access.h"
#include "engine/feedback.h"
#include "engine/guide.h"
#include "engine/paths.h"
#include "engine/scene_loader.h"
#include "engine/settings.h"
#include "engine/sound_file.h"
#include "engine/ui.h"
#include "engine/vehicle_sound.h"
#include "engine/voice_guide.h"

namespace kb {

namespace {
World* g_world = nullptr;
// Changes whenever a behaviour is started, enabled or disabled, or the updaters' list changes:
// with GameObject::hierarchyEpoch() it covers everything the frame loop's test reads.
uint64_t g_behaviourEpoch = 1;

std::map<std::string, BehaviourFactory>& registry() {
  static std::map<std::string, BehaviourFactory> r;
  return r;
}
std::vector<std::function<void()>>& resetHooks() {
  static std::vector<std::function<void()>> h;
  return h;
}
std::map<std::string, int32_t*>& processInts() {
  static std::map<std::string, int32_t*> m;
  return m;
}
std::map<std::string, const char*>& links() {
  static std::map<std::string, const char*> m;
  return m;
}

}  // namespace

// ---- platform entry points that need the world ---------------------------------------------

GameObject* resolveRef(ObjectId id, uint32_t, RefAccess) {
  return g_world ? g_world->resolve(id) : nullptr;
}

void throwEmpty(const char* field, const Component* owner, long index) {
  std::string f = field ? field : "";
  // Appended piece by piece: GCC 12 warns (-Wrestrict, wrongly) on "[" + to_string(...) here.
  if (!f.empty() && index >= 0) f.append("[").append(std::to_string(index)).append("]");
  throw RefError(f, f.empty() ? "empty reference" : "empty reference or missing entry: " + f,
                 owner ? behaviourLabel(owner) : std::string());
}

bool registerBehaviour(const char* name, BehaviourFactory factory) {
  registry()[name] = std::move(factory);
  return true;
}

std::unique_ptr<Behaviour> createBehaviour(const std::string& name) {
  auto it = registry().find(name);
  return it == registry().end() ? nullptr : it->second();
}

bool registerProcessReset(std::function<void()> reset) {
  resetHooks().push_back(std::move(reset));
  return true;
}

bool registerLink(const char* name, const char* url) {
  links()[name] = url;
  return true;
}

bool registerProcessInt(const char* name, int32_t* variable) {
  processInts()[name] = variable;
  return true;
}

void Behaviour::start(Sequence s) {
  if (g_world) g_world->startSequence(*this, std::move(s));
}

void Behaviour::setEnabled(bool e) {
  if (enabled_ == e) return;
  enabled_ = e;
  ++g_behaviourEpoch;
  if (e && g_world) g_world->noteStartable();
}

void Sequence::promise_type::unhandled_exception() {
  try {
    throw;
  } catch (const std::exception& e) {
    if (g_world) g_world->reportFailure("sequence", owner, e);
  }
}

void WaitAwaiter::await_suspend(Sequence::Handle h) {
  if (g_world) g_world->scheduleWait(h, seconds);
}

std::string behaviourLabel(const Component* c) {
  if (!c) return "?";
  return std::string(c->kind()) + " on " + c->gameObject().path();
}

// ---- World --------------------------------------------------------------------------------

World::World() {
  g_world = this;
  device_ = std::make_unique<DeviceBackend>();
  capture_ = std::make_unique<CaptureBackend>();
  ads_ = std::make_unique<HeadlessAds>();
}

World::~World() {
  unloadScene();
  if (g_world == this) g_world = nullptr;
}

World* World::current() {
  return g_world;
}

void World::setStore(std::unique_ptr<StoreBackend> s) {
  store_ = std::move(s);
}
void World::setAds(std::unique_ptr<AdBackend> a) {
  ads_ = std::move(a);
}
void World::setDevice(std::unique_ptr<DeviceBackend> d) {
  device_ = std::move(d);
}
void World::setCapture(std::unique_ptr<CaptureBackend> c) {
  capture_ = std::move(c);
}
void World::setAudio(std::unique_ptr<AudioBackend> a) {
  audio_ = std::move(a);
  if (audio_) audio_->setMasterVolume(volume_);
}
void World::setPhysics(std::unique_ptr<PhysicsBackend> p) {
  physics_ = std::move(p);
}

void World::setMasterVolume(float v) {
  volume_ = v;
  if (audio_) audio_->setMasterVolume(v);
}

void World::reportFailure(const char* what, Component* c, const std::exception& e) {
  std::string field, owner, label = behaviourLabel(c);
  if (auto* re = dynamic_cast<const RefError*>(&e)) field = re->field, owner = re->owner;
  std::cerr << "kerbside: " << what << " of " << label << " ended: "
            << (field.empty() ? e.what() : "empty reference or missing entry in field " + field);
  // A field of another component met on the way (a stop's, called from the bus): name it.
  if (!field.empty() && !owner.empty() && owner != label) std::cerr << " of " << owner;
  std::cerr << "\n";
}

// ---- objects ------------------------------------------------------------------------------

Behaviour* World::firstBehaviour(const std::string& kind) const {
  for (Behaviour* b : behaviours_)
    if (!b->gameObject().destroyed() && kind == b->kind()) return b;
  return nullptr;
}

void World::registerBehaviour(Behaviour* b) {
  behaviours_.push_back(b);
  if (b->hasUpdate()) {
    updaters_.push_back(b);
    ++g_behaviourEpoch;
  }
}

void World::noteStartable() {
  ++unstarted_;
}

// Sound sources follow their object: "playOnStart" ones play each time it comes into the
// scene, and every one falls silent when it leaves. Children with their own flag off stay out.
static void soundsFollow(GameObject& o, bool nowActive) {
  if (o.destroyed()) return;
  for (auto& c : o.components())
    if (auto* s = dynamic_cast<SoundSource*>(c.get())) {
      if (nowActive && s->playOnStart)
        s->Play();
      else if (!nowActive && EngineAccess::startedAt(*s) >= 0)
        s->Stop();
    }
  for (GameObject* ch : o.children())
    if (ch->activeSelf()) soundsFollow(*ch, nowActive);
}

// Whether o and every parent of it are active, read afresh (a load sets activity quietly).
static bool activeUpTo(const GameObject& o) {
  for (const GameObject* p = &o; p; p = p->parent())
    if (!p->activeSelf() || p->destroyed()) return false;
  return true;
}

void World::onActiveChanged(GameObject& o, bool nowActive) {
  if (nowActive)
    ++unstarted_;  // something may now be ready to start
  else
    scheduler_.dropRunsOutOfScene();
  soundsFollow(o, nowActive);
}

void World::onDestroy(GameObject& o) {
  tree_.destroy(o);
  scheduler_.dropRunsOutOfScene();
}

// ---- starts -------------------------------------------------------------------------------

void World::startsPass() {
  bool any = true;
  while (any) {
    any = false;
    for (size_t i = 0; i < behaviours_.size(); ++i) {
      Behaviour* b = behaviours_[i];
      if (b->started() || !b->enabled()) continue;
      GameObject& o = b->gameObject();
      if (o.destroyed() || !o.activeInHierarchy()) continue;
      EngineAccess::markStarted(*b);
      ++g_behaviourEpoch;
      any = true;
      guarded("Start", b, [b] { b->Start(); });
    }
  }
}

void World::runStarts() {
  if (unstarted_ == 0) return;
  unstarted_ = 0;
  startsPass();
}

// ---- contacts -----------------------------------------------------------------------------

void World::deliver(const std::vector<Contact>& batch) {
  noteContacts(*this, batch);  // knocks and bumps: the engine's own, beside the game's
  for (const Contact& c : batch) {
    GameObject* a = resolve(c.a);
    GameObject* b = resolve(c.b);
    if (!a || !b) continue;
    for (int side = 0; side < 2; ++side) {
      GameObject* self = side == 0 ? a : b;
      GameObject* other = side == 0 ? b : a;
      // Index loop: handlers never add components, but they may destroy the object.
      for (size_t i = 0; i < self->components().size(); ++i) {
        if (self->destroyed() || !self->activeInHierarchy()) break;
        auto* beh = dynamic_cast<Behaviour*>(self->components()[i].get());
        if (!beh || !beh->enabled()) continue;
        switch (c.kind) {
          case ContactKind::Enter:
            guarded("OnTriggerEnter", beh, [&] { beh->OnTriggerEnter(*other); });
            break;
          case ContactKind::Leave:
            guarded("OnTriggerExit", beh, [&] { beh->OnTriggerExit(*other); });
            break;
          case ContactKind::Collide:
            guarded("OnCollisionEnter", beh, [&] { beh->OnCollisionEnter(*other); });
            break;
        }
      }
    }
  }
}

// ---- log ----------------------------------------------------------------------------------

void World::log(const std::string& line) {
  log_.push_back(line);
  if (echoLog) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
  }
}

void World::notePlayed(SoundSource& s) {
  played_.push_back({s.gameObject().path() + "#SoundSource"});
}

bool World::clipPlaysHeadless(const std::string& clip) {
  auto it = clipsChecked_.find(clip);
  if (it != clipsChecked_.end()) return it->second;
  bool ok = true;
  if (!contentDir.empty() && !clip.empty() && clip.find("..") == std::string::npos) {
    std::string path = contentDir + "/sounds/" + clip + ".wav";
    std::string problem = soundFileProblem(path);
    ok = problem.empty() || problem == "no such file";
    if (!ok) std::cerr << "kerbside: " << soundClipMessage(path, problem) << "\n";
  }
  clipsChecked_[clip] = ok;
  return ok;
}

// ---- scenes -------------------------------------------------------------------------------

std::string World::resolveSceneFile(const std::string& nameOrFile, std::string* name) const {
  for (const SceneEntry& e : sceneList_)
    if (e.name == nameOrFile) {
      if (name) *name = e.name;
      return e.file;
    }
  if (name) {
    std::string n = nameOrFile;
    size_t slash = n.find_last_of('/');
    if (slash != std::string::npos) n = n.substr(slash + 1);
    if (n.size() > 5 && n.ends_with(".json")) n.resize(n.size() - 5);
    *name = n;
  }
  return nameOrFile;
}

void World::unloadScene() {
  dropSceneBefore(markBuild());
}

World::BuildMark World::markBuild() const {
  BuildMark m;
  m.tree = tree_.mark();
  m.behaviours = behaviours_.size();
  m.updaters = updaters_.size();
  m.followers = followers.size();
  m.guides = guides.size();
  m.vehicleSounds = vehicleSounds.size();
  m.voiceGuides = voiceGuides.size();
  return m;
}

void World::dropBuiltSince(const BuildMark& m) {
  // Nothing of a build has run: its objects only need to go, newest lists' tails first.
  behaviours_.resize(std::min(behaviours_.size(), m.behaviours));
  updaters_.resize(std::min(updaters_.size(), m.updaters));
  ++g_behaviourEpoch;
  followers.resize(std::min(followers.size(), m.followers));
  guides.resize(std::min(guides.size(), m.guides));
  vehicleSounds.resize(std::min(vehicleSounds.size(), m.vehicleSounds));
  voiceGuides.resize(std::min(voiceGuides.size(), m.voiceGuides));
  tree_.dropSince(m.tree);
}

void World::dropSceneBefore(const BuildMark& m) {
  // A switch the unloaded scene asked for goes with it: it must not fire in whatever is built
  // next (the next scenario of a run, the next input of a fuzz target).
  pendingLoad_.reset();
  scheduler_.clear();
  if (physics_) physics_->sceneUnloading(*this);
  auto dropFront = [](auto& list, size_t n) {
    list.erase(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(std::min(n, list.size())));
  };
  dropFront(behaviours_, m.behaviours);
  dropFront(updaters_, m.updaters);
  ++g_behaviourEpoch;
  dropFront(followers, m.followers);
  dropFront(guides, m.guides);
  dropFront(vehicleSounds, m.vehicleSounds);
  dropFront(voiceGuides, m.voiceGuides);
  tree_.dropBefore(m.tree);
  sceneName_.clear();
}

void World::loadSceneNow(const std::string& nameOrFile) {
  std::string name;
  std::string file = resolveSceneFile(nameOrFile, &name);
  pendingLoad_.reset();
  // A scene without a file leaves the running one as it is: the player keeps a scene to play
  // in rather than an empty world. (What is there but is no regular file, the loader names.)
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) {
    bool listed = false;
    for (const SceneEntry& e : sceneList_) listed |= e.name == nameOrFile;
    if (listed)
      throw SceneError("scene error: the scene list names \"" + nameOrFile + "\", but " + file +
                       " does not exist");
    throw SceneError("scene error: " + file +
                     ": no such scene in the scene list, and no such file");
  }
  // The new scene is read, checked and built beside the running one, which goes only once the
  // new one stands: a bad file leaves the player where they were.
  SceneBuilder builder(*this);
  builder.expand(file, lastExpanded_);
  BuildMark before = markBuild();
  try {
    builder.instantiate();
  } catch (...) {
    dropBuiltSince(before);
    throw;
  }
  lastExpanded_ = builder.keep();
  dropSceneBefore(before);
  bool listed = false;
  for (const SceneEntry& e : sceneList_) listed |= e.name == nameOrFile;
  // The scene list's name wins: two entries may share one file.
  sceneName_ = listed || builder.sceneName().empty() ? name : builder.sceneName();
  sceneFile_ = file;
  if (sceneBuilt) sceneBuilt(*this);
  settings::refreshCaptions(store(), input().accelerometer().has_value(), builder.buttons());
  if (physics_) physics_->sceneLoaded(*this);
  // Sounds marked to play on start begin with the scene (ambience, engine hum), in scene order:
  // the builder lists them as it made them, depth first.
  for (SoundSource* s : builder.sounds())
    if (s->playOnStart && activeUpTo(s->gameObject())) s->Play();
  unstarted_ = 1;
  runStarts();
}

void World::requestLoad(const std::string& name, bool background) {
  if (pendingLoad_ && background) return;  // a load is already on its way
  std::string n;
  std::string file = resolveSceneFile(name, &n);
  pendingLoad_ = PendingLoad{file, n, background ? 1 : 0};
}

void World::requestLoad(int index, bool background) {
  if (index < 0 || static_cast<size_t>(index) >= sceneList_.size()) {
    std::cerr << "kerbside: no scene at index " << index << " of the scene list\n";
    return;
  }
  requestLoad(sceneList_[static_cast<size_t>(index)].name, background);
}

// ---- the frame ----------------------------------------------------------------------------

void World::frame(double realDt) {
  inFrame_ = true;
  ++frames_;
  // 1. clock
  delta_ = static_cast<float>(realDt * timeScale_);
  clock_ += realDt * static_cast<double>(timeScale_);
  realClock_ += realDt;
  if (ads_) ads_->update(realDt);
  // 2. input (button presses ran their bindings when the front end delivered them)
  input_.beginFrame();
  // 3. physics
  if (physics_) {
    physics_->step(*this, realDt * static_cast<double>(timeScale_));
    // ... and the contacts its steps found, delivered as one batch.
    physics_->takeContacts(contacts_);
    deliver(contacts_);
    contacts_.clear();
  }
  // 4. starts
  runStarts();
  // 5. updates, then engine components
  runUpdates();
  updatePathFollowers(*this);
  updateChaseCameras(*this);
  updateGuides(*this);
  updateVehicleSounds(*this);
  updateVoiceGuides(*this);
  updateFeedback(*this);
  // 6. sequences (paused: nothing resumes)
  if (timeScale_ != 0) scheduler_.resumeDue(clock_);
  // 7. end of frame
  endOfFrame();
  inFrame_ = false;
}

// Every updater that is started, enabled and in the scene, in scene order. An Update may change
// what later ones see (switch an object off, destroy it, enable a behaviour, load a scene): from
// the first change on, each remaining updater is tested afresh, as though no list were kept.
void World::runUpdates() {
  auto unchanged = [this] {
    return liveTreeEpoch_ == GameObject::hierarchyEpoch() &&
           liveBehaviourEpoch_ == g_behaviourEpoch;
  };
  auto runs = [](Behaviour* b) {
    if (!b->started() || !b->enabled()) return false;
    GameObject& o = b->gameObject();
    return !o.destroyed() && o.activeInHierarchy();
  };
  if (!unchanged()) {
    liveUpdaters_.clear();
    for (size_t i = 0; i < updaters_.size(); ++i)
      if (runs(updaters_[i])) liveUpdaters_.push_back(static_cast<uint32_t>(i));
    liveTreeEpoch_ = GameObject::hierarchyEpoch();
    liveBehaviourEpoch_ = g_behaviourEpoch;
  }
  size_t next = 0;  // the place in updaters_ after the last one run
  for (uint32_t i : liveUpdaters_) {
    if (!unchanged()) break;
    Behaviour* b = updaters_[i];
    guarded("Update", b, [b] { b->Update(); });
    next = size_t{i} + 1;
  }
  if (unchanged()) return;
  for (size_t i = next; i < updaters_.size(); ++i) {
    Behaviour* b = updaters_[i];
    if (runs(b)) guarded("Update", b, [b] { b->Update(); });
  }
}

void World::endOfFrame() {
  if (tree_.anyDestroyed()) {
    std::erase_if(behaviours_, [](Behaviour* b) { return b->gameObject().destroyed(); });
    std::erase_if(updaters_, [](Behaviour* b) { return b->gameObject().destroyed(); });
    ++g_behaviourEpoch;
    std::erase_if(followers, [](PathFollower* f) { return f->gameObject().destroyed(); });
    std::erase_if(guides, [](Guide* g) { return g->gameObject().destroyed(); });
    std::erase_if(vehicleSounds, [](VehicleSound* s) { return s->gameObject().destroyed(); });
    std::erase_if(voiceGuides, [](VoiceGuide* g) { return g->gameObject().destroyed(); });
    tree_.removeDestroyed([this](GameObject& o) {
      if (physics_) physics_->objectDestroyed(*this, o);
    });
  }
  if (pendingLoad_) {
    if (pendingLoad_->framesLeft > 0) {
      --pendingLoad_->framesLeft;
    } else {
      // By its list name when it has one, so the scene keeps that name even when two list
      // entries share a file.
      std::string target = pendingLoad_->name;
      if (resolveSceneFile(target, nullptr) != pendingLoad_->file) target = pendingLoad_->file;
      pendingLoad_.reset();
      try {
        loadSceneNow(target);
      } catch (const std::exception& e) {
        std::cerr << "kerbside: " << e.what() << "\n";
      }
    }
  }
}

// ---- process state ------------------------------------------------------------------------

void World::resetProcessState() {
  for (auto& h : resetHooks()) h();
  for (auto& [name, v] : processInts()) *v = 0;
  timeScale_ = 1;
  setMasterVolume(1);
  ads_ = std::make_unique<HeadlessAds>();
  device_ = std::make_unique<DeviceBackend>();
  capture_ = std::make_unique<CaptureBackend>();
  log_.clear();
  played_.clear();
  clipsChecked_.clear();
}

const char* World::link(const std::string& name) {
  auto it = links().find(name);
  return it == links().end() ? "" : it->second;
}

int32_t* World::processInt(const std::string& name) {
  auto it = processInts().find(name);
  return it == processInts().end() ? nullptr : it->second;
}

}  // namespace kb
