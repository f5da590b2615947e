#include "app/desktop/desktop.h"

#include "app/autopilot.h"

#include <SDL.h>
#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <imgui.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <thread>

#include "app/desktop/ad_card.h"
#include "app/desktop/audio.h"
#include "app/desktop/dev_panel.h"
#include "app/desktop/device.h"
#include "app/desktop/gl.h"
#include "app/desktop/key_bindings.h"
#include "app/desktop/pacing.h"
#include "app/desktop/picture.h"
#include "app/desktop/save_notice.h"
#include "app/desktop/wheel_control.h"
#include "app/runtime.h"
#include "engine/drive_input.h"
#include "engine/focus.h"
#include "engine/house_ads.h"
#include "engine/scene_loader.h"
#include "engine/settings.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "platform/world.h"

namespace kb::desk {

namespace {

const char* const kGameFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
const char* const kPanelFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Milliseconds since the kernel started this process (10 ms steps of the process clock).
double msSinceProcessStart() {
  std::ifstream in("/proc/self/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t close = stat.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream rest(stat.substr(close + 2));
  std::string field;
  unsigned long long start = 0;
  for (int i = 3; i <= 22 && rest >> field; ++i)
    if (i == 22) start = std::stoull(field);
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  double nowMs = static_cast<double>(now.tv_sec) * 1000 + static_cast<double>(now.tv_nsec) / 1e6;
  return nowMs - static_cast<double>(start) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double cpuSeconds() {  // all threads of the process, user and system
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double peakMegabytes() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;
}

class Desktop {
 public:
  Desktop(World& world, const DesktopOptions& opt) : world_(world), opt_(opt) {}
  ~Desktop() { close(); }
  int run();
  // The loop in three parts, so that a host that owns the loop (the browser) can call one
  // frame at a time: start() opens the window and loads the scene (-1 when ready, else the
  // exit code), step() runs one frame and says whether to go on, finish() gives the exit code.
  int start();
  bool step();
  int finish();

 private:
  bool open(std::string* error);
  void close();
  void handle(const SDL_Event& e);
  void key(SDL_Keycode k);
  void keyUp(SDL_Keycode k);
  void pressKeyName(const std::string& name);
  // A press at (x, y) that the advertisement card takes while it shows; true when taken.
  bool cardTakes(float x, float y);
  bool focusKey(SDL_Keycode k);
  void padButton(Uint8 button);
  // A finger's place in window pixels (SDL gives it as a fraction of the window).
  void fingerAt(const SDL_TouchFingerEvent& f, float& x, float& y) const;
  void scriptedInput();
  DriveControls controls() const;
  // The pad's accelerometer while one is open, else the device's own, into the input model.
  void readAccelerometer();
  // Reads the player's settings from the store into the window's parts.
  void applySettings();
  void setFrameCap(int fps, bool asked);
  void startInCab();
  bool startCameraDone_ = true;
  int frameCap_ = -1;
  void drawFrame(bool last);
  void openGamepads();
  // The camera of the last picture, else (a scene just loaded, nothing drawn yet) the main
  // camera: the on-screen wheel and the listener follow it without searching the scene.
  Camera* viewCamera() {
    Camera* cam = picture_.renderer.camera(world_);
    return cam ? cam : mainCamera();
  }

  World& world_;
  DesktopOptions opt_;
  bool scripted() const { return opt_.seconds >= 0; }

  SDL_Window* window_ = nullptr;
  SDL_GLContext gl_ = nullptr;
  bool imgui_ = false;
  Picture picture_;
  ImFont* gameFont_ = nullptr;
  OpenAlAudio* audio_ = nullptr;     // owned by the world
  DesktopDevice* device_ = nullptr;  // owned by the world
  HouseAds* ads_ = nullptr;          // owned by the world
  SDL_GameController* pad_ = nullptr;
  bool padAccel_ = false;        // pad_ has an accelerometer, switched on
  SDL_Sensor* accel_ = nullptr;  // the device's own
  bool feedsAccel_ = false;      // the input model's reading is ours (the page has its own)
  bool padsReady_ = false;
  AdCard card_;
  DriveMapper drive_;
  SteeringWheelControl wheel_;
  KeyBindings bindings_;  // the binding screen's keys and the steering settings
  bool settingsDirty_ = true;
  float resolution_ = 1;  // of the 3D picture, the player's setting
  bool softwareGl_ = false;
  std::string settingsScene_;  // the scene the settings were last read in
  DevPanelState panel_;

  std::vector<std::function<void()>> later_;
  bool running_ = true;
  std::vector<std::pair<float, float>> releaseClicks_;
  std::vector<SDL_Keycode> releaseKeys_;
  size_t nextClick_ = 0, nextKey_ = 0, nextPad_ = 0;
  SDL_Joystick* virtualPad_ = nullptr;  // plugged in by a scripted run's --pad
  int virtualIndex_ = -1;
  std::vector<int> releasePad_;
  bool adShown_ = false;
  std::map<SDL_Keycode, ObjectId> heldKeys_;  // keys down on a button, until released
  bool shotFailed_ = false;
  double realTime_ = 0;

  std::unique_ptr<Autopilot> pilot_;
  std::unique_ptr<AutoplayReport> report_;
  double autoplayEndsAt_ = -1;  // real clock: the window closes 2 s after the level's end
  FramePacer pacer_{FramePacer::kDefaultFps, false, 0};
  MeshlessScene meshless_;
  ui::Focus focus_;  // menus from the keyboard and a pad
  static constexpr double kFixedDt = 1.0 / 60.0;
  static constexpr double kAutoplaySeconds = 900;  // as headless: a level not ended by then
  long scriptFrames_ = -1;
  Uint64 freq_ = 0, last_ = 0, benchStart_ = 0;
  double benchCpu_ = 0;
  long frames_ = 0, benchFrames_ = 0;
  double slowest_ = 0, fpsWindow_ = 0;
  int fpsFrames_ = 0;
  double firstFrameMs_ = -1;
};

// A display to open a window on: X11 or Wayland, or a video driver the user names. SDL would
// otherwise go on to a driver that draws nowhere visible, or onto the console's screen.
bool displayNamed() {
#ifdef __EMSCRIPTEN__
  return true;  // the page's canvas
#endif
  for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"})
    if (const char* e = std::getenv(v); e && *e) return true;
  return false;
}

bool Desktop::open(std::string* error) {
  if (!displayNamed()) {
    *error = "no display";
    return false;
  }
  // Only the display named: one that cannot be opened (no server there) is no display, not a
  // reason to fall back to a driver that draws nowhere.
  const char* named = std::getenv("SDL_VIDEODRIVER");
  if (!named || !*named) {
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const char* x11 = std::getenv("DISPLAY");
    std::string drivers = wayland && *wayland ? "wayland" : "";
    if (x11 && *x11) drivers += drivers.empty() ? "x11" : ",x11";
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, drivers.c_str(), SDL_HINT_OVERRIDE);
  }
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    *error = named && *named ? std::string("no display (") + SDL_GetError() + ")" : "no display";
    return false;
  }
#ifdef __EMSCRIPTEN__
  const bool gles = true;  // WebGL 2
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
#else
  const bool gles = false;
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
#endif
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (opt_.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  window_ = SDL_CreateWindow("Kerbside", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, opt_.width,
                             opt_.height, flags);
  if (!window_) {
    *error = std::string("could not open a window: ") + SDL_GetError();
    return false;
  }
  gl_ = SDL_GL_CreateContext(window_);
  if (!gl_) {
    *error = std::string(gles ? "no WebGL 2 context: " : "no OpenGL 3.3 core context: ") +
             SDL_GetError();
    return false;
  }
  SDL_GL_MakeCurrent(window_, gl_);
  // Scripted runs go as fast as they can unless a cap is asked for; players and benchmarks
  // get vsync, or sleep to the cap where vsync does not hold frames back.
  setFrameCap(opt_.fps >= 0 ? opt_.fps : (scripted() ? 0 : FramePacer::kDefaultFps), opt_.fps > 0);

  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  imgui_ = true;
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  int w = 0, h = 0, pw = 0, ph = 0;
  SDL_GetWindowSize(window_, &w, &h);
  SDL_GL_GetDrawableSize(window_, &pw, &ph);
  float density = w > 0 ? std::max(1.0f, static_cast<float>(pw) / static_cast<float>(w)) : 1;
  namespace fs = std::filesystem;
  ImFont* panelFont = fs::exists(kPanelFont)
                          ? io.Fonts->AddFontFromFileTTF(kPanelFont, 16 * density)
                          : io.Fonts->AddFontDefault();
  if (panelFont && density > 1) io.FontGlobalScale = 1 / density;
  gameFont_ =
      fs::exists(kGameFont) ? io.Fonts->AddFontFromFileTTF(kGameFont, 48 * density) : panelFont;
  io.FontDefault = panelFont;
  ImGui::StyleColorsDark();
  ImGui::GetStyle().WindowRounding = 6;
  ImGui_ImplSDL2_InitForOpenGL(window_, gl_);
  ImGui_ImplOpenGL3_Init(gles ? "#version 300 es" : "#version 330 core");
  ImGui_ImplOpenGL3_CreateDeviceObjects();
  // One empty UI frame: draw lists made outside a frame (screenshots) need the font atlas's
  // shared data, which the first frame fills in.
  ImGui_ImplOpenGL3_NewFrame();
  ImGui_ImplSDL2_NewFrame();
  ImGui::NewFrame();
  ImGui::EndFrame();

  if (!picture_.renderer.init(gles, error)) return false;
  std::string renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
#ifdef __EMSCRIPTEN__
  // WebGL names itself, not the graphics it runs on; the debug extension says which.
  renderer += std::string(" ") + emscripten_run_script_string(
                                     "(function(){var g=Module.canvas.getContext('webgl2');"
                                     "var e=g&&g.getExtension('WEBGL_debug_renderer_info');"
                                     "return e?String(g.getParameter(e.UNMASKED_RENDERER_WEBGL)):''"
                                     "})()");
#endif
  bool software = renderer.find("llvmpipe") != std::string::npos ||
                  renderer.find("softpipe") != std::string::npos ||
                  renderer.find("swrast") != std::string::npos ||
                  renderer.find("SwiftShader") != std::string::npos;
  // Shadows stay cheap on graphics hardware. A software rasteriser spends about a third of
  // its frame on the shadow lookups, so there they are off unless asked for, and then the
  // map is redrawn every third frame only.
  softwareGl_ = software;
  picture_.renderer.shadows = opt_.shadows > 0 || (opt_.shadows < 0 && !software);
  picture_.renderer.shadowEvery = software ? 3 : 1;

  picture_.painter.setFont(gameFont_);
  picture_.painter.setContentDir(world_.contentDir);

  if (auto a = OpenAlAudio::open(world_.contentDir + "/sounds", nullptr)) {
    audio_ = a.get();
    world_.setAudio(std::move(a));
  }
  auto device = std::make_unique<DesktopDevice>(!scripted() && !opt_.bench);
  device_ = device.get();
  world_.setDevice(std::move(device));
  world_.setCapture(std::make_unique<DesktopCapture>(picture_, window_, &realTime_));
  // --show-ad looks at the card itself: no wait for the session's first minute.
  auto ads =
      std::make_unique<HouseAds>(opt_.ads, opt_.showAdAt >= 0 ? HouseAds::kNoCap : HouseAds::Cap{});
  ads_ = ads.get();
  world_.setAds(std::move(ads));
  return true;
}

void Desktop::close() {
  if (virtualPad_) SDL_JoystickClose(virtualPad_);
  if (virtualIndex_ >= 0) SDL_JoystickDetachVirtual(virtualIndex_);
  virtualPad_ = nullptr;
  virtualIndex_ = -1;
  if (pad_) SDL_GameControllerClose(pad_);
  pad_ = nullptr;
  padAccel_ = false;
  if (accel_) SDL_SensorClose(accel_);
  accel_ = nullptr;
  if (feedsAccel_) world_.input().clearAccelerometer();
  feedsAccel_ = false;
  if (device_) device_->setGamepad(nullptr);
  world_.unloadScene();
  world_.setAudio(nullptr);  // while the sources' objects are still known
  world_.setCapture(std::make_unique<CaptureBackend>());
  audio_ = nullptr;
  if (gl_) {
    picture_.painter.releaseTextures();
    picture_.releaseScene();
    picture_.renderer.shutdown();
  }
  if (imgui_) {
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext();
    imgui_ = false;
  }
  if (gl_) SDL_GL_DeleteContext(gl_);
  gl_ = nullptr;
  if (window_) SDL_DestroyWindow(window_);
  window_ = nullptr;
  SDL_Quit();
}

void Desktop::openGamepads() {
  // After the first frame: scanning for controllers costs start-up time.
  if (padsReady_) return;
  padsReady_ = true;
  SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
  if (SDL_InitSubSystem(SDL_INIT_SENSOR) != 0) return;
  for (int i = 0; i < SDL_NumSensors() && !accel_; ++i)
    if (SDL_SensorGetDeviceType(i) == SDL_SENSOR_ACCEL) accel_ = SDL_SensorOpen(i);
}

void Desktop::readAccelerometer() {
  float g[3] = {0, 0, 0};
  int screen = 0;  // a pad is held level in front of the player, as its axes are meant
  bool read =
      pad_ && padAccel_ && SDL_GameControllerGetSensorData(pad_, SDL_SENSOR_ACCEL, g, 3) == 0;
  if (!read && accel_ && SDL_SensorGetData(accel_, g, 3) == 0) {
    read = true;
    int display = window_ ? SDL_GetWindowDisplayIndex(window_) : 0;
    switch (SDL_GetDisplayOrientation(display < 0 ? 0 : display)) {
      case SDL_ORIENTATION_LANDSCAPE:  // the device's right side up
        screen = 90;
        break;
      case SDL_ORIENTATION_PORTRAIT_FLIPPED:
        screen = 180;
        break;
      case SDL_ORIENTATION_LANDSCAPE_FLIPPED:
        screen = 270;
        break;
      default:
        break;
    }
  }
  if (read) {
    world_.input().setAccelerometer({g[0], g[1], g[2]}, screen);
    feedsAccel_ = true;
  } else if (feedsAccel_) {
    world_.input().clearAccelerometer();
    feedsAccel_ = false;
  }
}

void Desktop::pressKeyName(const std::string& name) {
  if (Button* b = ui::buttonForKey(world_, name)) world_.press(*b);
}

bool Desktop::cardTakes(float x, float y) {
  if (!ads_ || !ads_->showing()) return false;  // the card takes every press while it shows
  int w = 0, h = 0;
  SDL_GetWindowSize(window_, &w, &h);
  if (const char* url = card_.press(*ads_, x, y, static_cast<float>(w), static_cast<float>(h)))
    world_.device()->openURL(url);
  return true;
}

void Desktop::fingerAt(const SDL_TouchFingerEvent& f, float& x, float& y) const {
  int w = 0, h = 0;
  SDL_GetWindowSize(window_, &w, &h);
  x = f.x * static_cast<float>(w);
  y = f.y * static_cast<float>(h);
}

// In a menu, arrows not bound to a button move the focus and Enter presses the focused button.
bool Desktop::focusKey(SDL_Keycode k) {
  if (!ui::Focus::navigating(world_)) return false;
  int dx = k == SDLK_LEFT ? -1 : k == SDLK_RIGHT ? 1 : 0;
  int dy = k == SDLK_UP ? -1 : k == SDLK_DOWN ? 1 : 0;
  if (dx || dy) {
    if (ui::buttonForKey(world_, SDL_GetKeyName(k))) return false;
    focus_.move(world_, dx, dy);
    return true;
  }
  if ((k == SDLK_RETURN || k == SDLK_KP_ENTER) && focus_.visible()) return focus_.press(world_);
  return false;
}

// The pad in a menu: the d-pad moves the focus, A presses (the Return button when nothing is
// focused), B goes back as Esc does.
void Desktop::padButton(Uint8 button) {
  if (ads_ && ads_->showing()) {
    if (button == SDL_CONTROLLER_BUTTON_START || button == SDL_CONTROLLER_BUTTON_BACK ||
        button == SDL_CONTROLLER_BUTTON_B)
      ads_->close();
    return;
  }
  // Start and Back are the pad's way back out, as Esc is the keyboard's, in play too.
  if (button == SDL_CONTROLLER_BUTTON_START || button == SDL_CONTROLLER_BUTTON_BACK) {
    pressKeyName("Escape");
    return;
  }
  if (!ui::Focus::navigating(world_)) return;  // A brakes and the d-pad steers
  switch (button) {
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
      focus_.move(world_, -1, 0);
      break;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
      focus_.move(world_, 1, 0);
      break;
    case SDL_CONTROLLER_BUTTON_DPAD_UP:
      focus_.move(world_, 0, -1);
      break;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
      focus_.move(world_, 0, 1);
      break;
    case SDL_CONTROLLER_BUTTON_A:
      if (!focus_.press(world_)) pressKeyName("Return");
      break;
    case SDL_CONTROLLER_BUTTON_B:
      pressKeyName("Escape");
      break;
    default:
      break;
  }
}

void Desktop::key(SDL_Keycode k) {
  if (k == SDLK_F1) {
    panel_.open = !panel_.open;
    return;
  }
  if (k == SDLK_F11) {
    bool full = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP;
    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    return;
  }
  if (ads_ && ads_->showing()) {
    if (k == SDLK_ESCAPE) ads_->close();  // only once it may close
    return;
  }
  if (ImGui::GetIO().WantCaptureKeyboard) return;
  // The binding screen waits for this key: it becomes the action's, and presses nothing.
  if (bindings_.capture(world_.store(), k)) {
    settings::refreshCaptions(world_);
    return;
  }
  if (focusKey(k)) return;
  // A held key is a held finger: the button's onDown now, its onClick and onUp on release.
  if (Button* b = ui::buttonForKey(world_, bindings_.buttonKeyName(k))) {
    heldKeys_[k] = b->gameObject().id();
    world_.pressDown(*b);
  }
}

void Desktop::keyUp(SDL_Keycode k) {
  auto it = heldKeys_.find(k);
  if (it == heldKeys_.end()) return;
  GameObject* o = world_.resolve(it->second);
  heldKeys_.erase(it);
  Button* b = o ? o->get<Button>() : nullptr;
  if (!b || !ui::usable(*b)) return;
  world_.runBindings(b->onClick, o);
  world_.runBindings(b->onUp, o);
}

void Desktop::handle(const SDL_Event& e) {
  ImGuiIO& io = ImGui::GetIO();
  // A release may have pressed a settings button: read the settings again before driving.
  if (e.type == SDL_MOUSEBUTTONUP || e.type == SDL_FINGERUP || e.type == SDL_KEYUP ||
      e.type == SDL_CONTROLLERBUTTONUP)
    settingsDirty_ = true;
  switch (e.type) {
    case SDL_QUIT:
      running_ = false;
      break;
    case SDL_KEYDOWN:
      if (!e.key.repeat) key(e.key.keysym.sym);
      break;
    case SDL_KEYUP:
      keyUp(e.key.keysym.sym);
      break;
    // Touches arrive as mouse events too (SDL's default): those are left to the finger events,
    // where each finger is its own pointer. The mouse is pointer 0.
    case SDL_MOUSEBUTTONDOWN:
      if (e.button.which == SDL_TOUCH_MOUSEID) break;
      if (e.button.button == SDL_BUTTON_LEFT && !io.WantCaptureMouse) {
        float x = static_cast<float>(e.button.x), y = static_cast<float>(e.button.y);
        focus_.hide();
        if (!cardTakes(x, y)) world_.input().pointerDown(0, x, y);
      }
      break;
    case SDL_MOUSEBUTTONUP:
      if (e.button.which == SDL_TOUCH_MOUSEID) break;
      if (e.button.button == SDL_BUTTON_LEFT && world_.input().pointerHeld(0)) {
        world_.input().pointerMove(0, static_cast<float>(e.button.x),
                                   static_cast<float>(e.button.y));
        world_.input().pointerUp(0);
      }
      break;
    case SDL_MOUSEMOTION:
      if (e.motion.which == SDL_TOUCH_MOUSEID) break;
      world_.input().pointerMove(0, static_cast<float>(e.motion.x), static_cast<float>(e.motion.y));
      break;
    case SDL_FINGERDOWN: {
      float x, y;
      fingerAt(e.tfinger, x, y);
      focus_.hide();
      if (!io.WantCaptureMouse && !cardTakes(x, y))
        world_.input().fingerDown(e.tfinger.fingerId, x, y);
      break;
    }
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      float x, y;
      fingerAt(e.tfinger, x, y);
      world_.input().fingerMove(e.tfinger.fingerId, x, y);
      if (e.type == SDL_FINGERUP) world_.input().fingerUp(e.tfinger.fingerId);
      break;
    }
    case SDL_CONTROLLERDEVICEADDED:
      if (!pad_) {
        pad_ = SDL_GameControllerOpen(e.cdevice.which);
        if (device_) device_->setGamepad(pad_);
        padAccel_ = pad_ && SDL_GameControllerHasSensor(pad_, SDL_SENSOR_ACCEL) &&
                    SDL_GameControllerSetSensorEnabled(pad_, SDL_SENSOR_ACCEL, SDL_TRUE) == 0;
      }
      break;
    case SDL_CONTROLLERDEVICEREMOVED:
      if (pad_ && SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad_)) == e.cdevice.which) {
        SDL_GameControllerClose(pad_);
        pad_ = nullptr;
        padAccel_ = false;
        if (device_) device_->setGamepad(nullptr);
      }
      break;
    case SDL_CONTROLLERBUTTONDOWN:
      if (bindings_.capturePad(world_.store(),
                               static_cast<SDL_GameControllerButton>(e.cbutton.button))) {
        settings::refreshCaptions(world_);
        break;
      }
      padButton(e.cbutton.button);
      break;
    default:
      break;
  }
}

