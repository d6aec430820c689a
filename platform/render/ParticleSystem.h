#pragma once
// A particle effect (muzzle flash, smoke, explosion): played for its duration, counted for tests.

#include "platform/Engine.h"

class ParticleSystem : public Component {
  COMPONENT(ParticleSystem)
 public:
  /// Seconds one play lasts (game time).
  float duration = 0.2f;
  bool loop = false;
  bool playOnAwake = false;
  Color color = Color::White();

  static void Describe(TypeBuilder<ParticleSystem>& b) {
    b.Field("duration", &ParticleSystem::duration)
        .Field("loop", &ParticleSystem::loop)
        .Field("playOnAwake", &ParticleSystem::playOnAwake)
        .Field("color", &ParticleSystem::color);
  }

  void Awake() override {
    if (playOnAwake) Play();
  }
  void Update() override {
    if (playing_ && !loop && Time::GameTime() >= startedAt_ + duration) playing_ = false;
  }
  /// Starts (or restarts) the effect.
  void Play() {
    playing_ = true;
    startedAt_ = Time::GameTime();
    ++playCount_;
  }
  void Stop() { playing_ = false; }
  bool IsPlaying() const { return playing_; }
  /// Times Play was called.
  int PlayCount() const { return playCount_; }

 private:
  bool playing_ = false;
  double startedAt_ = 0;
  int playCount_ = 0;
};
