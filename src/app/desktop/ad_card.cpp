/*
 * Paints a full-screen advertisement for one of two games and decides what a press on it does.
 * Drawing and pressing both do nothing unless the ads object says a card is showing, and both pick
 * the game from its shown count. They also take the button boxes from the same two functions, so
 * presses match the picture as long as both get the same screen size. The one state kept here is
 * each game's link, stored in the game table at first use. Shapes are painted back to front, so
 * call order decides what covers what.
 */
#include "app/desktop/ad_card.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "app/desktop/ui_draw.h"
#include "engine/world.h"

namespace kb::desk {

namespace {

constexpr float kPi = 3.14159265f;

// The addresses are the game's own (World::link), looked up when a card first shows.
HouseGame kGames[] = {
    {"Quorvel", "Stack the tower before the tide comes in", nullptr, {0.05f, 0.55f, 0.62f}},
    {"Tarvenix", "Drive the night train across the frozen north", nullptr, {0.36f, 0.22f, 0.62f}},
};
// Runs parallel to kGames: houseGame() uses one index for both, so a new game needs its link name
// at the same position here.
const char* const kLinkNames[] = {"otherGame1", "otherGame2"};

ImU32 rgb(float r, float g, float b, float a = 1) {
  return toImColor({r, g, b, a});
}

// Here cx is the middle of the text and y its top. The dark copy goes first, shifted by a small
// share of the font size, so the text lands on top of its own shadow at any scale. Without a font
// nothing is drawn.
void centred(ImDrawList& dl, ImFont* f, float size, float cx, float y, ImU32 col, const char* s) {
  if (!f) return;
  float w = f->CalcTextSizeA(size, FLT_MAX, 0, s).x;
  dl.AddText(f, size, ImVec2(cx - w * 0.5f + size * 0.04f, y + size * 0.06f), IM_COL32(0, 0, 0, 90),
             s);
  dl.AddText(f, size, ImVec2(cx - w * 0.5f, y), col, s);
}

// A small poster for each game, drawn in the box.
void poster(ImDrawList& dl, int which, ui::Box b, const float* c, double t) {
  dl.AddRectFilled(ImVec2(b.x, b.y), ImVec2(b.x + b.w, b.y + b.h), rgb(c[0], c[1], c[2]), 24);
  // Sizes below are for a poster 300 units high, so a box 600 pixels high doubles them.
  float s = b.h / 300;
  if (which == 0) {  // blocks stacked over rolling water
    const float widths[] = {150, 120, 130, 90, 100, 60};
    // The tower's foot is at 0.78 of the height and the first wave at 0.8; the waves are drawn
    // later and so wash over the lowest block.
    float y = b.y + b.h * 0.78f;
    for (int i = 0; i < 6; ++i) {
      float w = widths[i] * s, h = 30 * s;
      float x = b.x + b.w * 0.5f - w * 0.5f + static_cast<float>(i % 2 ? 8 : -6) * s;
      float hue = 0.55f + 0.08f * static_cast<float>(i);
      dl.AddRectFilled(ImVec2(x, y - h), ImVec2(x + w, y), rgb(1.0f, hue, 0.25f), 6 * s);
      y -= h + 3 * s;
    }
    for (int k = 0; k < 3; ++k) {
      float wy = b.y + b.h * (0.8f + 0.06f * static_cast<float>(k));
      for (float x = b.x + 10 * s; x < b.x + b.w - 10 * s; x += 6 * s) {
        float a = static_cast<float>(t) * 2 + x / (30 * s) + static_cast<float>(k);
        dl.AddCircleFilled(ImVec2(x, wy + std::sin(a) * 5 * s), 6 * s,
                           rgb(0.75f, 0.95f, 1.0f, 0.55f - 0.12f * static_cast<float>(k)), 8);
      }
    }
  } else {  // a train under the stars
    // Star places come from the index alone, so they stay put from frame to frame; time changes
    // just their size and brightness. In a box 480 wide, star 5 lands at 486.5 - 480 = 6.5.
    for (int i = 0; i < 24; ++i) {
      float x = b.x + std::fmod(static_cast<float>(i) * 97.3f, b.w);
      float y = b.y + std::fmod(static_cast<float>(i) * 41.7f, b.h * 0.55f);
      float tw = 0.5f + 0.5f * std::sin(static_cast<float>(t) * 3 + static_cast<float>(i));
      dl.AddCircleFilled(ImVec2(x, y), (1.5f + tw) * s, rgb(1, 1, 0.9f, 0.5f + 0.5f * tw), 6);
    }
    float ground = b.y + b.h * 0.8f;
    dl.AddRectFilled(ImVec2(b.x, ground), ImVec2(b.x + b.w, b.y + b.h), rgb(0.9f, 0.95f, 1), 24,
                     ImDrawFlags_RoundCornersBottom);
    float x0 = b.x + b.w * 0.12f;
    for (int car = 0; car < 3; ++car) {
      // Cars are 78 units long and set 85 apart, which leaves a gap of 7.
      float x = x0 + static_cast<float>(car) * 85 * s;
      dl.AddRectFilled(ImVec2(x, ground - 55 * s), ImVec2(x + 78 * s, ground - 8 * s),
                       car == 0 ? rgb(0.85f, 0.2f, 0.2f) : rgb(0.15f, 0.15f, 0.25f), 8 * s);
      for (int w = 0; w < 2; ++w)
        dl.AddCircleFilled(ImVec2(x + (18 + 42 * static_cast<float>(w)) * s, ground - 8 * s), 9 * s,
                           rgb(0.1f, 0.1f, 0.1f), 12);
      dl.AddRectFilled(ImVec2(x + 12 * s, ground - 46 * s), ImVec2(x + 66 * s, ground - 30 * s),
                       rgb(1, 0.9f, 0.5f), 3 * s);
    }
  }
}

}  // namespace

const HouseGame& houseGame(int shownCount) {
  int n = static_cast<int>(sizeof kGames / sizeof kGames[0]);
  // The count starts at 1 and the games take turns: 1 gives index 0, 2 gives 1, 3 gives 0 again. A
  // count below 1 is treated as 1.
  int i = ((std::max(shownCount, 1) - 1) % n + n) % n;
  HouseGame& g = kGames[i];
  if (!g.url) g.url = World::link(kLinkNames[i]);
  return g;
}

ui::Box AdCard::closeBox(float w, float h) {
  float s = ui::screenScale(w, h);
  float side = 88 * s;
  return {w - side - 24 * s, 24 * s, side, side};
}

ui::Box AdCard::playBox(float w, float h) {
  float s = ui::screenScale(w, h);
  float bw = 420 * s, bh = 110 * s;
  return {w * 0.5f - bw * 0.5f, h - bh - 60 * s, bw, bh};
}

void AdCard::draw(ImDrawList& dl, const HouseAds& ads, ImFont* font, float w, float h, double t) {
  if (!ads.showing()) return;
  const HouseGame& g = houseGame(ads.shownCount());
  float s = ui::screenScale(w, h);
  const float* c = g.colour;
  dl.AddRectFilledMultiColor(ImVec2(0, 0), ImVec2(w, h), rgb(c[0] * 0.5f, c[1] * 0.5f, c[2] * 0.5f),
                             rgb(c[0] * 0.5f, c[1] * 0.5f, c[2] * 0.5f), rgb(0.04f, 0.05f, 0.08f),
                             rgb(0.04f, 0.05f, 0.08f));
  float cx = w * 0.5f;
  centred(dl, font, 30 * s, cx, 34 * s, rgb(1, 1, 1, 0.7f), "From the makers of Kerbside");
  centred(dl, font, 96 * s, cx, 78 * s, rgb(1, 1, 1), g.title);
  centred(dl, font, 34 * s, cx, 186 * s, rgb(1, 0.92f, 0.6f), g.tagline);
  // Keeps 240 units above for the titles and 200 below, where the play button and its margin take
  // 170. On a low screen the height stops at 0, and a poster of 20 pixels or less is left out.
  float ph = std::max(0.0f, h - 240 * s - 200 * s);
  ui::Box art{cx - ph * 0.8f, 240 * s, ph * 1.6f, ph};
  // The odd or even count must choose the same game as houseGame(): count 3 gives 0 in both. That
  // holds for two games; a third would need its own poster and another choice here.
  if (ph > 20) poster(dl, ads.shownCount() % 2 == 1 ? 0 : 1, art, c, t);

  ui::Box play = playBox(w, h);
  float rr = play.h * 0.5f;
  // The darker shape sits 6 units lower and is drawn first, so its lower edge shows beneath the
  // button.
  dl.AddRectFilled(ImVec2(play.x, play.y + 6 * s), ImVec2(play.x + play.w, play.y + play.h + 6 * s),
                   rgb(0.1f, 0.45f, 0.1f), rr);
  dl.AddRectFilled(ImVec2(play.x, play.y), ImVec2(play.x + play.w, play.y + play.h),
                   rgb(0.25f, 0.8f, 0.3f), rr);
  centred(dl, font, 50 * s, cx, play.y + play.h * 0.5f - 27 * s, rgb(1, 1, 1), "Play free");

  ui::Box cb = closeBox(w, h);
  ImVec2 cc(cb.x + cb.w * 0.5f, cb.y + cb.h * 0.5f);
  if (ads.closable()) {
    dl.AddCircleFilled(cc, cb.w * 0.5f, rgb(1, 1, 1, 0.9f), 32);
    float r = cb.w * 0.2f;
    dl.AddLine(ImVec2(cc.x - r, cc.y - r), ImVec2(cc.x + r, cc.y + r), rgb(0.1f, 0.1f, 0.1f),
               8 * s);
    dl.AddLine(ImVec2(cc.x - r, cc.y + r), ImVec2(cc.x + r, cc.y - r), rgb(0.1f, 0.1f, 0.1f),
               8 * s);
  } else {
    // A ring that fills while the card may not close yet, with the seconds left.
    double left = ads.secondsUntilClosable();
    // Runs from 0, with the whole wait left, to 1 when none is; a quarter of the wait left gives
    // 0.75 of the ring.
    float done = static_cast<float>(1 - left / HouseAds::kCloseAfter);
    dl.AddCircleFilled(cc, cb.w * 0.5f, rgb(0, 0, 0, 0.45f), 32);
    // Screen y grows downward, so the arc starts at the top and fills clockwise.
    dl.PathArcTo(cc, cb.w * 0.42f, -kPi / 2, -kPi / 2 + 2 * kPi * done, 32);
    dl.PathStroke(rgb(1, 1, 1, 0.9f), 0, 6 * s);
    // Rounds up, so 2.3 s left shows 3 and 0 does not appear early. The tiny subtraction keeps
    // rounding error from adding a second: 3.0000001 still shows 3.
    std::string n = std::to_string(static_cast<int>(std::ceil(left - 1e-6)));
    centred(dl, font, 40 * s, cc.x, cc.y - 22 * s, rgb(1, 1, 1), n.c_str());
  }
  dl.AddRectFilled(ImVec2(24 * s, 24 * s), ImVec2(84 * s, 62 * s), rgb(1, 0.8f, 0.1f), 6 * s);
  centred(dl, font, 26 * s, 54 * s, 29 * s, rgb(0.1f, 0.1f, 0.1f), "Ad");
  if (ads.testMode()) {  // a band across the card, so a test build's card is never mistaken
    // The band is 46 units high and the play button ends 60 above the bottom edge, so the two
    // don't overlap.
    float by = h - 46 * s;
    dl.AddRectFilled(ImVec2(0, by), ImVec2(w, h), rgb(0.85f, 0.1f, 0.1f, 0.92f));
    centred(dl, font, 30 * s, cx, by + 7 * s, rgb(1, 1, 1), "Test advertisement");
  }
}

// Takes x and y in the same pixels as w and h. The close button is tested first and its press
// returns nullptr, so it can't open the store page as well.
const char* AdCard::press(HouseAds& ads, float x, float y, float w, float h) {
  if (!ads.showing()) return nullptr;
  if (closeBox(w, h).contains(x, y)) {
    ads.close();
    return nullptr;
  }
  if (!playBox(w, h).contains(x, y)) return nullptr;
  const char* url = houseGame(ads.shownCount()).url;
  return *url ? url : nullptr;  // a game that registered no link opens nothing
}

}  // namespace kb::desk