void Desktop::setFrameCap(int fps, bool asked) {
  SDL_DisplayMode mode{};
  int hz = SDL_GetCurrentDisplayMode(0, &mode) == 0 ? mode.refresh_rate : 0;
  pacer_ = FramePacer(fps, asked, hz);
  bool granted = SDL_GL_SetSwapInterval(pacer_.wantsVsync() ? 1 : 0) == 0;
  pacer_.setVsync(pacer_.wantsVsync() && granted);
  frameCap_ = fps;
}

void Desktop::startInCab() {
  Button* b = ui::buttonForKey(world_, "C");
  if (!b || !ui::usable(*b)) return;
  startCameraDone_ = true;
  world_.press(*b);
}

void Desktop::applySettings() {
  settingsDirty_ = false;
  settingsScene_ = world_.sceneName();
  StoreBackend* store = world_.store();
  bindings_.reload(store);
  // The command line's --shadows / --no-shadows wins over the stored choice.
  if (audio_) {
    auto share = [store](const char* key) { return settings::number(store, key) / 100.0f; };
    audio_->setMix(
        {share("settings.effects"), share("settings.ambience"), share("settings.engine")});
  }
  ui::hudScale() = settings::get(store, "settings.hud") == "large" ? 1.25f : 1.0f;
  picture_.painter.setColourBlind(settings::on(store, "settings.colourblind"));
  resolution_ = static_cast<float>(settings::number(store, "settings.resolution")) / 100;
  // The camera a level starts in: once per scene, when its camera button first can be
  // pressed, the cab is chosen with it as the player would.
  if (settings::get(store, "settings.camera") == "chase") startCameraDone_ = true;
  // The stored frame cap, unless the command line gave one or a script runs the frames.
  if (opt_.fps < 0 && !scripted()) {
    int fps = settings::number(store, "settings.fps");
    if (fps != frameCap_) setFrameCap(fps, fps > 0 && fps != FramePacer::kDefaultFps);
  }
  if (opt_.shadows < 0)
    picture_.renderer.shadows = !softwareGl_ && settings::on(store, "settings.shadows");
}

