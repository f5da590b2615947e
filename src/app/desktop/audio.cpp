#include "app/desktop/audio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "engine/sound_file.h"
#include "engine/world.h"

namespace kb::desk {

namespace {
constexpr int kRate = 44100;

// Whether a sound server or a sound card may be there. Without either, asking ALSA only
// fills stderr with its complaints before the dummy driver takes over anyway.
bool soundOutputLikely() {
#ifdef __EMSCRIPTEN__
  return true;  // Web Audio
#endif
  if (std::getenv("SDL_AUDIODRIVER")) return true;
  if (const char* run = std::getenv("XDG_RUNTIME_DIR"))
    for (const char* socket : {"/pulse/native", "/pipewire-0"})
      if (std::filesystem::exists(std::string(run) + socket)) return true;
  std::ifstream cards("/proc/asound/cards");
  std::string line;
  while (std::getline(cards, line))
    if (line.find('[') != std::string::npos) return true;  // " 0 [PCH ]: HDA-Intel - ..."
  return false;
}

bool tryOpen() {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  if (Mix_OpenAudio(kRate, AUDIO_S16SYS, 2, 1024) == 0) return true;
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  return false;
}
}  // namespace

std::unique_ptr<MixerAudio> MixerAudio::open(const std::string& soundsDir, std::string* driver) {
  if (!soundOutputLikely() || !tryOpen()) {
    // No sound card: a plain hint does not override SDL_AUDIODRIVER from the environment.
    SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
    if (!tryOpen()) {
      std::cerr << "kerbside: no sound: " << Mix_GetError() << "\n";
      return nullptr;
    }
  }
  if (driver) *driver = SDL_GetCurrentAudioDriver() ? SDL_GetCurrentAudioDriver() : "?";
  Mix_AllocateChannels(32);
  auto a = std::unique_ptr<MixerAudio>(new MixerAudio(soundsDir));
  a->owners_.resize(32);
  return a;
}

MixerAudio::~MixerAudio() {
  Mix_HaltChannel(-1);
  for (auto& [clip, c] : chunks_)
    if (c) Mix_FreeChunk(c);
  Mix_CloseAudio();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

Mix_Chunk* MixerAudio::chunk(const std::string& clip) {
  auto it = chunks_.find(clip);
  if (it != chunks_.end()) return it->second;
  Mix_Chunk* c = nullptr;
  if (!clip.empty() && clip.find("..") == std::string::npos) {
    std::string path = dir_ + "/" + clip + ".wav";
    // Checked first: the mixer takes a cut-short file as a clip of whatever it holds.
    std::string problem = soundFileProblem(path);
    if (problem.empty()) {
      c = Mix_LoadWAV(path.c_str());
      if (!c) problem = Mix_GetError();
    }
    if (!c) std::cerr << "kerbside: " << soundClipMessage(path, problem) << "\n";
  }
  chunks_[clip] = c;
  return c;
}

int MixerAudio::channelOf(const SoundSource& s) const {
  // The object's handle as well as the address: a new scene may reuse the address.
  ObjectId id = s.gameObject().id();
  for (size_t i = 0; i < owners_.size(); ++i)
    if (owners_[i].source == &s && owners_[i].object == id) return static_cast<int>(i);
  return -1;
}

void MixerAudio::play(SoundSource& s) {
  Mix_Chunk* c = chunk(s.clip);
  if (!c) return;
  int freq = 0, channels = 0;
  Uint16 format = 0;
  if (Mix_QuerySpec(&freq, &format, &channels) && freq > 0 && channels > 0)
    s.length = static_cast<float>(c->alen) /
               (static_cast<float>(freq) * channels * (SDL_AUDIO_BITSIZE(format) / 8));
  // Playing again restarts on the source's own channel: one source, one voice.
  int ch = channelOf(s);
  if (ch < 0) {
    for (size_t i = 0; i < owners_.size(); ++i)
      if (!Mix_Playing(static_cast<int>(i))) {
        ch = static_cast<int>(i);
        break;
      }
  }
  if (ch < 0) {
    ch = static_cast<int>(owners_.size());
    owners_.resize(owners_.size() + 16);
    Mix_AllocateChannels(static_cast<int>(owners_.size()));
  }
  Mix_Volume(ch, static_cast<int>(std::lround(std::clamp(s.volume, 0.0f, 1.0f) * MIX_MAX_VOLUME)));
  if (Mix_PlayChannel(ch, c, s.loop ? -1 : 0) < 0) return;
  owners_[static_cast<size_t>(ch)] = {&s, s.gameObject().id(), s.volume};
}

void MixerAudio::stop(SoundSource& s) {
  int ch = channelOf(s);
  if (ch < 0) return;
  Mix_HaltChannel(ch);
  owners_[static_cast<size_t>(ch)] = {};
}

bool MixerAudio::isPlaying(const SoundSource& s, double) {
  int ch = channelOf(s);
  return ch >= 0 && Mix_Playing(ch);
}

void MixerAudio::setMasterVolume(float v) {
  Mix_MasterVolume(static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * MIX_MAX_VOLUME)));
}

int MixerAudio::mixerMasterVolume() const {
  return Mix_MasterVolume(-1);
}
int MixerAudio::mixerChannelVolume(int channel) const {
  return Mix_Volume(channel, -1);
}

void MixerAudio::update(World& world) {
  for (size_t i = 0; i < owners_.size(); ++i) {
    Owner& o = owners_[i];
    if (!o.source) continue;
    int ch = static_cast<int>(i);
    GameObject* obj = world.resolve(o.object);
    // Only a live object still owns its source: the handle fails once the object is freed.
    if (!obj || obj->destroyed() || !obj->activeInHierarchy()) {
      Mix_HaltChannel(ch);
      o = {};
      continue;
    }
    if (!Mix_Playing(ch)) {
      o = {};
      continue;
    }
    if (o.source->volume != o.volume) {
      o.volume = o.source->volume;
      Mix_Volume(ch,
                 static_cast<int>(std::lround(std::clamp(o.volume, 0.0f, 1.0f) * MIX_MAX_VOLUME)));
    }
  }
}

}  // namespace kb::desk
