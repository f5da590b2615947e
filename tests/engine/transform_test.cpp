// Transform turns: rotate composes onto the current rotation, angles kept in [0, 360).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/engine_access.h"
#include "engine/world_fixture.h"

namespace {

// The difference of two angles in degrees, in (-180, 180].
float angleDiff(float a, float b) {
  float d = std::fmod(a - b, 360.0f);
  if (d > 180) d -= 360;
  if (d <= -180) d += 360;
  return d;
}

using TransformTest = WorldTest;

TEST_F(TransformTest, RotateComposesOntoTheCurrentRotation) {
  struct Case {
    kb::Vec3 start, turn;
  };
  // Yaw onto yaw (its own fast path) beside turns that need the full composition.
  const Case cases[] = {
      {{0, 0, 0}, {0, 30, 0}},  {{0, 350, 0}, {0, 30, 0}},    {{0, 10, 0}, {0, -30, 0}},
      {{0, -30, 0}, {0, 0, 0}}, {{0, 0, 0}, {0, 720.5f, 0}},  {{0, 359.99f, 0}, {0, 0.01f, 0}},
      {{10, 0, 0}, {0, 30, 0}}, {{0, 30, 0}, {15, 0, 0}},     {{0, 0, 20}, {0, 45, 0}},
      {{5, 40, 0}, {0, 0, 12}}, {{-20, 100, 30}, {0, 90, 0}},
  };
  load(R"({"objects": [{"name": "Box"}]})");
  kb::Transform& t = obj("Box")->transform();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "start " << c.start.x << "," << c.start.y << "," << c.start.z
                                    << " turn " << c.turn.x << "," << c.turn.y << "," << c.turn.z);
    t.setLocalEulerAngles(c.start);
    t.rotate(c.turn);
    kb::Vec3 got = t.localEulerAngles();
    kb::Quat want = kb::Quat::fromEuler(c.start) * kb::Quat::fromEuler(c.turn);
    // Same orientation: the axes land in the same place.
    for (kb::Vec3 axis : {kb::Vec3{1, 0, 0}, kb::Vec3{0, 1, 0}, kb::Vec3{0, 0, 1}}) {
      kb::Vec3 a = kb::Quat::fromEuler(got).rotate(axis), b = want.rotate(axis);
      EXPECT_NEAR((a - b).length(), 0, 1e-4);
    }
    for (float v : {got.x, got.y, got.z}) {
      EXPECT_GE(v, 0);
      EXPECT_LT(v, 360);
    }
  }
}

TEST_F(TransformTest, RepeatedYawTurnsAddUpWithoutDrift) {
  load(R"({"objects": [{"name": "Spinner"}]})");
  kb::Transform& t = obj("Spinner")->transform();
  const float step = 0.5f / 60 * 57.29578f;  // 0.5 rad/s at 60 frames a second, in degrees
  for (int i = 0; i < 660; ++i) t.rotate({0, step, 0});
  kb::Vec3 e = t.localEulerAngles();
  EXPECT_EQ(e.x, 0);
  EXPECT_EQ(e.z, 0);
  EXPECT_NEAR(angleDiff(e.y, std::fmod(660 * step, 360.0f)), 0, 1e-3);
}

// Turns kept from earlier frames give the bits the composition gives: wheels and cameras that
// share steps and poses, interleaved, over enough frames to come round their poses again.
TEST_F(TransformTest, RepeatedTurnsMatchTheCompositionToTheBit) {
  struct Turner {
    const char* name;
    kb::Vec3 start, turn;
  };
  const Turner turners[] = {
      {"WheelA", {0, 0, 0}, {30, 0, 0}},       {"WheelB", {0, 180, 0}, {30, 0, 0}},
      {"WheelC", {0, 0, 0}, {30, 0, 0}},       {"WheelD", {0, 90, 0}, {-30, 0, 0}},
      {"Cam", {10, 20, 5}, {1, 1, 1.0f / 60}}, {"Cam2", {3, 0, 0}, {-0.7f, -0.7f, -0.7f / 60}},
  };
  load(R"({"objects": []})");
  std::vector<kb::Transform*> ts;
  std::vector<kb::Vec3> want;
  for (const Turner& r : turners) {
    kb::GameObject* o = world.createObject(r.name, nullptr);
    o->transform().setLocalEulerAngles(r.start);
    ts.push_back(&o->transform());
    want.push_back(r.start);
  }
  auto same = [](const kb::Vec3& a, const kb::Vec3& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
  };
  for (int frame = 0; frame < 400; ++frame)
    for (size_t i = 0; i < ts.size(); ++i) {
      SCOPED_TRACE(testing::Message() << turners[i].name << " frame " << frame);
      ts[i]->rotate(turners[i].turn);
      want[i] = (kb::Quat::fromEuler(want[i]) * kb::Quat::fromEuler(turners[i].turn)).toEuler();
      ASSERT_TRUE(same(ts[i]->localEulerAngles(), want[i]));
      kb::Quat q = kb::EngineAccess::localRotation(*ts[i]), wq = kb::Quat::fromEuler(want[i]);
      ASSERT_TRUE(q.w == wq.w && q.x == wq.x && q.y == wq.y && q.z == wq.z);
      // Angles set by hand in between are what the next turn starts from.
      if (frame == 200 && i == 0) {
        ts[i]->setLocalEulerAngles({45, 0, 0});
        want[i] = {45, 0, 0};
      }
    }
}

