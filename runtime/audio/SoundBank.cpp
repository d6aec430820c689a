/*
 * Makes each clip's sound once and shares it between the asking thread and one worker. Request
 * queues a new entry and returns at once, Get takes the work over or waits for it, and Ready only
 * looks. The mutex guards the queue, quit_ and the working flag, while a finished sound is
 * published by storing ready with release and reading it with acquire. The worker never touches
 * sounds_, and the entries sit behind unique_ptr so that the pointers in queue_ survive a rehash.
 */
#include "runtime/audio/SoundBank.h"

#include "runtime/audio/SoundSynth.h"

#include <exception>

#include "platform/Log.h"

SoundBank::SoundBank(int sampleRate) : sampleRate_(sampleRate), worker_([this] { Work(); }) {}

SoundBank::~SoundBank() {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
    queue_.clear();
  }
  wake_.notify_all();
  worker_.join();
}

SoundBank::Entry& SoundBank::EntryFor(const AudioClip& clip) {
  // The name alone is the key: a second clip with the same name gets the first one's sound, even
  // if its recipe differs.
  auto it = sounds_.find(clip.name);
  if (it != sounds_.end()) return *it->second;
  auto entry = std::make_unique<Entry>();
  entry->clip.name = clip.name;
  entry->clip.length = clip.length;
  entry->clip.file = clip.file;
  entry->clip.sound = clip.sound;
  return *sounds_.emplace(clip.name, std::move(entry)).first->second;
}

const Sound& SoundBank::Get(const AudioClip& clip) {
  Entry& e = EntryFor(clip);
  if (e.ready.load(std::memory_order_acquire)) {
    SayFailure(e);
    return e.sound;
  }
  std::unique_lock lock(mutex_);
  if (e.working) {
    done_.wait(lock, [&] { return e.ready.load(std::memory_order_acquire); });
    lock.unlock();
    SayFailure(e);
    return e.sound;
  }
  // Queued but not started, or never asked for: make it here.
  for (auto it = queue_.begin(); it != queue_.end(); ++it)
    if (*it == &e) {
      // Off the queue, the entry cannot be picked up by the worker while this thread makes it
      // without the lock.
      queue_.erase(it);
      break;
    }
  lock.unlock();
  Make(e);
  e.ready.store(true, std::memory_order_release);
  SayFailure(e);
  return e.sound;
}

void SoundBank::Make(Entry& e) const {
  try {
    e.sound = SynthesiseSound(e.clip, sampleRate_);
  } catch (const std::exception& x) {
    // Out of memory or beyond the synthesiser's bounds: the clip plays silent, the game goes on.
    e.sound = Sound{};
    e.sound.sampleRate = sampleRate_;
    e.failure = x.what();
  }
}

// Make may write the failure on the worker, so callers come here only after ready is set.
void SoundBank::SayFailure(Entry& e) {
  if (e.failure.empty() || e.failureSaid) return;
  e.failureSaid = true;
  Log::Error("Sound: clip '{}' could not be synthesised ({}); it plays silent", e.clip.name, e.failure);
}

const Sound* SoundBank::Request(const AudioClip& clip) {
  const bool fresh = sounds_.find(clip.name) == sounds_.end();
  Entry& e = EntryFor(clip);
  if (e.ready.load(std::memory_order_acquire)) {
    SayFailure(e);
    return &e.sound;
  }
  // An older entry that is not ready is already queued or being made, so it is not queued twice.
  if (fresh) {
    std::lock_guard lock(mutex_);
    queue_.push_back(&e);
    wake_.notify_one();
  }
  return nullptr;
}

const Sound* SoundBank::Ready(const std::string& name) {
  auto it = sounds_.find(name);
  if (it == sounds_.end() || !it->second->ready.load(std::memory_order_acquire)) return nullptr;
  SayFailure(*it->second);
  return &it->second->sound;
}

void SoundBank::Work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return quit_ || !queue_.empty(); });
    if (quit_) return;
    Entry* e = queue_.front();
    queue_.pop_front();
    e->working = true;
    lock.unlock();
    Make(*e);
    lock.lock();
    // Stored under the mutex, so a Get that has just seen false cannot miss the wake-up.
    e->ready.store(true, std::memory_order_release);
    done_.notify_all();
  }
}
