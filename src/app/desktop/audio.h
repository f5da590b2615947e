#pragma once
// Sound out through OpenAL (core 1.1 only, so the browser build's OpenAL over Web Audio runs
// the same file). Each sound source plays on a voice of its own from the start of its clip
// (content/sounds/CLIP.wav), looping when the source says so, at the source's volume and
// pitch; the master volume is the listener's gain, 0 silent. Spatial sources are placed where
// their object is, heard from the main camera with distance, direction and a little Doppler;
// the others sit at the listener, panned by the source's `pan`. A source whose object has
// left the scene (destroyed, deactivated, or gone with its scene) falls silent.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/backends.h"
#include "platform/math.h"
#include "platform/ref.h"

namespace kb {
class World;
class Camera;
}  // namespace kb

namespace kb::desk {

class OpenAlAudio : public AudioBackend {
 public:
  // Opens the default output device; with no sound server or card, the null device (it mixes
  // in real time and hears nothing). nullptr when neither opens. `device` tells which it got
  // ("null" for the null device).
  static std::unique_ptr<OpenAlAudio> open(const std::string& soundsDir, std::string* device);
  ~OpenAlAudio() override;

  void play(SoundSource& s) override;
  void stop(SoundSource& s) override;
  bool isPlaying(const SoundSource& s, double realNow) override;
  void setMasterVolume(float v) override;
  // The player's volumes by kind of sound, each 0..1 on top of the source's own volume and
  // the master volume: the engine and tyres, the level's ambience, everything else.
  struct Mix {
    float effects = 1, ambience = 1, engine = 1;
    bool operator==(const Mix&) const = default;
  };
  void setMix(const Mix& m) { mix_ = m; }
  // The kind a clip belongs to, by its name: "engine", "ambience" or "effects".
  static const char* kindOf(const std::string& clip);
  // Once a frame: silences sources that left the scene, follows volume, pitch and pan
  // changes, places spatial sources and the listener (the camera the picture is seen through).
  void update(World& world, Camera* listener);

  // Read back from OpenAL itself.
  int voiceOf(const SoundSource& s) const;  // -1 when it has none
  bool voicePlaying(int voice) const;
  float listenerGain() const;
  float voiceGain(int voice) const;
  float voicePitch(int voice) const;
  Vec3 voicePosition(int voice) const;  // relative to the listener for sources not spatial
  bool voiceRelative(int voice) const;

 private:
  explicit OpenAlAudio(std::string dir) : dir_(std::move(dir)) {}
  unsigned buffer(const std::string& clip, float* seconds);
  struct Voice {
    unsigned source = 0;  // the OpenAL source
    const SoundSource* owner = nullptr;
    ObjectId object;
    float volume = 1, pitch = 1, pan = 0;
    bool spatial = false;
    Vec3 lastPos;
    bool placed = false;
  };
  void follow(Voice& v, const SoundSource& s, double dt);
  std::string dir_;
  void* device_ = nullptr;
  void* context_ = nullptr;
  struct Clip {
    unsigned buffer = 0;
    float seconds = 0;
  };
  std::map<std::string, Clip> clips_;
  std::vector<Voice> voices_;
  Mix mix_;
  float mixFor(const std::string& clip) const;
  Vec3 listenerPos_;
  bool listenerPlaced_ = false;
  double lastUpdate_ = -1;
};

}  // namespace kb::desk
