#pragma once
// Sound out through SDL2_mixer. Each sound source plays on a channel of its own from the
// start of its clip (content/sounds/CLIP.wav), looping when the source says so; the master
// volume is the mixer's master volume, 0 silent. A source whose object has left the scene
// (destroyed, deactivated, or gone with its scene) falls silent.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/backends.h"
#include "platform/ref.h"

struct Mix_Chunk;

namespace kb {
class World;
}

namespace kb::desk {

class MixerAudio : public AudioBackend {
 public:
  // Opens the audio device, falling back to SDL's dummy driver when there is no sound card;
  // nullptr when not even that works. `driver` tells which one it got.
  static std::unique_ptr<MixerAudio> open(const std::string& soundsDir, std::string* driver);
  ~MixerAudio() override;

  void play(SoundSource& s) override;
  void stop(SoundSource& s) override;
  bool isPlaying(const SoundSource& s, double realNow) override;
  void setMasterVolume(float v) override;
  // Once a frame: silences sources that left the scene and follows volume changes.
  void update(World& world);

  int channelOf(const SoundSource& s) const;  // -1 when it has none
  int mixerMasterVolume() const;              // 0..128 as the mixer holds it
  int mixerChannelVolume(int channel) const;

 private:
  explicit MixerAudio(std::string dir) : dir_(std::move(dir)) {}
  Mix_Chunk* chunk(const std::string& clip);
  struct Owner {
    const SoundSource* source = nullptr;
    ObjectId object;
    float volume = 1;
  };
  std::string dir_;
  std::map<std::string, Mix_Chunk*> chunks_;
  std::vector<Owner> owners_;  // by channel
};

}  // namespace kb::desk
