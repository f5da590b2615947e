// The world and its frame: clock, input, physics, starts, updates, sequences, end of frame.
#include "engine/world.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>

#include "engine/backends.h"
#include "engine/chasecamera.h"
#include "engine/guide.h"
#include "engine/paths.h"
#include "engine/scene_loader.h"
#include "engine/sound_file.h"
#include "engine/ui.h"

namespace kb {

namespace {
World* g_world = nullptr;
// Waits compare with a tolerance far below a frame (even at time scale 0.00001), so that
// summed frame times do not make a wait fire one frame late.
constexpr double kWaitTolerance = 1e-9;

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

}  // namespace

// ---- platform entry points that need the world ---------------------------------------------

GameObject* resolveObject(ObjectId id) {
  return g_world ? g_world->resolve(id) : nullptr;
}
ObjectId idOf(const GameObject& o) {
  return o.id();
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
  slots_.emplace_back();  // index 0 is never used, so a zero handle is always empty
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

GameObject* World::createObject(const std::string& name, GameObject* parent) {
  uint32_t index;
  if (!freeSlots_.empty()) {
    index = freeSlots_.back();
    freeSlots_.pop_back();
  } else {
    index = static_cast<uint32_t>(slots_.size());
    slots_.emplace_back();
  }
  Slot& s = slots_[index];
  s.object = std::make_unique<GameObject>(name, ObjectId{index, s.gen});
  GameObject* o = s.object.get();
  o->setParent(parent);
  if (!parent) roots_.push_back(o);
  return o;
}

GameObject* World::resolve(ObjectId id) const {
  if (id.index == 0 || id.index >= slots_.size()) return nullptr;
  const Slot& s = slots_[id.index];
  return s.gen == id.gen ? s.object.get() : nullptr;
}

GameObject* World::findPath(std::string_view p, GameObject* scope) const {
  GameObject* cur = scope;
  if (!p.empty() && p[0] == '/') {
    cur = nullptr;
    p.remove_prefix(1);
  }
  if (p.empty() || p == ".") return cur;
  size_t pos = 0;
  while (pos <= p.size()) {
    size_t next = p.find('/', pos);
    std::string_view part = p.substr(pos, next == std::string_view::npos ? next : next - pos);
    if (part == ".") {
    } else if (part == "..") {
      cur = cur ? cur->parent() : nullptr;
    } else if (!cur) {
      GameObject* found = nullptr;
      for (GameObject* r : roots_)
        if (r->name() == part && !r->destroyed()) {
          found = r;
          break;
        }
      if (!found) return nullptr;
      cur = found;
    } else {
      GameObject* c = nullptr;
      for (GameObject* ch : cur->children())
        if (ch->name() == part && !ch->destroyed()) {
          c = ch;
          break;
        }
      if (!c) return nullptr;
      cur = c;
    }
    if (next == std::string_view::npos) break;
    pos = next + 1;
  }
  return cur;
}

GameObject* World::findWithTag(const std::string& tag) const {
  // Scene order, depth first.
  std::vector<GameObject*> stack(roots_.rbegin(), roots_.rend());
  while (!stack.empty()) {
    GameObject* o = stack.back();
    stack.pop_back();
    if (o->destroyed() || !o->activeSelf()) continue;  // inactive parents hide their subtree
    if (o->tag() == tag) return o;
    for (auto it = o->children().rbegin(); it != o->children().rend(); ++it) stack.push_back(*it);
  }
  return nullptr;
}

Behaviour* World::firstBehaviour(const std::string& kind) const {
  for (Behaviour* b : behaviours_)
    if (!b->gameObject().destroyed() && kind == b->kind()) return b;
  return nullptr;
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
      else if (!nowActive && s->startedAt >= 0)
        s->Stop();
    }
  for (GameObject* ch : o.children())
    if (ch->activeSelf()) soundsFollow(*ch, nowActive);
}

void World::onActiveChanged(GameObject& o, bool nowActive) {
  if (nowActive)
    ++unstarted_;  // something may now be ready to start
  else
    dropRunsOf(o);
  soundsFollow(o, nowActive);
}

void World::onDestroy(GameObject& o) {
  std::vector<GameObject*> stack{&o};
  while (!stack.empty()) {
    GameObject* x = stack.back();
    stack.pop_back();
    x->markDestroyed();
    for (GameObject* c : x->children()) stack.push_back(c);
  }
  pendingDestroy_.push_back(&o);
  dropRunsOf(o);
}

// Ends the waiting runs whose owner no longer takes part in the scene.
void World::dropRunsOf(GameObject&) {
  auto sweep = [this](std::vector<Waiting>& list) {
    for (Waiting& w : list) {
      if (!w.h) continue;
      GameObject* owner = resolve(w.h.promise().ownerObject);
      if (!owner || owner->destroyed() || !owner->activeInHierarchy()) {
        w.h.destroy();
        w.h = {};
      }
    }
  };
  sweep(waiting_);
  sweep(waitingNew_);
}

// ---- sequences ----------------------------------------------------------------------------

void World::startSequence(Behaviour& owner, Sequence s) {
  Sequence::Handle h = s.release();
  if (!h) return;
  h.promise().owner = &owner;
  h.promise().ownerObject = owner.gameObject().id();
  h.resume();
  finishSequence(h);
}

void World::scheduleWait(Sequence::Handle h, double seconds) {
  GameObject* owner = resolve(h.promise().ownerObject);
  if (!owner || owner->destroyed() || !owner->activeInHierarchy()) {
    // The step that just ran took its own object out of the scene: the run ends here,
    // destroyed as soon as whoever resumed it gets control back.
    dead_.push_back(h);
    return;
  }
  (resuming_ ? waitingNew_ : waiting_).push_back(Waiting{h, clock_ + seconds, waitOrder_++});
}

void World::finishSequence(Sequence::Handle h) {
  if (h.done()) h.destroy();
  while (!dead_.empty()) {
    Sequence::Handle d = dead_.back();
    dead_.pop_back();
    d.destroy();
  }
}

void World::resumeDue() {
  if (timeScale_ == 0) return;  // paused: nothing resumes
  resuming_ = true;
  for (size_t i = 0; i < waiting_.size(); ++i) {
    if (!waiting_[i].h) continue;
    if (waiting_[i].wake > clock_ + kWaitTolerance) continue;
    Sequence::Handle h = waiting_[i].h;
    waiting_[i].h = {};
    h.resume();
    finishSequence(h);
  }
  resuming_ = false;
  std::erase_if(waiting_, [](const Waiting& w) { return !w.h; });
  for (Waiting& w : waitingNew_)
    if (w.h) waiting_.push_back(w);
  waitingNew_.clear();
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
      b->markStarted();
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
  m.occupied.resize(slots_.size());
  for (size_t i = 1; i < slots_.size(); ++i) m.occupied[i] = slots_[i].object != nullptr;
  m.roots = roots_.size();
  m.behaviours = behaviours_.size();
  m.updaters = updaters_.size();
  m.followers = followers.size();
  m.guides = guides.size();
  return m;
}

void World::dropBuiltSince(const BuildMark& m) {
  // Nothing of a build has run: its objects only need to go, newest lists' tails first.
  roots_.resize(std::min(roots_.size(), m.roots));
  behaviours_.resize(std::min(behaviours_.size(), m.behaviours));
  updaters_.resize(std::min(updaters_.size(), m.updaters));
  followers.resize(std::min(followers.size(), m.followers));
  guides.resize(std::min(guides.size(), m.guides));
  for (uint32_t i = 1; i < slots_.size(); ++i) {
    bool before = i < m.occupied.size() && m.occupied[i];
    if (slots_[i].object && !before) {
      slots_[i].object.reset();
      ++slots_[i].gen;
      freeSlots_.push_back(i);
    }
  }
}

void World::dropSceneBefore(const BuildMark& m) {
  // A switch the unloaded scene asked for goes with it: it must not fire in whatever is built
  // next (the next scenario of a run, the next input of a fuzz target).
  pendingLoad_.reset();
  for (Sequence::Handle d : dead_) d.destroy();
  dead_.clear();
  for (auto* list : {&waiting_, &waitingNew_}) {
    for (Waiting& w : *list)
      if (w.h) w.h.destroy();
    list->clear();
  }
  if (physics_) physics_->sceneUnloading(*this);
  auto dropFront = [](auto& list, size_t n) {
    list.erase(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(std::min(n, list.size())));
  };
  dropFront(behaviours_, m.behaviours);
  dropFront(updaters_, m.updaters);
  dropFront(followers, m.followers);
  dropFront(guides, m.guides);
  dropFront(roots_, m.roots);
  pendingDestroy_.clear();
  for (uint32_t i = 1; i < slots_.size() && i < m.occupied.size(); ++i) {
    if (m.occupied[i] && slots_[i].object) {
      slots_[i].object.reset();
      ++slots_[i].gen;
      freeSlots_.push_back(i);
    }
  }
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
  builder.expand(file);
  BuildMark before = markBuild();
  try {
    builder.instantiate();
  } catch (...) {
    dropBuiltSince(before);
    throw;
  }
  dropSceneBefore(before);
  bool listed = false;
  for (const SceneEntry& e : sceneList_) listed |= e.name == nameOrFile;
  // The scene list's name wins: two entries may share one file.
  sceneName_ = listed || builder.sceneName().empty() ? name : builder.sceneName();
  sceneFile_ = file;
  if (sceneBuilt) sceneBuilt(*this);
  if (physics_) physics_->sceneLoaded(*this);
  // Sounds marked to play on start begin with the scene (ambience, engine hum).
  for (size_t i = 0; i < roots_.size(); ++i)
    if (roots_[i]->activeSelf()) soundsFollow(*roots_[i], true);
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
  if (physics_) physics_->step(*this, realDt * static_cast<double>(timeScale_));
  // 4. starts
  runStarts();
  // 5. updates, then engine components
  for (size_t i = 0; i < updaters_.size(); ++i) {
    Behaviour* b = updaters_[i];
    if (!b->started() || !b->enabled()) continue;
    GameObject& o = b->gameObject();
    if (o.destroyed() || !o.activeInHierarchy()) continue;
    guarded("Update", b, [b] { b->Update(); });
  }
  updatePathFollowers(*this);
  updateChaseCameras(*this);
  updateGuides(*this);
  // 6. sequences
  resumeDue();
  // 7. end of frame
  endOfFrame();
  inFrame_ = false;
}

void World::freeObject(GameObject* o) {
  for (GameObject* c : o->children()) freeObject(c);
  ObjectId id = o->id();
  Slot& s = slots_[id.index];
  s.object.reset();
  ++s.gen;
  freeSlots_.push_back(id.index);
}

void World::endOfFrame() {
  if (!pendingDestroy_.empty()) {
    std::vector<GameObject*> gone;
    gone.swap(pendingDestroy_);
    std::erase_if(behaviours_, [](Behaviour* b) { return b->gameObject().destroyed(); });
    std::erase_if(updaters_, [](Behaviour* b) { return b->gameObject().destroyed(); });
    std::erase_if(followers, [](PathFollower* f) { return f->gameObject().destroyed(); });
    std::erase_if(guides, [](Guide* g) { return g->gameObject().destroyed(); });
    for (GameObject* o : gone) {
      if (!resolve(o->id())) continue;  // already freed with a destroyed parent
      // A destroyed parent frees its children; skip objects whose ancestor is also gone.
      bool underGone = false;
      for (GameObject* p = o->parent(); p; p = p->parent())
        if (p->destroyed()) underGone = true;
      if (underGone) continue;
      if (physics_) physics_->objectDestroyed(*this, *o);
      if (GameObject* p = o->parent()) {
        auto& ch = const_cast<std::vector<GameObject*>&>(p->children());
        std::erase(ch, o);
      } else {
        std::erase(roots_, o);
      }
      freeObject(o);
    }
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

int32_t* World::processInt(const std::string& name) {
  auto it = processInts().find(name);
  return it == processInts().end() ? nullptr : it->second;
}

}  // namespace kb
