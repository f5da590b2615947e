#include "app/desktop/audio.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "engine/engine_access.h"
#include "engine/sound_file.h"
#include "engine/world.h"
#include "platform/world.h"

namespace kb::desk {

namespace {

// Whether a sound server or a sound card may be there. Without either, asking the system's
// drivers only fills stderr with complaints before nothing plays.
bool soundOutputLikely() {
#ifdef __EMSCRIPTEN__
  return true;  // Web Audio
#endif
  if (std::getenv("ALSOFT_DRIVERS")) return true;  // the user's choice stands
  if (const char* run = std::getenv("XDG_RUNTIME_DIR"))
    for (const char* socket : {"/pulse/native", "/pipewire-0"})
      if (std::filesystem::exists(std::string(run) + socket)) return true;
  std::ifstream cards("/proc/asound/cards");
  std::string line;
  while (std::getline(cards, line))
    if (line.find('[') != std::string::npos) return true;  // " 0 [PCH ]: HDA-Intel - ..."
  return false;
}

// The game's axes have z forward; OpenAL's have z backward (x right and y up in both).
void put(ALuint src, ALenum what, Vec3 v) {
  alSource3f(src, what, v.x, v.y, -v.z);
}

constexpr float kNear = 6;        // m: a spatial source is at full volume this close
constexpr float kFar = 400;       // m: and no quieter beyond
constexpr float kDoppler = 0.4f;  // a little: traffic passing at 15 m/s bends about 2%
constexpr float kMaxSpeed = 60;   // m/s: faster than this is a jump (a cut, a new scene)

float clampGain(float v) {
  return std::clamp(v, 0.0f, 1.0f);
}
float clampPitch(float p) {
  return std::clamp(p, 0.25f, 4.0f);
}

// Where a source that is not spatial sits: one metre from the listener, to the side it pans.
Vec3 panned(float pan) {
  float p = std::clamp(pan, -1.0f, 1.0f);
  return {p, 0, std::sqrt(std::max(0.0f, 1 - p * p))};
}

}  // namespace

std::unique_ptr<OpenAlAudio> OpenAlAudio::open(const std::string& soundsDir, std::string* device) {
  // Read once, when the library first starts: set before any other call.
  if (!soundOutputLikely()) setenv("ALSOFT_DRIVERS", "null", 1);
  ALCdevice* dev = alcOpenDevice(nullptr);
  if (!dev) {
    std::cerr << "kerbside: no sound: no output device opens\n";
    return nullptr;
  }
  ALCcontext* ctx = alcCreateContext(dev, nullptr);
  if (!ctx || !alcMakeContextCurrent(ctx)) {
    std::cerr << "kerbside: no sound: the output device takes no context\n";
    if (ctx) alcDestroyContext(ctx);
    alcCloseDevice(dev);
    return nullptr;
  }
  if (device) {
    // Every device of the desktop library has the same name: the null one is told by the
    // driver list that chose it.
    const char* drivers = std::getenv("ALSOFT_DRIVERS");
    const ALCchar* name = alcGetString(dev, ALC_DEVICE_SPECIFIER);
    *device = drivers && std::string(drivers) == "null" ? "null" : name ? name : "?";
  }
  alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
  alDopplerFactor(kDoppler);
  auto a = std::unique_ptr<OpenAlAudio>(new OpenAlAudio(soundsDir));
  a->device_ = dev;
  a->context_ = ctx;
  return a;
}

OpenAlAudio::~OpenAlAudio() {
  for (Voice& v : voices_) {
    alSourceStop(v.source);
    alDeleteSources(1, &v.source);
  }
  for (auto& [name, c] : clips_)
    if (c.buffer) alDeleteBuffers(1, &c.buffer);
  alcMakeContextCurrent(nullptr);
  alcDestroyContext(static_cast<ALCcontext*>(context_));
  alcCloseDevice(static_cast<ALCdevice*>(device_));
}

unsigned OpenAlAudio::buffer(const std::string& clip, float* seconds) {
  auto it = clips_.find(clip);
  if (it == clips_.end()) {
    Clip c;
    if (!clip.empty() && clip.find("..") == std::string::npos) {
      std::string path = dir_ + "/" + clip + ".wav";
      SoundData d;
      std::string problem = readSoundFile(path, d);
      if (problem.empty() && !d.samples.empty()) {
        alGetError();
        alGenBuffers(1, &c.buffer);
        alBufferData(c.buffer, d.channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16,
                     d.samples.data(), static_cast<ALsizei>(d.samples.size() * sizeof(int16_t)),
                     d.rate);
        if (ALenum e = alGetError(); e != AL_NO_ERROR) {
          if (c.buffer) alDeleteBuffers(1, &c.buffer);
          c.buffer = 0;
          problem = "OpenAL refused its samples (error " + std::to_string(e) + ")";
        }
        c.seconds = d.seconds();
      } else if (problem.empty()) {
        problem = "no samples";
      }
      if (!c.buffer) std::cerr << "kerbside: " << soundClipMessage(path, problem) << "\n";
    }
    it = clips_.emplace(clip, c).first;
  }
  if (seconds) *seconds = it->second.seconds;
  return it->second.buffer;
}

int OpenAlAudio::voiceOf(const SoundSource& s) const {
  // The object's handle as well as the address: a new scene may reuse the address.
  ObjectId id = s.gameObject().id();
  for (size_t i = 0; i < voices_.size(); ++i)
    if (voices_[i].owner == &s && voices_[i].object == id) return static_cast<int>(i);
  return -1;
}

bool OpenAlAudio::voicePlaying(int voice) const {
  if (voice < 0 || static_cast<size_t>(voice) >= voices_.size()) return false;
  ALint state = AL_STOPPED;
  alGetSourcei(voices_[static_cast<size_t>(voice)].source, AL_SOURCE_STATE, &state);
  return state == AL_PLAYING;
}

void OpenAlAudio::play(SoundSource& s) {
  float seconds = 0;
  ALuint buf = buffer(s.clip, &seconds);
  if (!buf) return;
  EngineAccess::setLength(s, seconds);
  // Playing again restarts on the source's own voice: one source, one voice.
  int v = voiceOf(s);
  if (v < 0)
    for (size_t i = 0; i < voices_.size(); ++i)
      if (!voices_[i].owner || !voicePlaying(static_cast<int>(i))) {
        v = static_cast<int>(i);
        break;
      }
  if (v < 0) {
    Voice nv;
    alGetError();
    alGenSources(1, &nv.source);
    if (alGetError() != AL_NO_ERROR) return;  // the device has no more voices
    voices_.push_back(nv);
    v = static_cast<int>(voices_.size() - 1);
  }
  Voice& voice = voices_[static_cast<size_t>(v)];
  alSourceStop(voice.source);
  alSourcei(voice.source, AL_BUFFER, static_cast<ALint>(buf));
  alSourcei(voice.source, AL_LOOPING, s.loop ? AL_TRUE : AL_FALSE);
  voice.owner = &s;
  voice.object = s.gameObject().id();
  voice.placed = false;
  voice.spatial = !s.spatial;  // forces follow() to set the placement up
  follow(voice, s, 0);
  alSourcePlay(voice.source);
}

// Brings the voice in line with its source: gain, pitch, and where it is heard.
void OpenAlAudio::follow(Voice& v, const SoundSource& s, double dt) {
  float gain = s.volume * mixFor(s.clip);
  if (gain != v.volume || !v.placed) alSourcef(v.source, AL_GAIN, clampGain(gain));
  if (s.pitch != v.pitch || !v.placed) alSourcef(v.source, AL_PITCH, clampPitch(s.pitch));
  v.volume = gain;
  v.pitch = s.pitch;
  if (s.spatial != v.spatial) {
    v.spatial = s.spatial;
    alSourcei(v.source, AL_SOURCE_RELATIVE, s.spatial ? AL_FALSE : AL_TRUE);
    alSourcef(v.source, AL_REFERENCE_DISTANCE, s.spatial ? kNear : 1.0f);
    alSourcef(v.source, AL_MAX_DISTANCE, s.spatial ? kFar : 1.0f);
    alSourcef(v.source, AL_ROLLOFF_FACTOR, s.spatial ? 1.0f : 0.0f);
    put(v.source, AL_VELOCITY, {});
    v.placed = false;
    v.pan = s.pan + 1;  // differs, so the pan is set below
  }
  if (!s.spatial) {
    if (s.pan != v.pan) put(v.source, AL_POSITION, panned(s.pan));
    v.pan = s.pan;
    v.placed = true;
    return;
  }
  Vec3 p = s.gameObject().transform().position();
  Vec3 vel;
  if (v.placed && dt > 0) {
    vel = (p - v.lastPos) * static_cast<float>(1 / dt);
    if (vel.length() > kMaxSpeed) vel = {};
  }
  put(v.source, AL_POSITION, p);
  put(v.source, AL_VELOCITY, vel);
  v.lastPos = p;
  v.placed = true;
}

void OpenAlAudio::stop(SoundSource& s) {
  int v = voiceOf(s);
  if (v < 0) return;
  Voice& voice = voices_[static_cast<size_t>(v)];
  alSourceStop(voice.source);
  voice.owner = nullptr;
  voice.object = {};
}

bool OpenAlAudio::isPlaying(const SoundSource& s, double) {
  return voicePlaying(voiceOf(s));
}

const char* OpenAlAudio::kindOf(const std::string& clip) {
  if (clip == "engine" || clip == "tyres" || clip == "gravel") return "engine";
  if (clip == "city" || clip == "offroad") return "ambience";
  return "effects";
}

float OpenAlAudio::mixFor(const std::string& clip) const {
  std::string kind = kindOf(clip);
  return kind == "engine" ? mix_.engine : kind == "ambience" ? mix_.ambience : mix_.effects;
}

void OpenAlAudio::setMasterVolume(float v) {
  alListenerf(AL_GAIN, clampGain(v));
}

float OpenAlAudio::listenerGain() const {
  ALfloat g = 0;
  alGetListenerf(AL_GAIN, &g);
  return g;
}

float OpenAlAudio::voiceGain(int voice) const {
  ALfloat g = -1;
  if (voice >= 0 && static_cast<size_t>(voice) < voices_.size())
    alGetSourcef(voices_[static_cast<size_t>(voice)].source, AL_GAIN, &g);
  return g;
}

float OpenAlAudio::voicePitch(int voice) const {
  ALfloat p = -1;
  if (voice >= 0 && static_cast<size_t>(voice) < voices_.size())
    alGetSourcef(voices_[static_cast<size_t>(voice)].source, AL_PITCH, &p);
  return p;
}

Vec3 OpenAlAudio::voicePosition(int voice) const {
  ALfloat x = 0, y = 0, z = 0;
  if (voice >= 0 && static_cast<size_t>(voice) < voices_.size())
    alGetSource3f(voices_[static_cast<size_t>(voice)].source, AL_POSITION, &x, &y, &z);
  return {x, y, -z};
}

bool OpenAlAudio::voiceRelative(int voice) const {
  ALint r = AL_FALSE;
  if (voice >= 0 && static_cast<size_t>(voice) < voices_.size())
    alGetSourcei(voices_[static_cast<size_t>(voice)].source, AL_SOURCE_RELATIVE, &r);
  return r == AL_TRUE;
}

void OpenAlAudio::update(World& world, Camera* listener) {
  double now = world.realClock();
  double dt = lastUpdate_ < 0 ? 0 : now - lastUpdate_;
  lastUpdate_ = now;
  // The listener is the main camera: where it is, where it looks and how fast it moves.
  if (Camera* cam = listener) {
    const Transform& t = cam->gameObject().transform();
    Vec3 p = t.position();
    Vec3 vel;
    if (listenerPlaced_ && dt > 0) {
      vel = (p - listenerPos_) * static_cast<float>(1 / dt);
      if (vel.length() > kMaxSpeed) vel = {};
    }
    Vec3 fwd = t.rotation().rotate({0, 0, 1}), up = t.rotation().rotate({0, 1, 0});
    ALfloat orient[6] = {fwd.x, fwd.y, -fwd.z, up.x, up.y, -up.z};
    alListener3f(AL_POSITION, p.x, p.y, -p.z);
    alListener3f(AL_VELOCITY, vel.x, vel.y, -vel.z);
    alListenerfv(AL_ORIENTATION, orient);
    listenerPos_ = p;
    listenerPlaced_ = true;
  } else {
    listenerPlaced_ = false;
  }
  for (size_t i = 0; i < voices_.size(); ++i) {
    Voice& v = voices_[i];
    if (!v.owner) continue;
    GameObject* obj = world.resolve(v.object);
    // Only a live object still owns its source: the handle fails once the object is freed.
    if (!obj || obj->destroyed() || !obj->activeInHierarchy()) {
      alSourceStop(v.source);
      v.owner = nullptr;
      v.object = {};
      continue;
    }
    if (!voicePlaying(static_cast<int>(i))) {
      v.owner = nullptr;
      v.object = {};
      continue;
    }
    follow(v, *v.owner, dt);
  }
}

}  // namespace kb::desk