DriveControls Desktop::controls() const {
  DriveControls c;
  if (ImGui::GetIO().WantCaptureKeyboard || (ads_ && ads_->showing())) return c;
  const Uint8* k = SDL_GetKeyboardState(nullptr);
  bindings_.read(c, k, pad_);
  if (pad_) {
    auto axis = [this](SDL_GameControllerAxis a) {
      return static_cast<float>(SDL_GameControllerGetAxis(pad_, a)) / 32767.0f;
    };
    auto button = [this](SDL_GameControllerButton b) {
      return SDL_GameControllerGetButton(pad_, b) != 0;
    };
    c.stickX = axis(SDL_CONTROLLER_AXIS_LEFTX);
    c.forwardTrigger = axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
    c.reverseTrigger = axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT);
    // The d-pad steers and drives as the arrows do, whatever the bound buttons are.
    c.up = c.up || button(SDL_CONTROLLER_BUTTON_DPAD_UP);
    c.down = c.down || button(SDL_CONTROLLER_BUTTON_DPAD_DOWN);
    c.left = c.left || button(SDL_CONTROLLER_BUTTON_DPAD_LEFT);
    c.right = c.right || button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
  }
  return c;
}

// Scripted presses go in as the events a mouse and a keyboard would send, so they take the
// same way through the window's input handling.
void Desktop::scriptedInput() {
  auto push = [this](Uint32 type, float x, float y) {
    SDL_Event e{};
    e.type = type;
    e.button.windowID = SDL_GetWindowID(window_);
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = static_cast<Sint32>(std::lround(x));
    e.button.y = static_cast<Sint32>(std::lround(y));
    SDL_PushEvent(&e);
  };
  auto pushKey = [this](Uint32 type, SDL_Keycode k) {
    SDL_Event e{};
    e.type = type;
    e.key.windowID = SDL_GetWindowID(window_);
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = k;
    e.key.keysym.scancode = SDL_GetScancodeFromKey(k);
    SDL_PushEvent(&e);
  };
  for (auto& [x, y] : releaseClicks_) push(SDL_MOUSEBUTTONUP, x, y);  // a click: up a frame later
  releaseClicks_.clear();
  for (SDL_Keycode k : releaseKeys_) pushKey(SDL_KEYUP, k);
  releaseKeys_.clear();
  double now = world_.realClock() + 1e-9;
  // In order: a click on a button waits until that button is there and usable.
  while (nextClick_ < opt_.clicks.size() && opt_.clicks[nextClick_].at <= now) {
    const auto& c = opt_.clicks[nextClick_];
    float x = c.x, y = c.y;
    if (!c.path.empty()) {
      GameObject* o = world_.findPath(c.path);
      Button* b = o ? o->get<Button>() : nullptr;
      if (!b || !ui::usable(*b)) break;
      ui::Box box = ui::boxOf(world_, o);
      x = box.x + box.w * 0.5f;
      y = box.y + box.h * 0.5f;
    }
    ++nextClick_;
    push(SDL_MOUSEBUTTONDOWN, x, y);
    releaseClicks_.push_back({x, y});
  }
  // The pad's presses go through SDL's virtual joystick: the same controller events a real
  // pad makes. It is plugged in once controllers are on (after the first frame).
  for (int b : releasePad_) SDL_JoystickSetVirtualButton(virtualPad_, b, 0);
  releasePad_.clear();
  if (padsReady_ && !opt_.pad.empty() && !virtualPad_) {
    virtualIndex_ = SDL_JoystickAttachVirtual(
        SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX, SDL_CONTROLLER_BUTTON_MAX, 0);
    virtualPad_ = virtualIndex_ >= 0 ? SDL_JoystickOpen(virtualIndex_) : nullptr;
    if (!virtualPad_) {
      std::cerr << "kerbside: --pad: no virtual gamepad (" << SDL_GetError() << ")\n";
      nextPad_ = opt_.pad.size();
    }
  }
  while (virtualPad_ && pad_ && nextPad_ < opt_.pad.size() && opt_.pad[nextPad_].at <= now) {
    int b = SDL_GameControllerGetButtonFromString(opt_.pad[nextPad_++].name.c_str());
    SDL_JoystickSetVirtualButton(virtualPad_, b, 1);
    releasePad_.push_back(b);
  }
  while (nextKey_ < opt_.keys.size() && opt_.keys[nextKey_].at <= now) {
    SDL_Keycode k = SDL_GetKeyFromName(opt_.keys[nextKey_++].name.c_str());
    if (k == SDLK_UNKNOWN) continue;
    pushKey(SDL_KEYDOWN, k);
    releaseKeys_.push_back(k);
  }
  if (opt_.showAdAt >= 0 && ads_ && !adShown_) {
    if (!ads_->isInitialized()) ads_->initialize("scripted", true);
    // The advertisement is prepared a few seconds after initialising: it shows once ready.
    if (opt_.showAdAt <= now && ads_->isReady()) {
      ads_->show();
      adShown_ = true;
    }
  }
}

