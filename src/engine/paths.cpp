#include "engine/paths.h"

#include <cmath>
#include <vector>

#include "engine/world.h"
#include "platform/pathfollower.h"

namespace kb {

namespace {

GameObject* activePath(PathFollower& f) {
  for (auto& r : f.paths.items)
    if (GameObject* p = r.get())
      if (p->activeInHierarchy() && !p->destroyed()) return p;
  return nullptr;
}

// The points of a path: its children's world positions, with the optional moving ends.
std::vector<Vec3> points(PathFollower& f, GameObject* path) {
  std::vector<Vec3> pts;
  if (GameObject* s = f.startAt.get()) pts.push_back(s->transform().position());
  for (GameObject* c : path->children())
    if (!c->destroyed()) pts.push_back(c->transform().position());
  if (GameObject* e = f.endAt.get()) pts.push_back(e->transform().position());
  return pts;
}

void fire(World& world, PathFollower& f, int point) {
  for (auto& ev : f.events)
    if (ev.point == point) world.runBindings(ev.bindings, &f.gameObject());
}

void begin(PathFollower& f) {
  f.activePath = activePath(f);
  f.running = false;
  if (!f.activePath) return;
  auto pts = points(f, f.activePath);
  if (pts.empty()) return;
  int last = static_cast<int>(pts.size()) - 1;
  int start = std::clamp(static_cast<int>(f.startPoint), 0, last);
  f.direction = f.backwards ? -1 : 1;
  f.running = true;
  if (f.moveToPath) {
    f.approaching = true;
    f.target = start;
  } else {
    f.approaching = false;
    f.gameObject().transform().setPosition(pts[static_cast<size_t>(start)]);
    f.target = start + f.direction;
  }
}

}  // namespace

void updatePathFollower(World& world, PathFollower& f, float dt) {
  GameObject& o = f.gameObject();
  if (!f.enabled() || !o.activeInHierarchy() || o.destroyed()) {
    f.wasEnabled = false;
    return;
  }
  if (!f.wasEnabled) {
    f.wasEnabled = true;
    if (f.startOnEnable) begin(f);
  }
  if (!f.running) return;
  if (f.paused) {
    if (f.pauseLeft > 0) {
      f.pauseLeft -= dt;
      if (f.pauseLeft <= 0) f.paused = false;
    }
    if (f.paused) return;
  }
  if (!f.activePath || f.activePath->destroyed()) {
    f.running = false;
    return;
  }
  auto pts = points(f, f.activePath);
  int last = static_cast<int>(pts.size()) - 1;
  float budget = f.speed * dt;
  while (budget > 0 && f.running) {
    if (f.target < 0 || f.target > last) {
      if (f.loop && last > 0) {
        f.target = f.direction > 0 ? 0 : last;
        continue;
      }
      f.running = false;
      fire(world, f, -1);
      return;
    }
    Vec3 pos = o.transform().position();
    Vec3 to = pts[static_cast<size_t>(f.target)] - pos;
    float dist = to.length();
    if (f.faceDirection && dist > 1e-4f) {
      float yaw = std::atan2(to.x, to.z) * 180.0f / 3.14159265f;
      o.transform().setEulerAngles({0, yaw, 0});
    }
    if (dist <= budget) {
      o.transform().setPosition(pts[static_cast<size_t>(f.target)]);
      budget -= dist;
      int reached = f.target;
      if (f.approaching) {
        f.approaching = false;
        f.target = reached + f.direction;
      } else {
        f.target = reached + f.direction;
      }
      fire(world, f, reached);
      if (!f.enabled() || !f.running) return;  // an event may stop it
    } else {
      o.transform().setPosition(pos + to * (budget / dist));
      budget = 0;
    }
  }
}

void updatePathFollowers(World& world) {
  float dt = world.deltaTime();
  for (size_t i = 0; i < world.followers.size(); ++i)
    updatePathFollower(world, *world.followers[i], dt);
}

}  // namespace kb