// The world pose as each parent reports its own: the definition the engine's walk from the
// root must match to the bit (physics and replays depend on it).
kb::Quat slowRotation(const kb::GameObject* o) {
  kb::Quat local = kb::EngineAccess::localRotation(o->transform());
  return o->parent() ? slowRotation(o->parent()) * local : local;
}
kb::Vec3 slowScale(const kb::GameObject* o) {
  kb::Vec3 s{1, 1, 1};
  for (; o; o = o->parent()) {
    const kb::Vec3& l = o->transform().localScale();
    s = {s.x * l.x, s.y * l.y, s.z * l.z};
  }
  return s;
}
kb::Vec3 slowPosition(const kb::GameObject* o) {
  const kb::GameObject* p = o->parent();
  const kb::Vec3& l = o->transform().localPosition();
  if (!p) return l;
  kb::Vec3 s = slowScale(p);
  return slowPosition(p) + slowRotation(p).rotate({s.x * l.x, s.y * l.y, s.z * l.z});
}

TEST_F(TransformTest, WorldPosesOfDeepChainsMatchThePoseComposedParentByParent) {
  // Short chains, and one deeper than the walk keeps on its stack (it falls back to asking
  // each parent), all with turns about every axis, with uneven scales and without any.
  for (bool scaled : {true, false})
    for (int depth : {1, 2, 6, 31, 32, 33, 45}) {
      SCOPED_TRACE(testing::Message() << "depth " << depth << (scaled ? " scaled" : ""));
      load(R"({"objects": []})");
      kb::GameObject* o = nullptr;
      for (int i = 0; i < depth; ++i) {
        o = world.createObject("Link" + std::to_string(i), o);
        float f = static_cast<float>(i);
        o->transform().setLocalPosition({0.7f * f - 3, 1.3f + 0.1f * f, 2.9f - 0.4f * f});
        o->transform().setLocalEulerAngles({7.5f * f, 13 + 29.3f * f, i % 3 ? 0 : 11.1f * f});
        if (scaled) o->transform().setLocalScale({1 + 0.01f * f, i % 4 ? 1 : 0.5f, 1.03f});
      }
      kb::Vec3 want = slowPosition(o), got = o->transform().position();
      EXPECT_EQ(got, want);
      kb::Quat wq = slowRotation(o), gq = o->transform().rotation();
      EXPECT_TRUE(gq.w == wq.w && gq.x == wq.x && gq.y == wq.y && gq.z == wq.z);
      // Placing it in the world undoes the parents' pose as each of them reports it.
      const kb::Vec3 target{12.5f, -3.25f, 40.125f};
      o->transform().setPosition(target);
      if (const kb::GameObject* p = o->parent()) {
        kb::Vec3 local = slowRotation(p).inverse().rotate(target - slowPosition(p));
        kb::Vec3 s = slowScale(p);
        EXPECT_EQ(o->transform().localPosition(),
                  (kb::Vec3{local.x / s.x, local.y / s.y, local.z / s.z}));
      } else {
        EXPECT_EQ(o->transform().localPosition(), target);
      }
    }
}