void Desktop::drawFrame(bool last) {
  int w = 0, h = 0, pw = 0, ph = 0;
  SDL_GetWindowSize(window_, &w, &h);
  SDL_GL_GetDrawableSize(window_, &pw, &ph);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  picture_.drawScene(world_, pw, ph, resolution_);

  ImGui_ImplOpenGL3_NewFrame();
  ImGui_ImplSDL2_NewFrame();
  ImGui::NewFrame();
  picture_.painter.setFocus(focus_.visible() ? focus_.current(world_) : nullptr);
  picture_.painter.draw(*ImGui::GetBackgroundDrawList(), world_, realTime_);
  devPanel(world_, panel_, picture_.renderer, ads_, later_);
  if (ads_)
    card_.draw(*ImGui::GetForegroundDrawList(), *ads_, gameFont_, static_cast<float>(w),
               static_cast<float>(h), realTime_);
  drawSaveNotice(*ImGui::GetForegroundDrawList(), world_, gameFont_, static_cast<float>(w),
                 static_cast<float>(h));
  ImGui::Render();
  ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
  // The scripted run's screenshot: what the window shows, advertisement and panel included.
  if (last && !opt_.screenshot.empty() && opt_.superSize <= 1 &&
      !writeWindow(opt_.screenshot, pw, ph))
    shotFailed_ = true;
  SDL_GL_SwapWindow(window_);
  if (picture_.renderer.shadowDue()) picture_.renderer.drawShadows(world_);
}

