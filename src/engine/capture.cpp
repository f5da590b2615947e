// Headless screen capture: there is no picture, so the PNG holds the main camera's
// background colour at the requested size. The desktop front end overrides this.
#include <algorithm>
#include <iostream>
#include <vector>

#include "engine/backends.h"
#include "engine/png_file.h"
#include "engine/world.h"
#include "platform/world.h"

namespace kb {

bool CaptureBackend::capture(World& world, const std::string& path, int superSize) {
  int factor = std::clamp(superSize, 1, 8);
  int w = static_cast<int>(world.screenWidth) * factor;
  int h = static_cast<int>(world.screenHeight) * factor;
  Color bg{0.2f, 0.2f, 0.2f, 1};
  if (Camera* cam = mainCamera()) bg = cam->background;
  auto to8 = [](float v) { return static_cast<unsigned char>(std::clamp(v, 0.0f, 1.0f) * 255); };
  std::vector<unsigned char> pixels(static_cast<size_t>(w) * h * 3);
  for (size_t i = 0; i < pixels.size(); i += 3) {
    pixels[i] = to8(bg.r);
    pixels[i + 1] = to8(bg.g);
    pixels[i + 2] = to8(bg.b);
  }
  std::string why;
  if (!writePngFile(path, w, h, 3, pixels.data(), w * 3, &why)) {
    std::cerr << "kerbside: could not write the screenshot " << path << ": " << why << "\n";
    ++failures;
    return false;
  }
  written.push_back(path);
  return true;
}

}  // namespace kb
