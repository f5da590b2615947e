#pragma once
// The engine's back ends with two implementations each: headless (tests, CI) and real.
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/math.h"
#include "platform/ref.h"

namespace kb {

enum class ContactKind { Enter, Leave, Collide };

struct Contact {
  ContactKind kind;
  ObjectId a;  // the two objects; each side's behaviours get the other
  ObjectId b;
};

class World;
class SoundSource;
class GameObject;

class StoreBackend {
 public:
  virtual ~StoreBackend() = default;
  virtual void setString(const std::string& key, const std::string& value) = 0;
  virtual std::optional<std::string> getString(const std::string& key) = 0;
  virtual void setInt(const std::string& key, int32_t value) = 0;
  virtual std::optional<int32_t> getInt(const std::string& key) = 0;
  struct Entry {
    std::string key;
    bool isInt;
    std::string text;
    int32_t number;
  };
  virtual std::vector<Entry> all() = 0;
  // Writes of this run that did not reach the player's saved progress.
  virtual long unsavedWrites() const { return 0; }
  // Reads the same for as long as nothing the store holds has changed, whether through this
  // store or by another copy of the game, so a reader may keep what it read until it moves.
  // No two stores of the process give out the same number. A store that cannot tell gives a
  // new one each time.
  virtual uint64_t version() { return freshVersion(); }

 protected:
  static uint64_t freshVersion() {
    static std::atomic<uint64_t> last{0};
    return ++last;
  }
};

class AdBackend {
 public:
  virtual ~AdBackend() = default;
  virtual bool isInitialized() = 0;
  virtual void initialize(const std::string& gameId, bool testMode) = 0;
  virtual bool isReady() = 0;
  virtual void show() = 0;
  virtual void update(double /*realDt*/) {}
};

// Scripted advertisements for headless runs: ready or never ready; counts requests and shows.
class HeadlessAds : public AdBackend {
 public:
  bool isInitialized() override { return initialized; }
  void initialize(const std::string& id, bool test) override {
    initialized = true;
    gameId = id;
    testMode = test;
  }
  bool isReady() override {
    ++requested;
    return initialized && ready;
  }
  void show() override { ++shown; }
  bool initialized = false;
  std::string gameId;
  bool testMode = false;
  bool ready = false;
  int requested = 0;  // readiness checks: one per request
  int shown = 0;
};

class DeviceBackend {
 public:
  virtual ~DeviceBackend() = default;
  virtual void vibrate() { ++vibrations; }
  // A short gamepad pulse of the engine's own cues, strength 0..1.
  virtual void pulse(float /*strength*/, int /*ms*/) { ++pulses; }
  virtual void openURL(const std::string& url) { urls.push_back(url); }
  int vibrations = 0;
  int pulses = 0;
  std::vector<std::string> urls;
};

class CaptureBackend {
 public:
  virtual ~CaptureBackend() = default;
  // Writes a PNG of the current picture; returns false on failure, said on stderr.
  virtual bool capture(World& world, const std::string& path, int superSize);
  std::vector<std::string> written;
  int failures = 0;  // captures not written whole: a scripted run that had one fails
};

class AudioBackend {
 public:
  virtual ~AudioBackend() = default;
  virtual void play(SoundSource& s) = 0;
  virtual void stop(SoundSource& s) = 0;
  virtual bool isPlaying(const SoundSource& s, double realNow) = 0;
  virtual void setMasterVolume(float v) = 0;
};

// Advances physics by one frame of game time. The contacts its steps find wait in a batch, in
// the order they were found, until the frame takes them to deliver.
class PhysicsBackend {
 public:
  virtual ~PhysicsBackend() = default;
  virtual void sceneLoaded(World&) {}
  virtual void sceneUnloading(World&) {}
  virtual void objectDestroyed(World&, GameObject&) {}  // before it is freed
  virtual void step(World& world, double gameDt) = 0;
  // Appends the contacts found since the last call to batch.
  virtual void takeContacts(std::vector<Contact>& /*batch*/) {}
  // The first solid collider on the segment from `from` to `to`, as of the last step, leaving
  // out trigger volumes and the colliders of `ignore` and everything under it: the fraction
  // of the way to it (0..1), or nothing when the way is clear.
  virtual std::optional<float> rayCast(const Vec3& from, const Vec3& to, const GameObject* ignore) {
    (void)from, (void)to, (void)ignore;
    return std::nullopt;
  }
};

}  // namespace kb