int Desktop::run() {
  if (int code = start(); code >= 0) return code;
  const double start = static_cast<double>(SDL_GetPerformanceCounter());
  const double freq = static_cast<double>(SDL_GetPerformanceFrequency());
  while (step()) {
    double now = (static_cast<double>(SDL_GetPerformanceCounter()) - start) / freq;
    pacer_.setUiOnly(meshless_.now(world_));
    if (double s = pacer_.sleepAfterFrame(now); s > 0)
      std::this_thread::sleep_for(std::chrono::duration<double>(s));
  }
  return finish();
}

int Desktop::start() {
  for (const auto& p : opt_.pad)
    if (SDL_GameControllerGetButtonFromString(p.name.c_str()) == SDL_CONTROLLER_BUTTON_INVALID) {
      std::cerr << "kerbside: --pad: no gamepad button \"" << p.name << "\"\n";
      return 2;
    }
  std::string error;
  if (!open(&error)) {
    if (error.rfind("no display", 0) == 0)
      std::cerr << "kerbside: " << error
                << " to open a window on; use --headless --scene NAME to run without one\n";
    else
      std::cerr << "kerbside: " << error << "\n";
    return 1;
  }
  int w = 0, h = 0;
  SDL_GetWindowSize(window_, &w, &h);
  world_.screenWidth = static_cast<float>(w);
  world_.screenHeight = static_cast<float>(h);
  try {
    world_.loadSceneNow(sceneArgument(world_, opt_.scene));
  } catch (const SceneError& e) {
    std::cerr << "kerbside: " << e.what() << "\n";
    return 2;
  }

  if (opt_.autoplay) {
    pilot_ = std::make_unique<Autopilot>(world_);
    report_ = std::make_unique<AutoplayReport>(world_, *pilot_, opt_.level, std::cout);
  }
  scriptFrames_ = scripted() ? std::lround(opt_.seconds / kFixedDt) : -1;
  freq_ = SDL_GetPerformanceFrequency();
  last_ = SDL_GetPerformanceCounter();
  return -1;
}

