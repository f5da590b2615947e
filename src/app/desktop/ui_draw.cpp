/*
 * Paints the game's 2D interface into an ImGui draw list. UiPainter::draw() puts the HUD down
 * first, then takes the elements in order, working out for each whether its button is usable or
 * pressed before drawing face, picture and text. sprite() turns a name into a built-in glyph, an
 * image file or a plain rounded panel, and text() wraps and centres labels. Rotation comes last,
 * by turning the vertices the element has just added. Textures are loaded on first use and kept by
 * name until releaseTextures(), so a GL context must be current both when drawing and when
 * releasing.
 */
#include "app/desktop/ui_draw.h"

#include <stb_image.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <vector>

#include "app/desktop/gl.h"
#include "engine/world.h"

namespace kb::desk {

namespace {

constexpr float kPi = 3.14159265f;

ImVec2 v2(float x, float y) {
  return ImVec2(x, y);
}

// Scales the brightness and keeps the alpha: 0.8 at k = 0.55 becomes 0.44.
Color shade(const Color& c, float k) {
  return {std::clamp(c.r * k, 0.0f, 1.0f), std::clamp(c.g * k, 0.0f, 1.0f),
          std::clamp(c.b * k, 0.0f, 1.0f), c.a};
}
// Moves each channel the fraction k of the way to white; k = 0 gives the colour back.
Color lighten(const Color& c, float k) {
  return {c.r + (1 - c.r) * k, c.g + (1 - c.g) * k, c.b + (1 - c.b) * k, c.a};
}
// Squeezes the brightness into 0.45 (from black) to 0.70 (from white), so disabled buttons look
// alike whatever their colour, and fades them to 60 % alpha.
Color greyed(const Color& c) {
  float l = 0.3f * c.r + 0.59f * c.g + 0.11f * c.b;
  float g = 0.45f + 0.25f * l;
  return {g, g, g, c.a * 0.6f};
}

// Turns the vertices drawn since `first` about a centre: for rotated UI elements.
void rotateSince(ImDrawList& dl, int first, ImVec2 c, float degrees) {
  if (degrees == 0) return;
  // Positive angles turn counter-clockwise on the screen, whose y axis points down.
  float a = -degrees * kPi / 180, cs = std::cos(a), sn = std::sin(a);
  // Works on the finished vertex buffer, so shapes, images and text turn together. `first` must be
  // the buffer's size from before the element was drawn.
  for (int i = first; i < dl.VtxBuffer.Size; ++i) {
    ImVec2& p = dl.VtxBuffer[i].pos;
    // Both offsets are read before p is overwritten, since p refers to the vertex itself.
    float x = p.x - c.x, y = p.y - c.y;
    p = v2(c.x + x * cs - y * sn, c.y + x * sn + y * cs);
  }
}

// A drawing frame in which the icon's square runs from -1 to 1 with y pointing down, so glyphs
// keep their proportions at any size. Roundings and line widths are fractions of r as well.
// sprite() fills it by position, so the order of the fields matters.
struct Icon {
  ImDrawList& dl;
  ImVec2 c;  // centre
  float r;   // half the side of the icon's square
  ImU32 col;
  ImVec2 at(float x, float y) const { return v2(c.x + x * r, c.y + y * r); }  // -1..1
  void bar(float x0, float y0, float x1, float y1, float round = 0.15f) const {
    dl.AddRectFilled(at(x0, y0), at(x1, y1), col, round * r);
  }
  void tri(float ax, float ay, float bx, float by, float cx, float cy) const {
    dl.AddTriangleFilled(at(ax, ay), at(bx, by), at(cx, cy), col);
  }
  // Angles are in radians and grow clockwise on the screen, from 0 at the right: kPi to 2 * kPi is
  // the upper half.
  void arc(float radius, float a0, float a1, float thick, ImU32 colour) const {
    dl.PathArcTo(c, radius * r, a0, a1, 32);
    dl.PathStroke(colour, 0, thick * r);
  }
};

// Draws one built-in icon, or nothing for a name it does not know. A new name has to go into
// isGlyph() too, or sprite() will not send it here. Details such as the keyhole are see-through
// dark shapes laid on top, not holes, so they darken the icon's colour.
void glyph(const Icon& g, const std::string& n, double t) {
  ImDrawList& dl = g.dl;
  if (n == "circle") {
    dl.AddCircleFilled(g.c, g.r, g.col, 48);
  } else if (n == "ring") {
    dl.AddCircle(g.c, g.r * 0.88f, g.col, 48, g.r * 0.2f);
  } else if (n == "lock") {
    g.arc(0.42f, kPi, 2 * kPi, 0.2f, g.col);                                     // shackle
    g.bar(-0.42f, -0.25f, 0.42f, -0.05f, 0);                                     // shackle legs
    g.bar(-0.65f, -0.1f, 0.65f, 0.9f, 0.22f);                                    // body
    dl.AddCircleFilled(g.at(0, 0.3f), 0.14f * g.r, IM_COL32(0, 0, 0, 110), 16);  // keyhole
    g.dl.AddRectFilled(g.at(-0.05f, 0.3f), g.at(0.05f, 0.62f), IM_COL32(0, 0, 0, 110));
  } else if (n == "pause") {
    g.bar(-0.55f, -0.65f, -0.15f, 0.65f);
    g.bar(0.15f, -0.65f, 0.55f, 0.65f);
  } else if (n == "play") {
    g.tri(-0.45f, -0.7f, 0.7f, 0, -0.45f, 0.7f);
  } else if (n == "next") {
    g.tri(-0.6f, -0.65f, 0.35f, 0, -0.6f, 0.65f);
    g.bar(0.38f, -0.65f, 0.62f, 0.65f, 0.05f);
  } else if (n == "home") {
    g.tri(-0.85f, -0.05f, 0, -0.8f, 0.85f, -0.05f);
    g.bar(-0.6f, -0.1f, 0.6f, 0.75f, 0.05f);
    dl.AddRectFilled(g.at(-0.18f, 0.25f), g.at(0.18f, 0.75f), IM_COL32(0, 0, 0, 90));
  } else if (n == "restart") {
    // Runs from -63 to 243 degrees, which leaves a gap of 54 degrees centred at the top.
    g.arc(0.6f, -kPi * 0.35f, kPi * 1.35f, 0.22f, g.col);
    // The same angle as the arc's start, so that the arrowhead sits on that end; change both
    // together.
    float a = -kPi * 0.35f;
    ImVec2 tip = g.at(0.6f * std::cos(a), 0.6f * std::sin(a));
    dl.AddTriangleFilled(v2(tip.x - 0.32f * g.r, tip.y - 0.05f * g.r),
                         v2(tip.x + 0.3f * g.r, tip.y - 0.2f * g.r),
                         v2(tip.x + 0.08f * g.r, tip.y + 0.38f * g.r), g.col);
  } else if (n == "left" || n == "right" || n == "up" || n == "down") {
    // Mirrors one triangle for both directions: for "left" the tip is at x = -0.7 and the base at
    // 0.5.
    float s = (n == "left" || n == "up") ? -1.0f : 1.0f;
    if (n == "left" || n == "right")
      g.tri(0.7f * s, 0, -0.5f * s, -0.75f, -0.5f * s, 0.75f);
    else
      g.tri(0, 0.7f * s, -0.75f, -0.5f * s, 0.75f, -0.5f * s);
  } else if (n == "wheel") {
    dl.AddCircle(g.c, 0.85f * g.r, g.col, 48, 0.18f * g.r);
    dl.AddCircleFilled(g.c, 0.22f * g.r, g.col, 24);
    // 90, about 211 and about 329 degrees: one spoke straight down, the others up to the left and
    // right.
    for (float a : {kPi * 0.5f, kPi * 1.17f, kPi * 1.83f})
      dl.AddLine(g.c, g.at(0.8f * std::cos(a), 0.8f * std::sin(a)), g.col, 0.16f * g.r);
  } else if (n == "pedal") {
    g.bar(-0.5f, -0.85f, 0.5f, 0.85f, 0.25f);
    for (float y : {-0.5f, -0.15f, 0.2f, 0.55f})
      dl.AddRectFilled(g.at(-0.35f, y), g.at(0.35f, y + 0.12f), IM_COL32(0, 0, 0, 80));
  } else if (n == "sound" || n == "sound_off") {
    g.bar(-0.75f, -0.25f, -0.35f, 0.25f, 0.05f);
    dl.AddTriangleFilled(g.at(-0.45f, 0), g.at(0.1f, -0.7f), g.at(0.1f, 0.7f), g.col);
    dl.AddRectFilled(g.at(-0.45f, -0.25f), g.at(0.1f, 0.25f), g.col);
    if (n == "sound") {
      g.arc(0.45f, -kPi * 0.25f, kPi * 0.25f, 0.12f, g.col);
      g.arc(0.75f, -kPi * 0.25f, kPi * 0.25f, 0.12f, g.col);
    } else {
      dl.AddLine(g.at(0.3f, -0.35f), g.at(0.85f, 0.35f), g.col, 0.16f * g.r);
      dl.AddLine(g.at(0.3f, 0.35f), g.at(0.85f, -0.35f), g.col, 0.16f * g.r);
    }
  } else if (n == "star") {
    ImVec2 pts[10];
    // Even points are the tips and odd ones the notches, 36 degrees apart, starting straight up.
    for (int i = 0; i < 10; ++i) {
      float a = -kPi / 2 + i * kPi / 5, rad = (i % 2 ? 0.42f : 0.95f);
      pts[i] = g.at(rad * std::cos(a), rad * std::sin(a));
    }
    for (int i = 0; i < 10; i += 2)  // five points around a pentagon
      dl.AddTriangleFilled(pts[(i + 9) % 10], pts[i], pts[(i + 1) % 10], g.col);
    // The star's outline is not convex, so it cannot be filled in one go: the five tips are
    // triangles and the notches form the pentagon between them.
    ImVec2 inner[5] = {pts[1], pts[3], pts[5], pts[7], pts[9]};
    dl.AddConvexPolyFilled(inner, 5, g.col);
  } else if (n == "spinner" || n == "loading") {
    // 0.8 turns per unit of t. The remainder is taken in double, before the cast, so the motion
    // stays smooth when t is large.
    float a = static_cast<float>(std::fmod(t * 2 * kPi * 0.8, 2 * kPi));
    // The same colour with a quarter of its alpha (255 becomes 63), for the full ring behind the
    // moving arc.
    ImU32 faint = (g.col & 0x00FFFFFFu) | (((g.col >> 24) / 4) << 24);
    g.arc(0.75f, 0, 2 * kPi, 0.16f, faint);
    g.arc(0.75f, a, a + kPi * 0.6f, 0.16f, g.col);
  } else if (n == "camera") {
    g.bar(-0.8f, -0.45f, 0.8f, 0.6f, 0.15f);
    g.bar(-0.3f, -0.65f, 0.3f, -0.4f, 0.1f);
    dl.AddCircleFilled(g.at(0, 0.07f), 0.32f * g.r, IM_COL32(0, 0, 0, 110), 24);
  } else if (n == "check") {
    dl.AddLine(g.at(-0.6f, 0), g.at(-0.15f, 0.5f), g.col, 0.22f * g.r);
    dl.AddLine(g.at(-0.2f, 0.5f), g.at(0.65f, -0.5f), g.col, 0.22f * g.r);
  } else if (n == "close") {
    dl.AddLine(g.at(-0.55f, -0.55f), g.at(0.55f, 0.55f), g.col, 0.22f * g.r);
    dl.AddLine(g.at(-0.55f, 0.55f), g.at(0.55f, -0.55f), g.col, 0.22f * g.r);
  } else if (n == "gear") {
    for (int i = 0; i < 8; ++i) {  // eight teeth round a wheel with a hole
      float a = i * kPi / 4;
      dl.AddLine(g.at(0.45f * std::cos(a), 0.45f * std::sin(a)),
                 g.at(0.85f * std::cos(a), 0.85f * std::sin(a)), g.col, 0.26f * g.r);
    }
    dl.AddCircleFilled(g.c, 0.6f * g.r, g.col, 32);
    dl.AddCircleFilled(g.c, 0.24f * g.r, IM_COL32(0, 0, 0, 140), 24);
  } else if (n == "bus") {
    g.bar(-0.9f, -0.5f, 0.9f, 0.45f, 0.2f);
    for (float x : {-0.7f, -0.25f, 0.2f})
      dl.AddRectFilled(g.at(x, -0.35f), g.at(x + 0.35f, -0.02f), IM_COL32(20, 30, 50, 140), 2);
    dl.AddCircleFilled(g.at(-0.5f, 0.5f), 0.2f * g.r, IM_COL32(30, 30, 30, 255), 16);
    dl.AddCircleFilled(g.at(0.5f, 0.5f), 0.2f * g.r, IM_COL32(30, 30, 30, 255), 16);
  }
}

// Must list the names glyph() handles. One missing here would be looked up as an image file and,
// without one, painted as a plain panel.
bool isGlyph(const std::string& n) {
  static const char* const names[] = {"circle",  "ring",    "lock",  "pause",     "play", "next",
                                      "home",    "restart", "left",  "right",     "up",   "down",
                                      "wheel",   "pedal",   "sound", "sound_off", "star", "spinner",
                                      "loading", "camera",  "check", "close",     "bus",  "gear"};
  for (const char* x : names)
    if (n == x) return true;
  return false;
}

}  // namespace

ImU32 toImColor(const Color& c, float alphaScale) {
  // Clamped first, so values outside 0..1 cannot spill into a neighbouring byte; then rounded, so
  // 0.5 becomes 128.
  auto b = [](float v) { return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
  return IM_COL32(b(c.r), b(c.g), b(c.b), b(c.a * alphaScale));
}

// Returns the GL texture for an image name, or 0 if there is none. The 0 is remembered too, so a
// missing or unreadable file costs one attempt and is not tried again until releaseTextures()
// empties the map.
unsigned UiPainter::texture(const std::string& name) {
  auto it = textures_.find(name);
  if (it != textures_.end()) return it->second;
  unsigned id = 0;
  std::string path = contentDir_ + "/images/" + name + ".png";
  if (!name.empty() && name.find('/') == std::string::npos && std::filesystem::exists(path)) {
    int w = 0, h = 0, n = 0;
    // The 4 asks for RGBA whatever the file holds, to match the upload below; n receives the
    // file's own channel count and is not used.
    if (unsigned char* px = stbi_load(path.c_str(), &w, &h, &n, 4)) {
      GLuint tex = 0;
      glGenTextures(1, &tex);
      glBindTexture(GL_TEXTURE_2D, tex);
      // Only level 0 is uploaded, and GL's default minifying filter expects mipmaps: without this
      // line the texture would be incomplete.
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
      // glTexImage2D has taken its own copy by now, so the pixels can go.
      stbi_image_free(px);
      id = tex;
    }
  }
  textures_[name] = id;
  return id;
}

// Needs the context the textures were made in. Draw lists that still refer to them must have been
// rendered before; a later texture() call loads the file afresh.
void UiPainter::releaseTextures() {
  for (auto& [name, id] : textures_)
    if (id) glDeleteTextures(1, &id);
  textures_.clear();
}

void UiPainter::text(ImDrawList& dl, const std::string& s, const ui::Box& box, float size,
                     ImU32 color) {
  if (!font_ || s.empty() || size <= 0) return;
  // Greedy word wrap to the box, each line centred; the block centred in the box.
  std::vector<std::string> lines;
  size_t start = 0;
  // `<=` lets an empty last paragraph through, so text ending in a newline keeps its blank line,
  // and an empty paragraph in the middle does too.
  while (start <= s.size()) {
    size_t nl = s.find('\n', start);
    std::string para = s.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    std::string line;
    size_t p = 0;
    while (p <= para.size()) {
      size_t sp = para.find(' ', p);
      std::string word = para.substr(p, sp == std::string::npos ? std::string::npos : sp - p);
      std::string trial = line.empty() ? word : line + " " + word;
      // The check for an empty line puts a word wider than the box on a line of its own, where it
      // runs over the sides; without it a blank line would come first.
      if (!line.empty() && font_->CalcTextSizeA(size, FLT_MAX, 0, trial.c_str()).x > box.w) {
        lines.push_back(line);
        line = word;
      } else {
        line = trial;
      }
      if (sp == std::string::npos) break;
      p = sp + 1;
    }
    lines.push_back(line);
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  float lineH = size * 1.15f;
  // Size 20 gives lines of 23; two of them in a box 100 high leave 54, so the text starts 27 down,
  // plus 1.5 for half the line gap. A block taller than the box sticks out equally above and
  // below, as nothing is clipped.
  float y =
      box.y + (box.h - lineH * static_cast<float>(lines.size())) * 0.5f + (lineH - size) * 0.5f;
  float shadow = std::max(1.0f, size * 0.06f);
  // Light text gets a dark shadow to stay readable over the 3D picture; dark text needs none.
  float lum =
      (0.3f * (color & 0xFF) + 0.59f * ((color >> 8) & 0xFF) + 0.11f * ((color >> 16) & 0xFF)) /
      255;
  // The shadow takes 45 % of the text's own alpha, so it fades along with faded text.
  int shadowAlpha = lum > 0.4f ? static_cast<int>(((color >> 24) & 0xFF) * 0.45f) : 0;
  ImU32 shadowCol = IM_COL32(0, 0, 0, shadowAlpha);
  for (const std::string& line : lines) {
    float w = font_->CalcTextSizeA(size, FLT_MAX, 0, line.c_str()).x;
    float x = box.x + (box.w - w) * 0.5f;
    if (shadowAlpha > 0)
      dl.AddText(font_, size, v2(x + shadow * 0.6f, y + shadow), shadowCol, line.c_str());
    dl.AddText(font_, size, v2(x, y), color, line.c_str());
    y += lineH;
  }
}

// Tries the name as the loading screen, then as a glyph, then as an image file, and falls back to
// a rounded panel in the given colour. `plate` is set for buttons: the colour then fills a plate
// behind the glyph instead of the glyph itself.
void UiPainter::sprite(ImDrawList& dl, const std::string& name, const ui::Box& b,
                       const Color& color, float scale, double t, bool plate) {
  ImVec2 lo = v2(b.x, b.y), hi = v2(b.x + b.w, b.y + b.h);
  ImVec2 centre = v2(b.x + b.w * 0.5f, b.y + b.h * 0.5f);
  float side = std::min(b.w, b.h);
  if (name == "loading") {  // a dimmed screen with a turning ring in its middle
    dl.AddRectFilled(lo, hi, toImColor({0, 0, 0, 0.55f * color.a}));
    glyph({dl, centre, side * 0.12f, toImColor(lighten(color, 0.0f))}, "spinner", t);
    return;
  }
  // Glyph names come first, so an image file with the name of a glyph is not used.
  if (!isGlyph(name)) {
    if (unsigned tex = texture(name)) {
      // The colour multiplies the picture: white shows it unchanged, and the alpha fades it.
      dl.AddImage(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(tex)), lo, hi, v2(0, 0),
                  v2(1, 1), toImColor(color));
      return;
    }
    // The limit keeps the radius within half the shorter side: a panel 20 high at scale 1 gets 10
    // instead of 16.
    float round = std::min(16 * scale, side * 0.5f);
    dl.AddRectFilled(lo, hi, toImColor(color), round);
    return;
  }
  if (plate) {
    bool round = name == "circle" || name == "ring" || name == "wheel";
    float rr = round ? side * 0.5f : std::min(18 * scale, side * 0.3f);
    dl.AddRectFilled(lo, hi, toImColor(color), rr);
    // White on a dark or coloured plate, dark on a pale one.
    float l = 0.3f * color.r + 0.59f * color.g + 0.11f * color.b;
    ImU32 ink = l > 0.72f ? IM_COL32(45, 52, 64, 255) : IM_COL32(255, 255, 255, 255);
    // Puts the plate's alpha into the ink, so the icon fades with its button.
    ink = (ink & 0x00FFFFFFu) | (toImColor(color) & 0xFF000000u);
    // 0.32 of the shorter side leaves a margin on the plate; without a plate the glyph fills the
    // box at 0.5.
    glyph({dl, centre, side * 0.32f, ink}, name, t);
    return;
  }
  glyph({dl, centre, side * 0.5f, toImColor(color)}, name, t);
}

void UiPainter::draw(ImDrawList& dl, const World& world, double t) {
  // Goes first because later shapes in a draw list cover earlier ones, which puts the elements on
  // top of the HUD.
  hud_.draw(dl, world, t);
  std::vector<ui::Element> els = ui::elements(world);
  // The button under each held pointer (the mouse, every finger down) looks pressed.
  std::vector<const Button*> pressed;
  // Several fingers can hold several buttons down at once. Two on the same button list it twice,
  // which does no harm since the list is only searched.
  for (const Pointer& p : world.input().pointers())
    if (p.held)
      if (const Button* b = ui::buttonAt(world, p.x, p.y)) pressed.push_back(b);
  for (const ui::Element& e : els) {
    // Marks where this element's vertices begin, for rotateSince() at the end of the loop.
    int first = dl.VtxBuffer.Size;
    // A copy, so that sinking a pressed button moves only its picture and leaves the element's own
    // box alone.
    ui::Box box = e.box;
    float s = e.scale;
    // An element that belongs to no button counts as usable and is drawn in full colour.
    bool usable = !e.owner || ui::usable(*e.owner);
    bool down =
        e.owner && usable && std::find(pressed.begin(), pressed.end(), e.owner) != pressed.end();
    // A pedal stays down while its animator holds a flag (held by its press handler), and
    // sinks deeper than a button.
    const Animator* anim = e.owner ? e.owner->gameObject().get<Animator>() : nullptr;
    const Image* ownerFace = e.owner ? e.owner->gameObject().get<Image>() : nullptr;
    bool pedal = ownerFace && ownerFace->sprite == "pedal";
    // One raised flag is enough, but a disabled pedal stays up whatever its flags say.
    if (pedal && anim)
      for (auto& [flag, value] : anim->flags) down = down || (value && usable);
    if (down) box.y += (pedal ? 14 : 3) * s;  // the pressed button and everything on it sinks
    if (e.button) {
      Color face = e.image ? e.image->color : Color{0.16f, 0.52f, 0.95f, 1};
      std::string name = e.image ? e.image->sprite : "";
      // The same radius as sprite() gives a glyph's plate, so the lip and the focus ring follow
      // its corners; keep the two in step.
      bool roundFace = name == "circle" || name == "ring" || name == "wheel";
      float side = std::min(box.w, box.h);
      float rr = roundFace ? side * 0.5f : std::min(18 * s, side * 0.3f);
      if (!usable) {
        face = greyed(face);
      } else if (!down && face.a > 0.05f) {  // the lip under a raised button: its lower edge
        // The lip starts behind the face, far enough up to hide its own top edge, and ends 5 below
        // it. With a box from y = 100 to 160, 200 wide, at scale 1, it runs from 142 to 165 and
        // only the last 5 show clearly below the face, which is drawn next.
        float top = box.y + box.h - std::max(rr, 6 * s);
        dl.AddRectFilled(v2(box.x, top), v2(box.x + box.w, box.y + box.h + 5 * s),
                         toImColor(shade(face, 0.55f), 0.9f), rr, ImDrawFlags_RoundCornersBottom);
      }
      if (down) face = shade(face, 0.82f);
      sprite(dl, name, box, face, s, t, true);
      // Only plain panels get the highlight, as it would lie across a glyph or a picture. sprite()
      // has just looked the name up, so texture() answers from its map here.
      if (usable && face.a > 0.05f && !isGlyph(name) && !texture(name))  // a soft highlight
        dl.AddRectFilled(v2(box.x + 4 * s, box.y + 3 * s),
                         v2(box.x + box.w - 4 * s, box.y + std::min(box.h * 0.4f, 26 * s)),
                         IM_COL32(255, 255, 255, 38), rr, ImDrawFlags_RoundCornersTop);
      // e.button is not null in this branch, so with no focus set no ring is drawn.
      if (e.button == focus_) {  // the keyboard and pad focus: a bright ring round the button
        float g = 6 * s;
        // The radius grows by the gap so that the ring's corners run parallel to the button's, and
        // the extra 5 at the bottom takes in the lip.
        dl.AddRect(v2(box.x - g, box.y - g), v2(box.x + box.w + g, box.y + box.h + g + 5 * s),
                   IM_COL32(255, 214, 64, 255), rr + g, 0, 5 * s);
      }
    } else if (e.image) {
      Color c = e.image->color;
      // The same 60 % as in greyed(), so icons and labels on a disabled button fade with its face.
      if (!usable) c.a *= 0.6f;
      sprite(dl, e.image->sprite, box, c, s, t, false);
    }
    if (e.text) {
      Color c = e.text->color;
      if (!usable) c.a *= 0.6f;
      text(dl, e.text->text, box, e.text->fontSize * s, toImColor(c));
    }
    // Must stay last, so that lip, ring, picture and label all turn as one, about the centre of
    // the box as it was drawn, sunk or not.
    rotateSince(dl, first, v2(box.x + box.w * 0.5f, box.y + box.h * 0.5f), e.rotation);
  }
}

}  // namespace kb::desk
