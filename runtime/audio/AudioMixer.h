#pragma once
// Mixes the sounding voices into interleaved stereo floats. The main thread sends starts,
// stops, places and settings through a fixed ring of commands; the audio thread drains it at
// the start of each Render. Render neither allocates nor locks. Every gain change (a start, a
// stop, a move, a volume, a pause) ramps over a short block, so nothing clicks.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/audio/AudioBackend.h"
#include "runtime/audio/Sound.h"

class AudioMixer {
 public:
  /// Voices that can sound at once; a start beyond them takes the quietest voice's place.
  static constexpr int kMaxVoices = 64;
  /// Frames over which a gain change ramps (a stop fades out over this many).
  static constexpr int kRampFrames = 256;
  /// Distance (metres) within which a spatial voice sounds at full volume, and beyond which
  /// it is silent.
  static constexpr float kNearDistance = 4.0f;
  static constexpr float kFarDistance = 120.0f;

  explicit AudioMixer(int sampleRate = 48000);

  // Main thread. A command that finds the ring full is dropped and counted.
  /// Starts a voice playing the sound from its beginning; the sound must outlive the voice.
  void Start(uint64_t voice, const Sound& sound, float volume, const AudioPlace& place);
  /// Fades the voice out and frees it.
  void Stop(uint64_t voice);
  void Move(uint64_t voice, Vec3 position);
  /// The listener's place; while paused, effect voices fade out and hold where they are,
  /// music plays on.
  void Listen(const AudioListener& listener);
  /// Master, effects and music volumes, each 0 to 1.
  void SetVolumes(float master, float effects, float music);
  /// Unfocused: everything fades to silence (voices run on).
  void SetFocused(bool focused);

  // Audio thread.
  /// Writes `frames` stereo frames (2 * frames floats) of the mix.
  void Render(float* out, int frames);

  /// Voices in use as of the last Render.
  int ActiveVoices() const { return active_.load(std::memory_order_relaxed); }
  /// Commands dropped because the ring was full.
  long long DroppedCommands() const { return dropped_.load(std::memory_order_relaxed); }
  int SampleRate() const { return sampleRate_; }
  /// The sound a voice plays as of the last Render, or nullptr once it has ended. Read it only
  /// where no other thread renders (tests).
  const Sound* VoiceSound(uint64_t voice) const;

  /// Left and right gains of a spatial voice at a distance and side (-1 left, 1 right) of the
  /// listener, before volumes: full within the near distance, falling with distance to zero
  /// at the far distance, equal-power panned.
  static void SpatialGains(Vec3 position, const AudioListener& listener, float& left, float& right);

 private:
  enum class Op : unsigned char { Start, Stop, Move, Listen, Volumes, Focus };
  struct Command {
    Op op;
    uint64_t voice;
    const Sound* sound;
    float a, b, c;
    bool flag;
    Vec3 position, right;
  };
  struct Voice {
    uint64_t id = 0;  // 0: free
    const Sound* sound = nullptr;
    size_t frame = 0;
    float volume = 1;
    bool spatial = false;
    bool stopping = false;
    Vec3 position;
    float gainL = 0, gainR = 0;
  };
  static constexpr size_t kRing = 4096;

  void Push(const Command& c);
  void Apply(const Command& c);
  Voice* Find(uint64_t id);
  void MixVoice(Voice& v, float* out, int frames);

  int sampleRate_;
  std::array<Command, kRing> ring_{};
  std::atomic<size_t> head_{0};  // written by the main thread
  std::atomic<size_t> tail_{0};  // written by the audio thread
  std::atomic<long long> dropped_{0};
  std::atomic<int> active_{0};

  // Audio thread state.
  std::array<Voice, kMaxVoices> voices_{};
  AudioListener listener_;
  float master_ = 1, effects_ = 1, music_ = 1;
  bool focused_ = true;
  // Per-bus output levels as of the last block, ramped towards the settings.
  float effectsLevel_ = 1, musicLevel_ = 1;
};
