/*
 * Paints the driving display into an ImGui draw list, working everything out afresh from the world
 * on each call. The camera leads to the driven vehicle and, separately, to the guide; without an
 * active vehicle nothing is drawn. The dashboard goes down first, then the guidance arrow, then
 * the on-screen wheel, so later parts cover earlier ones. Dashboard and arrow sizes are multiples
 * of one scale factor, while the on-screen wheel takes its size from its control's box.
 */
#include "app/desktop/hud_draw.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/desktop/renderer.h"
#include "app/desktop/wheel_control.h"
#include "engine/chasecamera.h"
#include "engine/guide.h"
#include "engine/world.h"
#include "platform/world.h"

namespace kb::desk {

namespace {

constexpr float kPi = 3.14159265f;

ImVec2 v2(float x, float y) {
  return ImVec2(x, y);
}

// Rotates the offset (x, y) about c. Screen y grows downwards, so positive degrees turn clockwise:
// (0, -1), the top, lands on (1, 0), the right, at 90.
ImVec2 turned(ImVec2 c, float x, float y, float degrees) {
  float a = degrees * kPi / 180, cs = std::cos(a), sn = std::sin(a);
  return v2(c.x + x * cs - y * sn, c.y + x * sn + y * cs);
}

// Measures the text unwrapped to centre it on c, then draws a shadow offset in proportion to the
// size, with the text over it. Without a font it draws nothing.
void centredText(ImDrawList& dl, ImFont* font, float size, ImVec2 c, ImU32 col, const char* s) {
  if (!font) return;
  ImVec2 sz = font->CalcTextSizeA(size, FLT_MAX, 0, s);
  ImVec2 at = v2(c.x - sz.x * 0.5f, c.y - sz.y * 0.5f);
  dl.AddText(font, size, v2(at.x + size * 0.05f, at.y + size * 0.07f), IM_COL32(0, 0, 0, 120), s);
  dl.AddText(font, size, at, col, s);
}

// A steering wheel: rim, three spokes and a hub, turned by `degrees` (+ clockwise).
void steeringWheel(ImDrawList& dl, ImVec2 c, float r, float degrees, ImU32 rim, ImU32 spoke) {
  // The radius is the middle of the stroke, so the rim spans 0.76 r to 0.96 r and the spokes,
  // ending at 0.8 r, reach into it.
  dl.AddCircle(c, r * 0.86f, rim, 48, r * 0.2f);
  for (float a : {0.0f, 120.0f, 240.0f}) {
    ImVec2 end = turned(c, 0, r * 0.8f, degrees + a);
    dl.AddLine(c, end, spoke, r * 0.16f);
  }
  dl.AddCircleFilled(c, r * 0.26f, spoke, 24);
  // A mark at the top of the rim shows how far it is turned.
  dl.AddCircleFilled(turned(c, 0, -r * 0.86f, degrees), r * 0.11f, IM_COL32(255, 210, 63, 255), 12);
}

// The guide of the vehicle the camera rides with.
const Guide* guideOf(const Camera* cam) {
  // The nearest ancestor with a Guide decides. If that one is disabled the answer is null, and the
  // search doesn't go on to a higher one.
  for (GameObject* o = cam ? cam->gameObject().parent() : nullptr; o; o = o->parent())
    if (auto* g = o->get<Guide>()) return g->enabled() ? g : nullptr;
  return nullptr;
}

// The main camera sits inside the box of the vehicle it rides with, and no chase camera
// moves it.
bool inCab(const VehicleController& vc, const Camera* cam) {
  if (!cam || cam->gameObject().get<ChaseCamera>()) return false;
  const Transform& bus = vc.gameObject().transform();
  // Turning the offset back by the vehicle's rotation puts it on the vehicle's own axes, so the
  // box test holds whichever way the bus faces.
  Vec3 d =
      bus.rotation().inverse().rotate(cam->gameObject().transform().position() - bus.position());
  const Vec3& h = vc.halfExtents;
  // Height is counted from the vehicle's origin up to twice the half-height, unlike x and z, which
  // are symmetric about it. The added margins let the camera sit slightly outside the box.
  return std::fabs(d.x) < h.x + 0.2f && d.y > -0.5f && d.y < 2 * h.y + 1 &&
         std::fabs(d.z) < h.z + 0.5f;
}

}  // namespace

void HudPainter::draw(ImDrawList& dl, const World& world, double t) {
  // The smaller ratio wins so that the layout fits both ways: 1920 by 720 gives 1, not 1.5. A
  // window without any size gives 0 and draws nothing.
  float s = std::min(world.screenWidth / 1280, world.screenHeight / 720);
  if (s <= 0) return;
  // The renderer has just found the main camera for the picture beneath: searching again
  // would walk the whole scene.
  Camera* cam = renderer_ ? renderer_->camera(world) : mainCamera();
  VehicleController* vc = drivenVehicle(cam);
  if (!vc || !vc->gameObject().activeInHierarchy()) return;
  if (inCab(*vc, cam)) dashboard(dl, *vc, world, s);
  guide(dl, guideOf(cam), world, s, t, renderer_ && renderer_->evening());
  if (SteeringWheelControl::shows(world, vc)) wheelControl(dl, *vc, world);
}

void HudPainter::guide(ImDrawList& dl, const Guide* g, const World& world, float s, double t,
                       bool evening) {
  // A negative `distance` hides the arrow altogether, whereas a negative `routeDistance` only
  // selects the straight-line fallback below.
  if (!g || g->distance < 0) return;
  float bearing = g->bearing, metres = g->routeDistance;
  if (metres < 0) {
    // No route in this level: straight at the stop.
    GameObject* stop = world.resolve(g->next);
    if (!stop) return;
    const Transform& bus = g->gameObject().transform();
    Vec3 d = bus.rotation().inverse().rotate(stop->transform().position() - bus.position());
    // Zero is straight ahead along +z and positive angles lie towards +x: an offset of 10 in both
    // gives 45 degrees.
    bearing = std::atan2(d.x, d.z) * 180 / kPi;
    metres = g->distance;
  }
  ImVec2 c = v2(world.screenWidth * 0.5f, 138 * s);
  // Off route the size swings between 0.82 and 1.18 about every 0.7 s.
  float pulse = g->offRoute ? 1 + 0.18f * std::sin(static_cast<float>(t) * 9) : 1;
  float r = 34 * s * pulse;
  ImU32 fill = evening ? IM_COL32(90, 240, 255, 255) : IM_COL32(255, 210, 63, 255);
  ImU32 edge = evening ? IM_COL32(10, 40, 60, 230) : IM_COL32(60, 40, 0, 230);
  if (colourBlind_) {
    fill = IM_COL32(86, 180, 233, 255);
    edge = IM_COL32(0, 30, 60, 230);
  }
  // This block comes after the evening and colour-blind choices so that the warning colours
  // replace both. The brighter shade shows for 0.35 s of each 0.6 s.
  if (g->offRoute) {
    bool on = std::fmod(t, 0.6) < 0.35;
    fill = on ? IM_COL32(255, 90, 60, 255) : IM_COL32(255, 170, 150, 255);
    edge = IM_COL32(70, 0, 0, 230);
    if (colourBlind_) {
      fill = on ? IM_COL32(240, 228, 66, 255) : IM_COL32(120, 114, 33, 255);
      edge = IM_COL32(0, 0, 0, 255);
    }
  }
  // A disc behind the arrow keeps it readable over any sky.
  dl.AddCircleFilled(c, 44 * s * pulse, IM_COL32(0, 0, 0, 90), 40);
  // The arrow points up for straight ahead and turns with the bearing.
  const float pts[7][2] = {{0, -1},        {0.72f, -0.05f},  {0.28f, -0.05f}, {0.28f, 0.8f},
                           {-0.28f, 0.8f}, {-0.28f, -0.05f}, {-0.72f, -0.05f}};
  ImVec2 p[7];
  for (int i = 0; i < 7; ++i) p[i] = turned(c, pts[i][0] * r, pts[i][1] * r, bearing);
  // The seven-point outline is concave, which the convex fill can't handle. The shaft (points 2 to
  // 5) and the head (0, 1 and 6) are therefore filled separately, and the outline then runs round
  // all seven.
  dl.AddConvexPolyFilled(p + 2, 4, fill);  // the shaft
  dl.AddTriangleFilled(p[0], p[1], p[6], fill);
  dl.AddPolyline(p, 7, edge, ImDrawFlags_Closed, 2.5f * s);
  char buf[32];
  if (metres >= 1000)
    std::snprintf(buf, sizeof buf, "%.1f km", static_cast<double>(metres) / 1000);
  else
    std::snprintf(buf, sizeof buf, "%.0f m", static_cast<double>(metres));
  centredText(dl, font_, 26 * s, v2(c.x, c.y + 62 * s), fill, buf);
  if (g->offRoute) {
    ImVec2 lo = v2(c.x - 110 * s, c.y + 82 * s), hi = v2(c.x + 110 * s, c.y + 124 * s);
    dl.AddRectFilled(lo, hi, IM_COL32(170, 30, 20, 220), 12 * s);
    centredText(dl, font_, 24 * s, v2(c.x, (lo.y + hi.y) * 0.5f), IM_COL32(255, 255, 255, 255),
                "Off route");
  }
}

void HudPainter::dashboard(ImDrawList& dl, const VehicleController& car, const World& world,
                           float s) {
  const VehicleController* vc = &car;
  float w = world.screenWidth, h = world.screenHeight;
  // The dashboard's top edge bows up towards the middle.
  float top = h - 150 * s;
  const int n = 24;
  dl.PathLineTo(v2(0, h));
  for (int i = 0; i <= n; ++i) {
    // u runs from -1 to 1 across the window, so the edge lies 40 units lower at the sides than in
    // the middle. That bulge keeps the shape convex, as PathFillConvex needs.
    float x = w * i / n, u = 2.0f * i / n - 1;
    dl.PathLineTo(v2(x, top + 40 * s * u * u));
  }
  dl.PathLineTo(v2(w, h));
  dl.PathFillConvex(IM_COL32(34, 36, 42, 255));
  // Traces the same curve again as a lighter edge line; its formula has to stay in step with the
  // fill above.
  for (int i = 0; i < n; ++i) {
    float x0 = w * i / n, x1 = w * (i + 1) / n, u0 = 2.0f * i / n - 1, u1 = 2.0f * (i + 1) / n - 1;
    dl.AddLine(v2(x0, top + 40 * s * u0 * u0), v2(x1, top + 40 * s * u1 * u1),
               IM_COL32(80, 84, 96, 255), 3 * s);
  }
  // Speedometer: 0 to 80 km/h over 240 degrees.
  float kmh = std::fabs(vc->speed) * 3.6f;
  ImVec2 c = v2(w * 0.5f + 250 * s, h - 82 * s);
  float r = 64 * s;
  dl.AddCircleFilled(c, r, IM_COL32(14, 15, 18, 255), 40);
  dl.AddCircle(c, r, IM_COL32(150, 155, 165, 255), 40, 3 * s);
  // 0 at lower left, clockwise over the top to 80 at lower right.
  auto dir = [](float v) {
    // Gives 210 degrees at 0, 90 (straight up) at 40 and -30 at 80. The sine is negated because
    // screen y points down. Past 80 the needle stays at the end, while the printed figure goes on
    // rising.
    float a = (210 - 240 * std::clamp(v, 0.0f, 80.0f) / 80) * kPi / 180;
    return v2(std::cos(a), -std::sin(a));
  };
  for (int v = 0; v <= 80; v += 10) {
    ImVec2 d = dir(static_cast<float>(v));
    bool major = v % 20 == 0;
    float in = major ? 0.74f : 0.82f;
    dl.AddLine(v2(c.x + d.x * r * in, c.y + d.y * r * in),
               v2(c.x + d.x * r * 0.92f, c.y + d.y * r * 0.92f), IM_COL32(230, 230, 230, 255),
               (major ? 3.0f : 1.5f) * s);
    if (major) {
      char b[8];
      std::snprintf(b, sizeof b, "%d", v);
      centredText(dl, font_, 13 * s, v2(c.x + d.x * r * 0.56f, c.y + d.y * r * 0.56f),
                  IM_COL32(210, 210, 210, 255), b);
    }
  }
  ImVec2 nd = dir(kmh);
  ImVec2 tip = v2(c.x + nd.x * r * 0.86f, c.y + nd.y * r * 0.86f);
  dl.AddLine(c, tip, IM_COL32(235, 60, 40, 255), 3.5f * s);
  dl.AddCircleFilled(c, 6 * s, IM_COL32(200, 200, 200, 255), 12);
  char b[16];
  std::snprintf(b, sizeof b, "%.0f", static_cast<double>(kmh));
  centredText(dl, font_, 20 * s, v2(c.x, c.y + 30 * s), IM_COL32(255, 255, 255, 255), b);
  centredText(dl, font_, 12 * s, v2(c.x, c.y + 48 * s), IM_COL32(170, 170, 170, 255), "km/h");
  // The steering wheel before the driver, turned with the input the bus steers by.
  float steer = std::clamp(vc->steeringWheel() ? vc->wheelSteer : vc->steer, -1.0f, 1.0f);
  // The hub lies below the window's bottom edge, so only the upper part of the wheel shows.
  steeringWheel(dl, v2(w * 0.5f, h + 30 * s), 170 * s, steer * SteeringWheelControl::kTurn,
                IM_COL32(24, 24, 26, 255), IM_COL32(58, 60, 66, 255));
}

void HudPainter::wheelControl(ImDrawList& dl, const VehicleController& vc, const World& world) {
  // Taking the box from SteeringWheelControl keeps the picture where that class places the
  // control. The radius is half the width; the height only sets the centre.
  ui::Box b = SteeringWheelControl::box(world);
  ImVec2 c = v2(b.x + b.w * 0.5f, b.y + b.h * 0.5f);
  float r = b.w * 0.5f;
  dl.AddCircleFilled(c, r, IM_COL32(0, 0, 0, 70), 48);
  steeringWheel(dl, c, r, std::clamp(vc.wheelSteer, -1.0f, 1.0f) * SteeringWheelControl::kTurn,
                IM_COL32(235, 235, 240, 235), IM_COL32(52, 73, 94, 235));
}

}  // namespace kb::desk
