#pragma once
// Whether two trigger-sized shapes overlap: the test that decides every volume enter and
// leave, kept apart so that its shortcut can be checked against it.
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>

namespace kb::overlap {

// Box b as seen from box a: b's axes and centre in a's frame, both half extents grown by the
// slack.
struct Relative {
  btMatrix3x3 r;
  btVector3 t, a, b;
};

inline Relative relate(const btTransform& ta, const btVector3& ha, const btTransform& tb,
                       const btVector3& hb, float slack) {
  Relative x;
  x.a = ha + btVector3(slack, slack, slack);
  x.b = hb + btVector3(slack, slack, slack);
  x.r = ta.getBasis().transposeTimes(tb.getBasis());
  x.t = ta.getBasis().transpose() * (tb.getOrigin() - ta.getOrigin());
  return x;
}

// The separating-axis test: no face normal and no edge cross product parts the boxes. The
// 1e-6 on every axis term keeps nearly parallel edges from parting boxes that touch.
inline bool separatingAxisOverlap(const Relative& x) {
  const btMatrix3x3& r = x.r;
  const btVector3 &t = x.t, &a = x.a, &b = x.b;
  btScalar ar[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) ar[i][j] = std::fabs(r[i][j]) + 1e-6f;
  for (int i = 0; i < 3; ++i)
    if (std::fabs(t[i]) > a[i] + b[0] * ar[i][0] + b[1] * ar[i][1] + b[2] * ar[i][2]) return false;
  for (int j = 0; j < 3; ++j) {
    btScalar tj = t[0] * r[0][j] + t[1] * r[1][j] + t[2] * r[2][j];
    if (std::fabs(tj) > a[0] * ar[0][j] + a[1] * ar[1][j] + a[2] * ar[2][j] + b[j]) return false;
  }
  for (int i = 0; i < 3; ++i) {
    int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
    for (int j = 0; j < 3; ++j) {
      int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
      btScalar ra = a[i1] * ar[i2][j] + a[i2] * ar[i1][j];
      btScalar rb = b[j1] * ar[i][j2] + b[j2] * ar[i][j1];
      if (std::fabs(t[i2] * r[i1][j] - t[i1] * r[i2][j]) > ra + rb) return false;
    }
  }
  return true;
}

// A sufficient test: some point lies well inside both boxes. It takes one centre clamped into
// the other box, each way round. The depth asked for, a millimetre plus a millionth of the
// boxes' size, lies far beyond the rounding of either test, so a yes here is a yes of the
// separating-axis test; a no says nothing.
inline bool surelyOverlap(const Relative& x) {
  const btMatrix3x3& r = x.r;
  const btVector3 &t = x.t, &a = x.a, &b = x.b;
  const btScalar m = 1e-3f + 1e-6f * (a[0] + a[1] + a[2] + b[0] + b[1] + b[2]);
  if (std::min({a[0], a[1], a[2], b[0], b[1], b[2]}) <= 2 * m) return false;
  // b's centre clamped into a, then seen from b.
  btVector3 d;
  for (int i = 0; i < 3; ++i) d[i] = std::clamp(t[i], m - a[i], a[i] - m) - t[i];
  bool inside = true;
  for (int j = 0; j < 3 && inside; ++j)
    inside = std::fabs(r[0][j] * d[0] + r[1][j] * d[1] + r[2][j] * d[2]) <= b[j] - m;
  if (inside) return true;
  // a's centre clamped into b, then seen from a.
  btVector3 p;
  for (int j = 0; j < 3; ++j) {
    btScalar s = -(r[0][j] * t[0] + r[1][j] * t[1] + r[2][j] * t[2]);
    p[j] = std::clamp(s, m - b[j], b[j] - m);
  }
  for (int i = 0; i < 3; ++i)
    if (std::fabs(t[i] + r[i][0] * p[0] + r[i][1] * p[1] + r[i][2] * p[2]) > a[i] - m) return false;
  return true;
}

// Do two boxes overlap, each grown by `slack`? `likely` tries the sufficient test first: worth
// it for a pair that touched at the step before.
inline bool boxesOverlap(const btTransform& ta, const btVector3& ha, const btTransform& tb,
                         const btVector3& hb, float slack, bool likely) {
  const Relative x = relate(ta, ha, tb, hb, slack);
  if (likely && surelyOverlap(x)) return true;
  return separatingAxisOverlap(x);
}

// Overlap of two shapes made of boxes; other shapes count by their bounding boxes.
inline bool shapesOverlap(const btCollisionShape* sa, const btTransform& ta,
                          const btCollisionShape* sb, const btTransform& tb, float slack,
                          bool likely) {
  if (sa->getShapeType() == COMPOUND_SHAPE_PROXYTYPE) {
    auto* c = static_cast<const btCompoundShape*>(sa);
    for (int i = 0; i < c->getNumChildShapes(); ++i)
      if (shapesOverlap(c->getChildShape(i), ta * c->getChildTransform(i), sb, tb, slack, likely))
        return true;
    return false;
  }
  if (sb->getShapeType() == COMPOUND_SHAPE_PROXYTYPE)
    return shapesOverlap(sb, tb, sa, ta, slack, likely);
  if (sa->getShapeType() == BOX_SHAPE_PROXYTYPE && sb->getShapeType() == BOX_SHAPE_PROXYTYPE)
    return boxesOverlap(ta, static_cast<const btBoxShape*>(sa)->getHalfExtentsWithMargin(), tb,
                        static_cast<const btBoxShape*>(sb)->getHalfExtentsWithMargin(), slack,
                        likely);
  btVector3 amin, amax, bmin, bmax;
  sa->getAabb(ta, amin, amax);
  sb->getAabb(tb, bmin, bmax);
  btVector3 g(slack, slack, slack);
  return TestAabbAgainstAabb2(amin - g, amax + g, bmin, bmax);
}

}  // namespace kb::overlap