bool Desktop::step() {
  if (!running_) return false;
  if (scripted()) scriptedInput();
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    ImGui_ImplSDL2_ProcessEvent(&e);
    handle(e);
  }
  for (auto& f : later_) f();
  later_.clear();

  Uint64 now = SDL_GetPerformanceCounter();
  double elapsed = static_cast<double>(now - last_) / static_cast<double>(freq_);
  last_ = now;
  double dt = scripted() ? kFixedDt : std::clamp(elapsed, 0.0, 0.1);
  realTime_ = world_.realClock() + dt;

  int w = 0, h = 0;
  SDL_GetWindowSize(window_, &w, &h);
  world_.screenWidth = static_cast<float>(w);
  world_.screenHeight = static_cast<float>(h);
  if (settingsScene_ != world_.sceneName()) startCameraDone_ = false;
  if (settingsDirty_ || settingsScene_ != world_.sceneName()) applySettings();
  if (!startCameraDone_ && frames_ % 10 == 0) startInCab();
  if (!pilot_) readAccelerometer();  // the autopilot steers alone
  drive_.drive(world_, combine(controls()), static_cast<float>(dt));
  // The on-screen wheel after the keys and pedals, before the physics steps: a drag wins,
  // also while another finger holds a pedal.
  wheel_.update(world_, static_cast<float>(dt), viewCamera());
  if (pilot_) pilot_->update();
  world_.frame(dt);
  if (report_) {
    report_->afterFrame();
    // The level has ended: its panel stays up for 2 s of real time, then the window closes.
    if (report_->code() >= 0 && autoplayEndsAt_ < 0) autoplayEndsAt_ = world_.realClock() + 2;
    if (autoplayEndsAt_ >= 0 && world_.realClock() >= autoplayEndsAt_ - 1e-9) running_ = false;
    if (!scripted() && autoplayEndsAt_ < 0 && world_.realClock() >= kAutoplaySeconds) {
      report_->outOfTime(kAutoplaySeconds);
      running_ = false;
    }
  }
  if (audio_) audio_->update(world_, viewCamera());
  drawFrame(scripted() && frames_ + 1 >= scriptFrames_);
  ++frames_;

  if (firstFrameMs_ < 0) {
    glFinish();
    firstFrameMs_ = msSinceProcessStart();
    openGamepads();
    benchStart_ = SDL_GetPerformanceCounter();
    benchCpu_ = cpuSeconds();
    last_ = benchStart_;
  } else if (opt_.bench) {
    ++benchFrames_;
    slowest_ = std::max(slowest_, elapsed);
  }
  fpsWindow_ += elapsed;
  if (++fpsFrames_ == 30) {
    panel_.fps = static_cast<float>(fpsFrames_ / std::max(fpsWindow_, 1e-6));
    panel_.frameMs = fpsWindow_ / fpsFrames_ * 1000;
    fpsWindow_ = 0;
    fpsFrames_ = 0;
  }
  if (scripted() && frames_ >= scriptFrames_) running_ = false;
  if (opt_.bench &&
      static_cast<double>(SDL_GetPerformanceCounter() - benchStart_) / static_cast<double>(freq_) >=
          opt_.benchSeconds)
    running_ = false;
  return running_;
}

