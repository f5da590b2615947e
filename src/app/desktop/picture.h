#pragma once
// The whole picture of a frame: the 3D scene and the on-screen UI over it, on the window or
// into an offscreen framebuffer for a screenshot.
#include <imgui.h>

#include <string>
#include <vector>

#include "app/desktop/renderer.h"
#include "app/desktop/ui_draw.h"
#include "engine/backends.h"

struct SDL_Window;

namespace kb::desk {

class Picture {
 public:
  Picture() { painter.setRenderer(&renderer); }
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;
  gfx::Renderer renderer;
  UiPainter painter;

  // Renders scene and UI offscreen at `pixelsW` x `pixelsH` (the UI laid out for a screen of
  // `pointsW` x `pointsH`) and writes it as a PNG. False with a line on stderr on failure.
  bool writePng(const World& world, const std::string& path, int pixelsW, int pixelsH,
                float pointsW, float pointsH, double realTime);

  // The 3D scene into the framebuffer bound now, `pixelsW` x `pixelsH`: at `scale` (0.5 to 1,
  // the player's resolution setting) drawn into a smaller offscreen picture and stretched
  // over the whole, so a slow device draws fewer pixels; the UI is drawn after at full size.
  void drawScene(const World& world, int pixelsW, int pixelsH, float scale);
  // Frees that offscreen picture: while its GL context is still current.
  void releaseScene();

 private:
  unsigned sceneFbo_ = 0, sceneRb_[2] = {0, 0};
  int sceneW_ = 0, sceneH_ = 0;
  bool scaledWorks_ = true;
};

// The window's picture as it stands before the buffers swap, overlays and all, as a PNG.
bool writeWindow(const std::string& path, int pixelsW, int pixelsH);

// Screen capture of the desktop build: the current camera and UI at `superSize` times the
// window's pixels.
class DesktopCapture : public CaptureBackend {
 public:
  DesktopCapture(Picture& picture, SDL_Window* window, const double* realTime)
      : picture_(picture), window_(window), realTime_(realTime) {}
  bool capture(World& world, const std::string& path, int superSize) override;

 private:
  Picture& picture_;
  SDL_Window* window_;
  const double* realTime_;
};

}  // namespace kb::desk
