#pragma once
// The audio kit's system: keeps the latest plays (which clip, on which source, when in game time
// and frame, how it ended) for tests and headless runs, and hands plays to a playback backend
// when one is attached (the windowed front end's real sound; the seam is platform/audio/AudioBackend.h).

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/World.h"
#include "platform/audio/AudioBackend.h"
#include "platform/audio/AudioSource.h"

struct AudioPlayRecord {
  uint64_t voice = 0;
  const AudioClip* clip = nullptr;
  std::string clipName;
  Ref<AudioSource> source;
  /// The source's object name when the play started.
  std::string sourceObject;
  float volume = 1;
  double startTime = 0;
  long long startFrame = 0;
  /// While playing: when the clip will have run out; once ended: when it ended.
  double endTime = 0;
  AudioEnd end = AudioEnd::Playing;
};

class AudioSystem final : public System {
 public:
  /// Joins the world's frame loop and becomes the current audio system; must not outlive the
  /// world. The backend is not owned.
  explicit AudioSystem(World& world, AudioBackend* backend = nullptr);
  /// Leaves the frame loop; the previously constructed system becomes current again.
  ~AudioSystem() override;
  AudioSystem(const AudioSystem&) = delete;
  AudioSystem& operator=(const AudioSystem&) = delete;

  /// The system sources report to, or nullptr (sources then play silently).
  static AudioSystem* Current();

  void SetBackend(AudioBackend* backend) { backend_ = backend; }

  /// Plays kept: when this many are held, the older half of those that ended is forgotten
  /// (plays still sounding stay), so a long run's record stays in constant memory.
  static constexpr size_t kPlaysKept = 4096;
  /// The plays kept (every play of a run shorter than kPlaysKept plays), in the order started.
  std::span<const AudioPlayRecord> Plays() const { return {plays_.data(), count_}; }
  /// Plays forgotten so far.
  size_t ForgottenPlays() const { return forgotten_; }
  /// The listener as last told to the backend (the main camera at the last frame's end).
  const AudioListener& LastListener() const { return listener_; }
  /// The plays not ended yet, in the order started.
  std::vector<const AudioPlayRecord*> Sounding() const;

  /// Ends the plays whose clip has run out; tells the backend the listener and where the
  /// sounding voices are.
  void LateUpdate(float scaledDelta) override;

  // Called by AudioSource.
  uint64_t Started(AudioSource& source, const AudioClip& clip, double endsAt);
  void Ended(uint64_t voice, AudioEnd why);

 private:
  World& world_;
  AudioBackend* backend_;
  AudioSystem* previous_;
  AudioListener listener_;
  /// Forgets the older half of the ended plays, keeping the order of the rest.
  void Forget();

  /// The records, the first count_ in use; the slots past them keep their strings' storage.
  std::vector<AudioPlayRecord> plays_;
  size_t count_ = 0;
  size_t forgotten_ = 0;
  /// (voice, index into plays_) of the plays not ended yet, by voice, which is the order
  /// started. A vector rather than a map: its storage is reused, so a steady frame's plays do
  /// not allocate.
  std::vector<std::pair<uint64_t, size_t>> sounding_;
  /// LateUpdate's list of the voices that ran out, kept for its storage.
  std::vector<uint64_t> done_;
};
