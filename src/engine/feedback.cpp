/*
 * Turns contacts and the bus's speed into knock and bump sounds, a wobble of what was struck,
 * camera shake and the text of the failure title. Feedback and FailTitle objects enrol themselves
 * in two static lists, which the functions here walk. noteContacts passes collisions to react,
 * which stamps them with the world's clock; wobbleDegrees and cameraShake later compute their
 * motion from those stamps and change nothing. updateFeedback drops spent strikes, picks the title
 * and samples the speed by which the next collisions are judged.
 */
#include "engine/feedback.h"

#include <algorithm>
#include <cmath>

#include "engine/world.h"
#include "platform/reflect.h"
#include "platform/vehicle.h"

namespace kb {

namespace {

constexpr float kTwoPi = 6.2831853f;
constexpr double kWobbleSeconds = 1.6;  // a strike's wobble has died away by then
constexpr float kWobbleHz = 2.6f;
constexpr float kWobbleDecay = 0.45f;  // s, time constant of the swing dying away
constexpr float kFullImpact = 10;      // m/s that count as the hardest knock or bump
constexpr float kLeastBump = 1.5f;     // m/s below which a touch makes no sound
constexpr double kBumpGap = 0.4;       // s between two bumps

// Built on first use, so a constructor that runs during static initialisation still finds it. The
// list owns nothing: Feedback's constructor and destructor keep it in step.
std::vector<Feedback*>& all() {
  static std::vector<Feedback*> list;
  return list;
}

std::vector<FailTitle*>& titles() {
  static std::vector<FailTitle*> list;
  return list;
}

bool hasTag(const std::vector<std::string>& tags, const GameObject& o) {
  for (const std::string& t : tags)
    if (o.tag() == t) return true;
  return false;
}

// A contact of the bus with traffic: the way of failing that came first, unless one did.
void noteTraffic(FailTitle& t, const GameObject& a, const GameObject& b) {
  // The first cause stays: 0 is none yet, 1 the crash object, 2 traffic.
  if (t.cause != 0) return;
  if ((a.tag() == t.busTag && hasTag(t.trafficTags, b)) ||
      (b.tag() == t.busTag && hasTag(t.trafficTags, a)))
    t.cause = 2;
}

bool live(const Feedback& f) {
  const GameObject& o = f.gameObject();
  return f.enabled() && !o.destroyed() && o.activeInHierarchy();
}

float strengthOf(float speed) {
  return std::clamp(std::fabs(speed) / kFullImpact, 0.0f, 1.0f);
}

bool isStrikeTarget(const Feedback& f, const GameObject& o) {
  for (const std::string& t : f.strikeTags)
    if (o.tag() == t) return true;
  return false;
}

bool hasSolid(const GameObject& o) {
  for (int n = 0; const BoxCollider* b = o.get<BoxCollider>(n); ++n)
    if (b->enabled() && !b->isTrigger) return true;
  return false;
}

void play(SoundSource* s, float volume) {
  if (!s) return;
  s->volume = volume;
  s->Play();
}

void react(World& world, Feedback& f, GameObject& other) {
  double now = world.clock();
  float strength = strengthOf(f.speed);
  if (isStrikeTarget(f, other)) {
    // A second strike on the same object replaces the first, so its wobble restarts and the list
    // holds one entry for it.
    std::erase_if(f.strikes, [&](const Feedback::Strike& s) { return s.object == other.id(); });
    f.strikes.push_back({other.id(), now, std::max(0.35f, strength)});
    f.shakeAt = now;
    f.shakeStrength = std::max(0.5f, strength);
    play(f.knock.get(), 0.5f + 0.5f * strength);
    // A strike never goes on to the bump and skips its speed and gap tests; even at speed 0 it
    // knocks at half volume.
    return;
  }
  if (!hasSolid(other) || std::fabs(f.speed) < kLeastBump || now - f.bumpAt < kBumpGap) return;
  f.bumpAt = now;
  // At 2 m/s this is 0.15 + 0.17 = 0.32, with no jolt below; at 5 m/s it is 0.575, with a jolt of
  // strength 0.5.
  play(f.bump.get(), 0.15f + 0.85f * strength);
  if (strength > 0.3f) {  // a hard hit jolts the camera too, a brush does not
    f.shakeAt = now;
    f.shakeStrength = strength;
  }
}

}  // namespace

Feedback::Feedback() {
  all().push_back(this);
}
Feedback::~Feedback() {
  std::erase(all(), this);
}

FailTitle::FailTitle() {
  titles().push_back(this);
}
FailTitle::~FailTitle() {
  std::erase(titles(), this);
}

void FailTitle::reflect(Reflect& r) {
  r.field("title", title);
  r.field("crash", crash);
  r.field("trafficTags", trafficTags);
  r.field("busTag", busTag);
  r.field("timeText", timeText);
  r.field("crashText", crashText);
  r.field("trafficText", trafficText);
}

void Feedback::reflect(Reflect& r) {
  r.field("strikeTags", strikeTags);
  r.field("knock", knock);
  r.field("bump", bump);
  r.field("wobble", wobble);
  r.field("shake", shake);
  r.field("shakeSize", shakeSize);
}

float wobbleDegrees(const World& world, ObjectId id) {
  double now = world.clock();
  for (const Feedback* f : all())
    for (const Feedback::Strike& s : f->strikes) {
      if (!(s.object == id)) continue;
      float t = static_cast<float>(now - s.at);
      if (t < 0 || t > kWobbleSeconds) return 0;
      // The sine starts at 0, so the swing begins without a jump; 0.1 s after a strike of strength
      // 1 it is at about 0.8 of wobble.
      return f->wobble * s.strength * std::exp(-t / kWobbleDecay) *
             std::sin(kTwoPi * kWobbleHz * t);
    }
  return 0;
}

Vec3 cameraShake(const World& world) {
  double now = world.clock();
  Vec3 sum;
  for (const Feedback* f : all()) {
    float t = static_cast<float>(now - f->shakeAt);
    if (!live(*f) || t < 0 || t >= f->shake || f->shake <= 0) continue;
    // The fade is linear: with shake 0.4, a quarter of the size is gone after 0.1 s.
    float a = f->shakeSize * f->shakeStrength * (1 - t / f->shake);
    // Three unrelated frequencies: a jolt, not a sway.
    sum += Vec3{std::sin(t * 71.0f), std::sin(t * 53.0f + 1.3f), std::sin(t * 61.0f + 2.1f)} * a;
  }
  return sum;
}

void noteContacts(World& world, const std::vector<Contact>& batch) {
  auto& list = all();
  for (const Contact& c : batch) {
    if (c.kind == ContactKind::Leave) continue;
    GameObject* a = world.resolve(c.a);
    GameObject* b = world.resolve(c.b);
    if (!a || !b) continue;
    // Titles are told of each kind of contact but Leave; the Feedback loop further down reacts to
    // Collide alone.
    for (FailTitle* t : titles())
      if (t->enabled()) noteTraffic(*t, *a, *b);
    if (c.kind != ContactKind::Collide) continue;
    for (size_t i = 0; i < list.size(); ++i) {
      Feedback& f = *list[i];
      if (!live(f)) continue;
      GameObject* self = &f.gameObject();
      // Either side may carry the Feedback, and if both do, each reacts to the other.
      if (a == self)
        react(world, f, *b);
      else if (b == self)
        react(world, f, *a);
    }
  }
}

void updateFeedback(World& world) {
  for (FailTitle* t : titles()) {
    if (!t->enabled()) continue;
    if (GameObject* c = t->crash.get(); c && t->cause == 0 && c->activeInHierarchy()) t->cause = 1;
    if (Text* text = t->title.get())
      text->text = t->cause == 2 ? t->trafficText : t->cause == 1 ? t->crashText : t->timeText;
  }
  double now = world.clock();
  for (Feedback* f : all()) {
    // Done before the live test, so a disabled Feedback sheds its old strikes too.
    std::erase_if(f->strikes,
                  [now](const Feedback::Strike& s) { return now - s.at > kWobbleSeconds; });
    if (!live(*f)) continue;
    const VehicleController* v = f->gameObject().get<VehicleController>();
    // Without a controller the speed is 0, which is below kLeastBump and so keeps bumps silent.
    f->speed = v ? v->speed : 0;
  }
}

}  // namespace kb
