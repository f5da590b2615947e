// The volume overlap test and its shortcut: the shortcut may only say yes where the full test
// says yes, and the answer never depends on whether it was tried.
#include "engine/physics_overlap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

using kb::overlap::boxesOverlap;
using kb::overlap::relate;
using kb::overlap::separatingAxisOverlap;
using kb::overlap::shapesOverlap;
using kb::overlap::surelyOverlap;

constexpr float kDeg = 3.14159265f / 180;
const float kRoot2 = std::sqrt(2.0f);

btTransform at(btVector3 p, btVector3 degrees = {0, 0, 0}) {
  btQuaternion q;
  q.setEulerZYX(degrees.z() * kDeg, degrees.y() * kDeg, degrees.x() * kDeg);
  return btTransform(q, p);
}

struct Case {
  std::string what;
  btTransform ta;
  btVector3 ha;
  btTransform tb;
  btVector3 hb;
  float slack;
  bool overlap;
  int sure;  // what the shortcut must say: 1 yes, 0 no, -1 either
};

TEST(BoxOverlap, TheShortcutNeverChangesTheAnswer) {
  const btVector3 unit(1, 1, 1), bus(1.2f, 1.2f, 6), kerb(3, 0.15f, 0.2f), sheet(5, 0.001f, 5);
  // Far from the origin, where a level's pieces stand and floats are coarse.
  const btVector3 far(1060, -29, 830);
  const std::vector<Case> cases = {
      {"one box in the other", at(far), {4, 1, 4}, at(far + btVector3(1, 0, 1)), unit, 0, true, 1},
      {"faces 1 cm apart", at({0, 0, 0}), unit, at({2.01f, 0, 0}), unit, 0, false, 0},
      {"faces 1 cm apart, within the slack", at({0, 0, 0}), unit, at({2.01f, 0, 0}), unit, 0.02f,
       true, -1},
      {"faces 3 cm apart, beyond the slack", at(far), unit, at(far + btVector3(2.05f, 0, 0)), unit,
       0.02f, false, 0},
      {"faces 1 cm into each other", at({0, 0, 0}), unit, at({1.99f, 0, 0}), unit, 0, true, 1},
      {"a turned bus half over a kerb", at(far, {0, 30, 0}), bus,
       at(far + btVector3(0, -1.3f, 2), {0, 90, 0}), kerb, 0.02f, true, 1},
      // Every face axis sees these two overlap; only the cross of the edges parts them.
      {"crossed edges 1 cm apart", at({0, 0, 0}, {0, 0, 45}), unit,
       at({0, 2 * kRoot2 + 0.01f, 0}, {45, 0, 0}), unit, 0, false, 0},
      {"crossed edges 1 cm into each other", at({0, 0, 0}, {0, 0, 45}), unit,
       at({0, 2 * kRoot2 - 0.01f, 0}, {45, 0, 0}), unit, 0, true, -1},
      {"thin boxes with no room for the depth", at(far), sheet, at(far), sheet, 0, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(boxesOverlap(c.ta, c.ha, c.tb, c.hb, c.slack, false), c.overlap);
    EXPECT_EQ(boxesOverlap(c.ta, c.ha, c.tb, c.hb, c.slack, true), c.overlap);
    EXPECT_EQ(boxesOverlap(c.tb, c.hb, c.ta, c.ha, c.slack, true), c.overlap);
    if (c.sure >= 0) {
      EXPECT_EQ(surelyOverlap(relate(c.ta, c.ha, c.tb, c.hb, c.slack)), c.sure == 1);
    }
  }
}

// Boxes of every size and turn around their touching distance: a yes of the shortcut is
// always a yes of the full test, and it answers for most of the clear overlaps.
TEST(BoxOverlap, TheShortcutOnlyAnswersForBoxesThatOverlap) {
  std::mt19937 rng(17);
  std::uniform_real_distribution<float> unit(0, 1), angle(-180, 180);
  auto size = [&] { return 0.01f + 20 * unit(rng) * unit(rng); };
  int overlaps = 0, sure = 0, deep = 0, deepSure = 0;
  for (int n = 0; n < 20000; ++n) {
    btVector3 base(2000 * unit(rng) - 1000, 60 * unit(rng) - 30, 2000 * unit(rng) - 1000);
    btVector3 ha(size(), size(), size()), hb(size(), size(), size());
    btVector3 dir(unit(rng) - 0.5f, unit(rng) - 0.5f, unit(rng) - 0.5f);
    if (dir.length2() < 1e-4f) continue;
    // Anywhere from centre on centre to just beyond the farthest corners' reach.
    float reach = ha.length() + hb.length();
    btVector3 offset = dir.normalized() * (1.1f * reach * unit(rng));
    btTransform ta = at(base, {angle(rng), angle(rng), angle(rng)});
    btTransform tb = at(base + offset, {angle(rng), angle(rng), angle(rng)});
    for (float slack : {0.0f, 0.02f}) {
      auto x = relate(ta, ha, tb, hb, slack);
      bool exact = separatingAxisOverlap(x), quick = surelyOverlap(x);
      ASSERT_TRUE(exact || !quick) << "pair " << n << " slack " << slack;
      ASSERT_EQ(boxesOverlap(ta, ha, tb, hb, slack, true), exact);
      overlaps += exact;
      sure += quick;
      if (offset.length() < 0.2f * std::min({ha.x(), ha.y(), ha.z(), hb.x(), hb.y(), hb.z()})) {
        ++deep;
        deepSure += quick;
      }
    }
  }
  ASSERT_GT(overlaps, 5000);
  EXPECT_GT(sure, overlaps / 4);
  ASSERT_GT(deep, 50);
  EXPECT_EQ(deepSure, deep);  // a centre deep inside the other box is always found
}

TEST(BoxOverlap, CompoundsOverlapByAnyOfTheirBoxes) {
  btBoxShape block(btVector3(1, 1, 1)), trigger(btVector3(0.5f, 0.5f, 0.5f));
  block.setMargin(0.04f);
  trigger.setMargin(0.04f);
  btCompoundShape pair;
  pair.addChildShape(at({-3, 0, 0}), &block);
  pair.addChildShape(at({3, 0, 0}), &block);
  const btTransform home = at({100, 0, 50}, {0, 90, 0});  // the children now lie along z
  struct Row {
    std::string what;
    btVector3 p;
    bool overlap;
  };
  for (const Row& r :
       std::vector<Row>{{"in the gap", {100, 0, 50}, false},
                        {"in the first box", {100, 0, 53}, true},
                        {"in the second box", {100, 0, 47.2f}, true},
                        {"where the boxes were before the turn", {103, 0, 50}, false}}) {
    SCOPED_TRACE(r.what);
    for (bool likely : {false, true}) {
      EXPECT_EQ(shapesOverlap(&pair, home, &trigger, at(r.p), 0, likely), r.overlap);
      EXPECT_EQ(shapesOverlap(&trigger, at(r.p), &pair, home, 0, likely), r.overlap);
    }
  }
}

}  // namespace
