#pragma once
// The sounds of the clips played so far, kept for the bank's life so the mixer may read them
// from the audio thread at any time after. Sounds are synthesised on a worker thread (a music
// loop takes a good part of a frame budget and more), or at once when asked with Get.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

#include "platform/audio/AudioClip.h"
#include "runtime/audio/Sound.h"

class SoundBank {
 public:
  explicit SoundBank(int sampleRate);
  /// Waits for the synthesis in progress, if any.
  ~SoundBank();
  SoundBank(const SoundBank&) = delete;
  SoundBank& operator=(const SoundBank&) = delete;

  /// The clip's sound, synthesised now (or waited for) the first time a clip of that name is
  /// asked for; empty, with an error logged once, when it cannot be made. Main thread.
  const Sound& Get(const AudioClip& clip);
  /// The clip's sound when it is ready, else nullptr after asking the worker for it (the clip
  /// must outlive the request; scene assets do while their scene is loaded). Main thread.
  const Sound* Request(const AudioClip& clip);
  /// The sound of a clip requested before by name, once ready; else nullptr. Main thread.
  const Sound* Ready(const std::string& name);
  size_t Count() const { return sounds_.size(); }

 private:
  struct Entry {
    AudioClip clip;  // a copy: the worker never reads a scene's asset
    Sound sound;
    std::atomic<bool> ready{false};
    /// Why synthesis failed (the sound is then empty: the clip plays silent); said once.
    std::string failure;
    bool failureSaid = false;
    /// Taken by the worker (guarded by the mutex).
    bool working = false;
  };
  Entry& EntryFor(const AudioClip& clip);
  /// Synthesises the entry's sound; a failure leaves it empty with the reason. Any thread.
  void Make(Entry& e) const;
  /// Logs a failure once, from the main thread.
  static void SayFailure(Entry& e);
  void Work();

  int sampleRate_;
  std::unordered_map<std::string, std::unique_ptr<Entry>> sounds_;
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  std::deque<Entry*> queue_;
  bool quit_ = false;
  std::thread worker_;
};