int Desktop::finish() {
  int code = 0;
  if (scripted()) {
    for (size_t i = nextClick_; i < opt_.clicks.size(); ++i)
      std::cerr << "kerbside: --click " << opt_.clicks[i].path << ": never there to press\n";
    if (nextClick_ < opt_.clicks.size()) code = 1;
    std::cout << "kerbside: scripted run ended in scene \"" << world_.sceneName() << "\" after "
              << frames_ << " frames\n";
  }
  // With a size factor, the game's own capture: camera and UI, without overlays.
  if (!opt_.screenshot.empty() && opt_.superSize > 1 &&
      !world_.capture()->capture(world_, opt_.screenshot, opt_.superSize))
    code = 1;
  if (shotFailed_ || (scripted() && world_.capture()->failures > 0)) code = 1;
  if (scripted() && world_.store() && world_.store()->unsavedWrites() > 0) code = 1;
  // The autopilot's codes, as headless: 0 completed, 1 failed, not drivable or out of time.
  if (report_)
    code = std::max(code, report_->code() >= 0
                              ? report_->code()
                              : report_->outOfTime(scripted() ? opt_.seconds : world_.realClock()));
  if (opt_.bench) {
    double secs =
        static_cast<double>(SDL_GetPerformanceCounter() - benchStart_) / static_cast<double>(freq_);
    int pw = 0, ph = 0;
    SDL_GL_GetDrawableSize(window_, &pw, &ph);
    std::printf("desktop bench: scene \"%s\", %dx%d pixels, %s\n", world_.sceneName().c_str(), pw,
                ph, reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    std::printf("first frame: %.0f ms after process start\n", firstFrameMs_);
    std::printf("frames per second: %.1f (%ld frames in %.2f s, slowest %.1f ms)\n",
                benchFrames_ / std::max(secs, 1e-9), benchFrames_, secs, slowest_ * 1000);
    std::printf("last frame: %d meshes, %zu triangles\n", picture_.renderer.meshesDrawn(),
                picture_.renderer.triangles());
    std::printf("processor time per frame: %.1f ms, all threads\n",
                (cpuSeconds() - benchCpu_) * 1000 / std::max(benchFrames_, 1L));
    std::printf("peak memory: %.1f MB\n", peakMegabytes());
  }
  return code;
}

}  // namespace

int runDesktop(World& world, const DesktopOptions& options) {
#ifdef __EMSCRIPTEN__
  // The browser owns the loop: one frame per animation frame, handing back to it between
  // frames. The window lives as long as the page.
  auto* d = new Desktop(world, options);
  if (int code = d->start(); code >= 0) return code;
  emscripten_set_main_loop_arg(
      [](void* p) {
        auto* d = static_cast<Desktop*>(p);
        static bool drawn = false;
        double t0 = emscripten_get_now();
        bool more = d->step();
        // The frame's main-thread time, for the benchmark (bench/web_bench.js).
        EM_ASM(
            {
              if (Module.kerbsideFrameMs) Module.kerbsideFrameMs.push($0);
            },
            emscripten_get_now() - t0);
        if (!drawn) {
          drawn = true;
          std::cout << "kerbside: first frame" << std::endl;
        }
        if (!more) {
          emscripten_cancel_main_loop();
          d->finish();
        }
      },
      d, 0, true);
  return 0;
#else
  Desktop d(world, options);
  return d.run();
#endif
}

}  // namespace kb::desk
