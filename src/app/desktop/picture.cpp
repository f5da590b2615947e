/*
 * Draws a frame's scene and UI into offscreen framebuffers, or reads the window back, and turns
 * pixels into PNG files. writePng() and drawScene() both build their targets with offscreen(),
 * which leaves its framebuffer bound, so each notes the caller's binding first and puts it back.
 * Both screenshot paths end in writeRgba(). The GL context has to be current throughout.
 */
#include "app/desktop/picture.h"

#include <SDL.h>
#include <backends/imgui_impl_opengl3.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <vector>

#include "app/desktop/gl.h"
#include "engine/png_file.h"
#include "engine/world.h"

namespace kb::desk {

bool writeRgba(const std::string& path, int pw, int ph, const std::vector<unsigned char>& rgba);

namespace {
// Gives `fbo` (made if 0) a colour and a depth-stencil renderbuffer (made if 0) of `w` x `h`
// and leaves it bound; true when the driver can draw into it.
bool offscreen(GLuint& fbo, GLuint rb[2], int w, int h) {
  // Existing handles are kept and only get new storage, so a resize reuses them. rb[0] answers for
  // both renderbuffers, which are made and deleted as a pair.
  if (!fbo) glGenFramebuffers(1, &fbo);
  if (!rb[0]) glGenRenderbuffers(2, rb);
  glBindRenderbuffer(GL_RENDERBUFFER, rb[0]);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
  glBindRenderbuffer(GL_RENDERBUFFER, rb[1]);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb[0]);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, rb[1]);
  return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}
}  // namespace

bool Picture::writePng(const World& world, const std::string& path, int pw, int ph, float pointsW,
                       float pointsH, double realTime) {
  GLint maxSize = 0, dims[2] = {0, 0};
  glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxSize);
  glGetIntegerv(GL_MAX_VIEWPORT_DIMS, dims);
  // Both limits count: the renderbuffers must be allowed at this size and the viewport must be
  // able to cover it. Sizes of zero or less are refused here too.
  if (pw <= 0 || ph <= 0 || pw > maxSize || ph > maxSize || pw > dims[0] || ph > dims[1]) {
    std::cerr << "kerbside: a screenshot of " << pw << "x" << ph
              << " pixels is larger than this graphics driver can draw\n";
    return false;
  }
  GLint previous = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
  GLuint fbo = 0, rb[2] = {0, 0};
  bool ok = offscreen(fbo, rb, pw, ph);
  std::vector<unsigned char> rgba;
  if (ok) {
    // Shadows come first because drawScene() samples their map. drawShadows() restores the
    // framebuffer binding, so the scene still lands in `fbo`.
    renderer.drawShadows(world);
    renderer.drawScene(world, pw, ph);
    // The UI goes through ImGui's renderer on a draw list of its own, scaled to the target.
    ImDrawList dl(ImGui::GetDrawListSharedData());
    // A list made by hand has no clip rectangle or texture of its own, so the whole screen and the
    // font atlas are pushed before the painter adds anything.
    dl._ResetForNewFrame();
    dl.PushClipRect(ImVec2(0, 0), ImVec2(pointsW, pointsH));
    dl.PushTextureID(ImGui::GetIO().Fonts->TexID);
    painter.draw(dl, world, realTime);
    ImDrawList* lists[] = {&dl};
    ImDrawData dd;
    dd.Valid = true;
    dd.CmdLists = lists;
    dd.CmdListsCount = 1;
    dd.TotalVtxCount = dl.VtxBuffer.Size;
    dd.TotalIdxCount = dl.IdxBuffer.Size;
    dd.DisplayPos = ImVec2(0, 0);
    dd.DisplaySize = ImVec2(pointsW, pointsH);
    // The UI stays laid out in points and only its pixels multiply: 5120 pixels over 1280 points
    // gives a scale of 4.
    dd.FramebufferScale = ImVec2(pw / pointsW, ph / pointsH);
    ImGui_ImplOpenGL3_RenderDrawData(&dd);
    rgba.resize(static_cast<size_t>(pw) * ph * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, pw, ph, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  }
  // Reached on failure as well, so the caller's binding returns and nothing leaks; GL ignores
  // handles that are still 0.
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
  glDeleteFramebuffers(1, &fbo);
  glDeleteRenderbuffers(2, rb);
  if (!ok) {
    std::cerr << "kerbside: could not make an offscreen picture for the screenshot\n";
    return false;
  }
  return writeRgba(path, pw, ph, rgba);
}

