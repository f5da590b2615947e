#include "app/desktop/save_notice.h"

#include <algorithm>
#include <cfloat>

#include "engine/backends.h"
#include "engine/world.h"

namespace kb::desk {

void drawSaveNotice(ImDrawList& dl, const World& world, ImFont* font, float w, float h) {
  if (!world.store() || world.store()->unsavedWrites() == 0) return;
  const char* text = "Progress could not be saved";
  // Small beside the game's own text, centred under the top row where the menus have their
  // titles and the drive its timer.
  float size = std::clamp(std::min(w, h) * 0.026f, 12.0f, 28.0f);
  ImFont* f = font ? font : ImGui::GetFont();
  ImVec2 t = f->CalcTextSizeA(size, FLT_MAX, 0, text);
  float pad = size * 0.45f, top = h * 0.125f;
  ImVec2 a((w - t.x) * 0.5f - pad, top), b((w + t.x) * 0.5f + pad, top + t.y + 2 * pad);
  dl.AddRectFilled(a, b, IM_COL32(150, 20, 20, 225), size * 0.3f);
  dl.AddRect(a, b, IM_COL32(255, 255, 255, 200), size * 0.3f, 0, std::max(1.0f, size * 0.06f));
  dl.AddText(f, size, ImVec2(a.x + pad, a.y + pad), IM_COL32(255, 255, 255, 255), text);
}

}  // namespace kb::desk
