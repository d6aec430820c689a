#pragma once
// The sounds the game's rules leave to the front end, played straight on the playback backend
// so that headless runs and the recorded plays stay as they are: the player's shots (a sound
// per weapon) and strikes, the engines of moving vehicles near the listener, the sirens of
// ambulances and, once the player has a star, of police cars, and the footsteps of walkers
// near the listener. Each is a clip of the game scene ("shot_pistol" ...); a scene without the
// clip goes without the sound.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Engine.h"
#include "runtime/audio/MixerBackend.h"


/// How many of the nearest engines, sirens and walkers sound at most.
struct WorldSoundLimits {
  size_t engines = 8, sirens = 3, walkers = 4;
};

class WorldSounds {
 public:
  /// How far engines, sirens and footsteps are heard (metres).
  static constexpr float kEngineRange = 45, kSirenRange = 110, kWalkerRange = 14;
  static constexpr size_t kOneShotsKept = 256;

  explicit WorldSounds(MixerBackend& backend, WorldSoundLimits limits = {}) : backend_(backend), limits_(limits) {}
  /// Stops every voice it started.
  ~WorldSounds();
  WorldSounds(const WorldSounds&) = delete;
  WorldSounds& operator=(const WorldSounds&) = delete;

  /// Once a frame after the world's step, with the listener's place (the main camera's), or
  /// nullptr when there is none.
  void Update(World& world, const Vec3* listener);

  /// Looped voices sounding now (tests).
  size_t Sounding() const { return engines_.size() + sirens_.size() + walkers_.size(); }
  /// The latest one-shots (shots, strikes) played, by clip name in order of play (tests); at
  /// most kOneShotsKept.
  const std::vector<std::string>& OneShots() const { return oneShots_; }

 private:
  /// A looped sound following an object.
  struct Loop {
    Ref<GameObject> object;
    uint64_t voice = 0;
  };
  struct Candidate {
    GameObject* object;
    float distance;
  };
  /// Keeps one loop on each of the nearest `max` candidates and none elsewhere.
  void Keep(std::vector<Loop>& loops, std::vector<Candidate>& wanted, size_t max, const char* clip, float volume);
  const AudioClip* Clip(const char* name);
  void PlayOnce(const char* clip, Vec3 at, float volume);

  MixerBackend& backend_;
  WorldSoundLimits limits_;
  World* world_ = nullptr;
  Vec3 listener_;
  uint64_t nextVoice_ = uint64_t{1} << 60;  // far above the audio system's voices
  std::vector<Loop> engines_, sirens_, walkers_;
  /// Where a walker stood, by its object's handle.
  struct Track {
    uint32_t index, generation;
    Vec3 position;
  };
  std::vector<Candidate> wanted_, sirenWanted_;
  std::vector<Track> tracks_, lastTracks_;  // this frame's in visiting order; the last frame's by handle
  int shots_ = -1, strikes_ = -1;
  std::vector<std::string> oneShots_;
  Ref<GameObject> player_;
};
