/*
 * Builds the developer window from the world's current state on each call. Widgets read the world
 * directly, but a change to it goes into `later` as a closure, so no object is switched on or off
 * while the tree is still being walked. The closures hold the world by reference and their other
 * values by copy, so the world must outlive the queue. The shadow switch and the panel's own state
 * are written at once.
 */
#include "app/desktop/dev_panel.h"

#include <imgui.h>

#include <string>

#include "app/desktop/renderer.h"
#include "engine/backends.h"
#include "engine/house_ads.h"
#include "engine/world.h"

namespace kb::desk {

namespace {

// Draws one row for the object and recurses into its children while the node is open, so closed
// branches cost nothing.
void tree(World& world, GameObject& o, std::vector<std::function<void()>>& later) {
  if (o.destroyed()) return;
  // The address serves as the ImGui ID, which keeps the identical "##active" boxes and siblings
  // with equal labels apart. Every path after this push must reach the PopID.
  ImGui::PushID(&o);
  bool active = o.activeSelf();
  if (ImGui::Checkbox("##active", &active)) {
    // The closure keeps the id instead of the pointer: if the object is gone by the time it runs,
    // resolve gives null and the click does nothing.
    ObjectId id = o.id();
    later.push_back([&world, id, active] {
      if (GameObject* x = world.resolve(id)) x->SetActive(active);
    });
  }
  ImGui::SameLine();
  std::string label = o.name();
  if (!o.tag().empty()) label += "  [" + o.tag() + "]";
  for (auto& c : o.components()) label += std::string("  ") + c->kind();
  ImGuiTreeNodeFlags flags = o.children().empty() ? ImGuiTreeNodeFlags_Leaf : 0;
  if (!o.activeInHierarchy()) ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(150, 150, 150, 255));
  bool openNode = ImGui::TreeNodeEx(label.c_str(), flags);
  if (!o.activeInHierarchy()) ImGui::PopStyleColor();
  // ImGui reports a leaf as open too, so the TreePop belongs here for nodes without children as
  // well.
  if (openNode) {
    for (GameObject* c : o.children()) tree(world, *c, later);
    ImGui::TreePop();
  }
  ImGui::PopID();
}

}  // namespace

void devPanel(World& world, DevPanelState& st, gfx::Renderer& renderer, HouseAds* ads,
              std::vector<std::function<void()>>& later) {
  if (!st.open) return;
  ImGui::SetNextWindowPos(ImVec2(10, 10), ImGuiCond_FirstUseEver);
  ImGui::SetNextWindowSize(ImVec2(470, 600), ImGuiCond_FirstUseEver);
  // Begin returns false while the window is collapsed, yet ImGui still requires the matching End.
  // Passing `st.open` gives the window a close button that clears the flag.
  if (!ImGui::Begin("Developer (F1)", &st.open)) {
    ImGui::End();
    return;
  }
  ImGui::Text("scene \"%s\"  frame %lld  clock %.2f s", world.sceneName().c_str(),
              static_cast<long long>(world.frameCount()), world.clock());
  ImGui::Text("%.0f fps  %.2f ms  %d draw calls", st.fps, st.frameMs, renderer.drawCalls());

  float scale = world.timeScale();
  if (ImGui::SliderFloat("time scale", &scale, 0, 2))
    later.push_back([&world, scale] { world.setTimeScale(scale); });
  ImGui::SameLine();
  if (ImGui::SmallButton("1")) later.push_back([&world] { world.setTimeScale(1); });
  float volume = world.masterVolume();
  if (ImGui::SliderFloat("master volume", &volume, 0, 1))
    later.push_back([&world, volume] { world.setMasterVolume(volume); });
  ImGui::Checkbox("shadows", &renderer.shadows);

  if (ImGui::CollapsingHeader("Scene tree", ImGuiTreeNodeFlags_DefaultOpen)) {
    ImGui::BeginChild("tree", ImVec2(0, 220), true);
    for (GameObject* r : world.roots()) tree(world, *r, later);
    ImGui::EndChild();
  }
  if (ImGui::CollapsingHeader("Screenshots")) {
    bool present = world.firstBehaviour("ScreenshotCreator") != nullptr;
    if (!present) ImGui::TextDisabled("no ScreenshotCreator in this scene");
    ImGui::InputInt("camera id", &st.cameraId);
    // The copy fixes the camera id at the moment of the press; editing the field afterwards
    // doesn't alter a queued call.
    int id = st.cameraId;
    if (ImGui::Button("CaptureScreenshots"))
      later.push_back([&world, id] {
        world.callOperation("ScreenshotCreator.CaptureScreenshots", nullptr, true, id);
      });
    ImGui::SameLine();
    if (ImGui::Button("CreateNewCamera"))
      later.push_back([&world] {
        world.callOperation("ScreenshotCreator.CreateNewCamera", nullptr, false, 0);
      });
    ImGui::SameLine();
    if (ImGui::Button("DeleteCamera"))
      later.push_back([&world, id] {
        world.callOperation("ScreenshotCreator.DeleteCamera", nullptr, true, id);
      });
    if (world.capture())
      for (const std::string& p : world.capture()->written) ImGui::TextWrapped("%s", p.c_str());
  }
  if (ImGui::CollapsingHeader("Store")) {
    if (StoreBackend* s = world.store()) {
      for (const auto& e : s->all()) {
        if (e.isInt)
          ImGui::Text("%s = %d", e.key.c_str(), e.number);
        else
          ImGui::Text("%s = \"%s\"", e.key.c_str(), e.text.c_str());
      }
    } else {
      ImGui::TextDisabled("no store");
    }
  }
  if (ImGui::CollapsingHeader("Advertisements")) {
    if (ads) {
      ImGui::Text("initialised %s  game id \"%s\"  test %s", ads->isInitialized() ? "yes" : "no",
                  ads->gameId().c_str(), ads->testMode() ? "yes" : "no");
      ImGui::Text("ready %s  showing %s  shown %d%s", ads->isReady() ? "yes" : "no",
                  ads->showing() ? "yes" : "no", ads->shownCount(),
                  ads->enabled() ? "" : "  (turned off)");
    }
  }
  if (ImGui::CollapsingHeader("Engine log", ImGuiTreeNodeFlags_DefaultOpen)) {
    ImGui::BeginChild("log", ImVec2(0, 160), true);
    const auto& lines = world.logLines();
    // Only the last 500 lines are drawn: with 1200 lines the loop starts at 700. The test comes
    // first because an unsigned subtraction would wrap on a shorter log.
    size_t from = lines.size() > 500 ? lines.size() - 500 : 0;
    for (size_t i = from; i < lines.size(); ++i) ImGui::TextUnformatted(lines[i].c_str());
    // The view follows new lines only when it is already at the bottom, so scrolling up to read
    // isn't undone.
    if (ImGui::GetScrollY() >= ImGui::GetScrollMaxY()) ImGui::SetScrollHereY(1);
    ImGui::EndChild();
  }
  ImGui::End();
}

}  // namespace kb::desk
