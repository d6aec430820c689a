#pragma once
// A particle effect (muzzle flash, smoke, explosion): played for its duration, counted for tests.

#include "platform/Engine.h"

/// How the renderer draws an effect: soft puffs, a muzzle flash with a tracer to where the shot
/// went, sparks and dust where a hit lands, an explosion (fireball, debris, smoke), rising smoke,
/// or a turning funnel of dust.
enum class ParticleStyle { Puff, MuzzleFlash, Sparks, Explosion, Smoke, Funnel };
inline std::vector<std::string_view> EnumNames(ParticleStyle) {
  return {"Puff", "MuzzleFlash", "Sparks", "Explosion", "Smoke", "Funnel"};
}

class ParticleSystem : public Component {
  COMPONENT(ParticleSystem)
 public:
  /// Seconds one play lasts (game time).
  float duration = 0.2f;
  bool loop = false;
  bool playOnAwake = false;
  Color color = Color::White();
  ParticleStyle style = ParticleStyle::Puff;

  static void Describe(TypeBuilder<ParticleSystem>& b) {
    b.Field("duration", &ParticleSystem::duration)
        .Field("loop", &ParticleSystem::loop)
        .Field("playOnAwake", &ParticleSystem::playOnAwake)
        .Field("color", &ParticleSystem::color)
        .Field("style", &ParticleSystem::style);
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
    aimed_ = false;
  }
  /// Starts the effect toward a world point (a shot's tracer ends there); looks only.
  void PlayToward(Vec3 end) {
    Play();
    end_ = end;
    aimed_ = true;
  }
  void Stop() { playing_ = false; }
  bool IsPlaying() const { return playing_; }
  /// Times Play was called.
  int PlayCount() const { return playCount_; }
  /// Game time of the last Play.
  double StartedAt() const { return startedAt_; }
  /// True when the last play was aimed at a point, and that point.
  bool Aimed() const { return aimed_; }
  Vec3 AimedAt() const { return end_; }

 private:
  bool playing_ = false;
  bool aimed_ = false;
  double startedAt_ = 0;
  int playCount_ = 0;
  Vec3 end_;
};