// World poses are kept between asks: a change anywhere on a chain whose poses were asked
// before is seen at and below it, to the bit, also in the part of a deep chain above what one
// walk keeps on its stack, and also for a scale going to one or away from it.
TEST_F(TransformTest, KeptWorldPosesFollowEveryChangeAlongTheChain) {
  using Change = void (*)(kb::Transform&);
  struct Case {
    const char* name;
    int depth, link;  // the chain's length, and which link changes (0: the root)
    Change change;
  };
  const Case cases[] = {
      {"root moved", 7, 0,
       [](kb::Transform& t) {
         t.setLocalPosition(t.localPosition() + kb::Vec3{1.5f, 0, -2});
       }},
      {"middle turned", 7, 3,
       [](kb::Transform& t) {
         t.setLocalEulerAngles({10, 20, 30});
       }},
      {"middle turned by a step", 7, 3,
       [](kb::Transform& t) {
         t.rotate({4, 15, 0});
       }},
      {"middle yawed", 7, 2,
       [](kb::Transform& t) {
         t.rotate({0, 15, 0});
       }},
      {"middle scaled", 7, 2,
       [](kb::Transform& t) {
         t.setLocalScale({2, 1, 0.5f});
       }},
      {"middle scaled to one", 7, 4,
       [](kb::Transform& t) {
         t.setLocalScale({1, 1, 1});
       }},
      {"placed in the world", 7, 4,
       [](kb::Transform& t) {
         t.setPosition({3, -1, 8.25f});
       }},
      {"turned in the world", 7, 5,
       [](kb::Transform& t) {
         t.setEulerAngles({0, 33, 0});
       }},
      {"leaf moved", 7, 6,
       [](kb::Transform& t) {
         t.setLocalPosition({-4, 2, 0.5f});
       }},
      {"set to what it was", 7, 1, [](kb::Transform& t) { t.setLocalPosition(t.localPosition()); }},
      {"near the root of a deep chain", 45, 2,
       [](kb::Transform& t) {
         t.setLocalEulerAngles({0, 0, 17});
       }},
      {"just above the leaf's walk", 45, 12,
       [](kb::Transform& t) {
         t.setLocalPosition({1, 1, 1});
       }},
  };
  auto same = [](const auto& a, const auto& b) { return std::memcmp(&a, &b, sizeof a) == 0; };
  for (bool scaled : {true, false})
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.name << (scaled ? ", scaled" : ""));
      load(R"({"objects": []})");
      std::vector<kb::GameObject*> chain;
      for (int i = 0; i < c.depth; ++i) {
        chain.push_back(world.createObject("Link" + std::to_string(i), i ? chain.back() : nullptr));
        float f = static_cast<float>(i);
        kb::Transform& t = chain.back()->transform();
        t.setLocalPosition({0.7f * f - 3, 1.3f + 0.1f * f, 2.9f - 0.4f * f});
        t.setLocalEulerAngles({7.5f * f, 13 + 29.3f * f, i % 3 ? 0 : 11.1f * f});
        if (scaled) t.setLocalScale({1 + 0.01f * f, i % 4 ? 1 : 0.5f, 1.03f});
      }
      // Twice: the second change lands on poses kept since the first.
      for (int round = 0; round < 2; ++round) {
        for (const kb::GameObject* o : chain) {
          (void)o->transform().position();
          (void)o->transform().rotation();
        }
        c.change(chain[static_cast<size_t>(c.link)]->transform());
        if (round == 1) c.change(chain[static_cast<size_t>(c.link)]->transform());
        for (size_t i = 0; i < chain.size(); ++i) {
          SCOPED_TRACE(testing::Message() << "round " << round << ", link " << i);
          const kb::GameObject* o = chain[i];
          ASSERT_TRUE(same(o->transform().position(), slowPosition(o)));
          ASSERT_TRUE(same(o->transform().rotation(), slowRotation(o)));
        }
      }
    }
}

// Activity in the tree is kept between changes: every change to a flag or a parent, quiet or
// not, is seen by an object below that was asked before.
TEST_F(TransformTest, ActivityInTheTreeFollowsEveryChangeAbove) {
  load(R"({"objects": [{"name": "A", "children": [{"name": "B", "children": [{"name": "C"}]}]},
                       {"name": "Off", "active": false}]})");
  kb::GameObject* a = obj("A");
  kb::GameObject* c = obj("A/B/C");
  kb::GameObject* off = obj("Off");
  ASSERT_TRUE(a && c && off);
  EXPECT_TRUE(c->activeInHierarchy());
  a->SetActive(false);
  EXPECT_FALSE(c->activeInHierarchy());
  kb::EngineAccess::setActiveQuiet(*a, true);
  EXPECT_TRUE(c->activeInHierarchy());
  kb::EngineAccess::setActiveQuiet(*c->parent(), false);
  EXPECT_FALSE(c->activeInHierarchy());
  EXPECT_TRUE(a->activeInHierarchy());
  c->parent()->SetActive(true);
  EXPECT_TRUE(c->activeInHierarchy());
  kb::GameObject* d = world.createObject("D", off);  // made under an inactive parent
  EXPECT_FALSE(d->activeInHierarchy());
  off->SetActive(true);
  EXPECT_TRUE(d->activeInHierarchy());
}

}  // namespace