bool writeRgba(const std::string& path, int pw, int ph, const std::vector<unsigned char>& rgba) {
  // OpenGL reads bottom row first; PNG wants the top row first. The alpha channel goes.
  std::vector<unsigned char> rgb(static_cast<size_t>(pw) * ph * 3);
  for (int y = 0; y < ph; ++y) {
    // With 1080 rows, output row 0 comes from row 1079. `rgba` must hold pw * ph * 4 bytes without
    // row padding.
    const unsigned char* src = &rgba[static_cast<size_t>(ph - 1 - y) * pw * 4];
    unsigned char* dst = &rgb[static_cast<size_t>(y) * pw * 3];
    for (int x = 0; x < pw; ++x) {
      dst[x * 3] = src[x * 4];
      dst[x * 3 + 1] = src[x * 4 + 1];
      dst[x * 3 + 2] = src[x * 4 + 2];
    }
  }
  std::string why;
  if (!writePngFile(path, pw, ph, 3, rgb.data(), pw * 3, &why)) {
    std::cerr << "kerbside: could not write the screenshot " << path << ": " << why << "\n";
    return false;
  }
  return true;
}

// Zeroed handles make a second call harmless and let the next scaled drawScene() build the picture
// afresh.
void Picture::releaseScene() {
  if (!sceneFbo_) return;
  glDeleteFramebuffers(1, &sceneFbo_);
  glDeleteRenderbuffers(2, sceneRb_);
  sceneFbo_ = 0;
  sceneRb_[0] = sceneRb_[1] = 0;
  sceneW_ = sceneH_ = 0;
}

void Picture::drawScene(const World& world, int pw, int ph, float scale) {
  int sw = static_cast<int>(std::lround(pw * std::clamp(scale, 0.5f, 1.0f)));
  int sh = static_cast<int>(std::lround(ph * std::clamp(scale, 0.5f, 1.0f)));
  // At scale 1 the sizes match and the scene is drawn directly, with no offscreen copy. Rounding
  // can do the same on a tiny target: a side of 1 at 0.5 rounds back to 1.
  if (sw >= pw || sh >= ph || sw <= 0 || sh <= 0 || !scaledWorks_) {
    renderer.drawScene(world, pw, ph);
    return;
  }
  GLint target = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &target);
  bool complete = true;
  if (!sceneFbo_ || sw != sceneW_ || sh != sceneH_) {
    complete = offscreen(sceneFbo_, sceneRb_, sw, sh);
    // Noted even when incomplete, so the next frame at this size only repeats the status check
    // instead of allocating again.
    sceneW_ = sw, sceneH_ = sh;
  } else {
    glBindFramebuffer(GL_FRAMEBUFFER, sceneFbo_);
    complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  }
  if (!complete) {
    // No smaller picture on this driver: the whole one, as without the setting.
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(target));
    renderer.drawScene(world, pw, ph);
    return;
  }
  renderer.drawScene(world, sw, sh);
  // Older errors are drained so that the check after the blit sees only the blit's own.
  while (glGetError() != GL_NO_ERROR) {
  }
  glBindFramebuffer(GL_READ_FRAMEBUFFER, sceneFbo_);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(target));
  glBlitFramebuffer(0, 0, sw, sh, 0, 0, pw, ph, GL_COLOR_BUFFER_BIT, GL_LINEAR);
  bool blitted = glGetError() == GL_NO_ERROR;
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(target));
  if (!blitted) {
    // A target that cannot take the stretch (a multisampled window): full size from now on.
    scaledWorks_ = false;
    // The same frame is drawn again in full, so none is lost. The world clock has not moved, so
    // the renderer's time step is 0 and wheels do not turn twice.
    renderer.drawScene(world, pw, ph);
  }
  // The renderer left the viewport at the smaller size; the UI drawn next needs the whole target.
  glViewport(0, 0, pw, ph);
}

// The back buffer's content is undefined after a swap, so this must run before it. The read
// binding is left on the window.
bool writeWindow(const std::string& path, int pw, int ph) {
  std::vector<unsigned char> rgba(static_cast<size_t>(pw) * ph * 4);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, pw, ph, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  return writeRgba(path, pw, ph, rgba);
}

// Window size is in points and drawable size in pixels: 1280x720 points with a 2560x1440 drawable
// at factor 2 gives a 5120x2880 picture, its UI still laid out for 1280x720. Factors outside 1 to
// 8 are clamped.
bool DesktopCapture::capture(World& world, const std::string& path, int superSize) {
  int factor = std::clamp(superSize, 1, 8);
  int w = 0, h = 0, pw = 0, ph = 0;
  SDL_GetWindowSize(window_, &w, &h);
  SDL_GL_GetDrawableSize(window_, &pw, &ph);
  if (!picture_.writePng(world, path, pw * factor, ph * factor, static_cast<float>(w),
                         static_cast<float>(h), *realTime_)) {
    ++failures;
    return false;
  }
  written.push_back(path);
  return true;
}

}  // namespace kb::desk
