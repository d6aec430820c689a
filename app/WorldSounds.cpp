/*
 * Turns what the world looks like after each step into sounds on the playback backend. Update
 * reads trigger counts, vehicle speeds and walkers' changes of place, and collects candidates with
 * their distance to the listener. Keep then matches a set of looped voices to the nearest
 * candidates, while PlayOnce starts a short clip and lets go of it. Shots, strikes and footsteps
 * are found by comparing with the previous Update, so a player or walker seen for the first time
 * makes none of these sounds in that frame.
 */
#include "app/WorldSounds.h"

#include <algorithm>

#include "combat/Enemy.h"
#include "core/GameManager.h"
#include "platform/audio/Audio.h"
#include "platform/character/Animator.h"
#include "platform/character/CharacterLocomotion.h"
#include "platform/character/PlayerAttack.h"
#include "platform/character/PlayerCharacter.h"
#include "platform/physics/Rigidbody.h"
#include "platform/traffic/Vehicle.h"

namespace {
// Below this speed (m/s) a vehicle idles silently and a walker stands.
constexpr float kMovingVehicle = 0.5f, kMovingWalker = 0.4f;
}  // namespace

// The loops are stopped through `backend_`, which is held by reference, so the backend must
// outlive this object.
WorldSounds::~WorldSounds() {
  for (auto* loops : {&engines_, &sirens_, &walkers_})
    for (const Loop& l : *loops) backend_.Stop(l.voice);
}

const AudioClip* WorldSounds::Clip(const char* name) {
  // The cast relies on asking for AudioClip's own asset kind. `world_` is set by Update, so this
  // may only be called from there on.
  return static_cast<const AudioClip*>(world_->FindAsset(AudioClip::AssetKind, name));
}

void WorldSounds::PlayOnce(const char* clip, Vec3 at, float volume) {
  // A one-shot is not stopped: its sound ends by itself.
  if (const AudioClip* c = Clip(clip)) {
    backend_.Start(nextVoice_++, *c, volume, {true, at});
    // At 256 names the older 128 go at once, so the costly erase at the front happens once in 128
    // sounds instead of at each one.
    if (oneShots_.size() == kOneShotsKept) oneShots_.erase(oneShots_.begin(), oneShots_.begin() + kOneShotsKept / 2);
    oneShots_.emplace_back(clip);
  }
}

// Sorts and cuts `wanted` in place, so the caller's list is used up. With `max` 3 and distances
// 40, 10, 25 and 60, the object at 60 is dropped, and a loop it had from an earlier frame is
// stopped before new ones start.
void WorldSounds::Keep(std::vector<Loop>& loops, std::vector<Candidate>& wanted, size_t max, const char* clip,
                       float volume) {
  std::sort(wanted.begin(), wanted.end(), [](const Candidate& a, const Candidate& b) { return a.distance < b.distance; });
  if (wanted.size() > max) wanted.resize(max);
  // Loops whose object is gone or no longer among the nearest stop; the others follow it.
  std::erase_if(loops, [&](const Loop& l) {
    GameObject* o = l.object.Get();
    const bool keep = o && std::any_of(wanted.begin(), wanted.end(), [o](const Candidate& c) { return c.object == o; });
    if (!keep) backend_.Stop(l.voice);
    if (keep) backend_.Move(l.voice, o->transform().GetPosition());
    return !keep;
  });
  const AudioClip* c = Clip(clip);
  if (!c) return;
  for (const Candidate& w : wanted) {
    // An object that kept its loop must not get a second one; its voice was already moved above.
    if (std::any_of(loops.begin(), loops.end(), [&](const Loop& l) { return l.object.Get() == w.object; })) continue;
    Loop l;
    l.object = w.object;
    l.voice = nextVoice_++;
    backend_.Start(l.voice, *c, volume, {true, w.object->transform().GetPosition()});
    loops.push_back(l);
  }
}

void WorldSounds::Update(World& world, const Vec3* listener) {
  world_ = &world;
  if (!listener) return;
  listener_ = *listener;
  auto distance = [&](GameObject& o) { return (o.transform().GetPosition() - listener_).Magnitude(); };

  // The player's attacks, counted by its animator's triggers.
  PlayerCharacter* player = nullptr;
  world.ForEach<PlayerCharacter>([&](PlayerCharacter& p) {
    if (!player) player = &p;
  });
  if (player && player_.Get() != &player->gameObject()) {
    player_ = &player->gameObject();
    // -1 means no count is known yet. A new player's first frame only records the counts: from -1
    // to 5 is silent, from 5 to 6 is a shot. Several shots within one frame make one sound.
    shots_ = strikes_ = -1;
  }
  if (player) {
    Animator* animator = player->gameObject().GetComponentInChildren<Animator>();
    PlayerAttack* attack = player->gameObject().GetComponent<PlayerAttack>();
    if (animator && attack) {
      const int shots = animator->TriggerCount(AnimatorParameters::kShoot);
      const int strikes = animator->TriggerCount(AnimatorParameters::kMelee) + animator->TriggerCount(AnimatorParameters::kPunch);
      const Vec3 at = player->transform().GetPosition();
      if (shots_ >= 0 && shots > shots_) {
        const std::string_view weapon = attack->CurrentStats().name;
        const char* clip = weapon == "assault rifle" ? "shot_rifle"
                           : weapon == "sniper rifle" ? "shot_sniper"
                           : weapon == "shotgun"      ? "shot_shotgun"
                                                      : "pistol_shot";
        PlayOnce(clip, at, 0.9f);
      }
      if (strikes_ >= 0 && strikes > strikes_) PlayOnce("punch_1", at, 0.8f);
      shots_ = shots;
      strikes_ = strikes;
    }
  }

  // Engines and sirens.
  const bool wanted = GameManager::instance.Get() && GameManager::instance->Stars() > 0;
  // These lists are members so that their storage is reused each frame. `wanted_` holds candidates
  // and has nothing to do with the `wanted` flag, which tells whether the player has a star.
  wanted_.clear();
  sirenWanted_.clear();
  world.ForEach<VehicleDriveControl>([&](VehicleDriveControl& v) {
    GameObject& o = v.gameObject();
    if (o.IsDestroying()) return;
    const float d = distance(o);
    const bool moving = std::abs(v.currentSpeed) > kMovingVehicle;
    if (moving && d < kEngineRange) wanted_.push_back({&o, d});
    const Enemy* enemy = o.GetComponent<Enemy>();
    if (moving && enemy && !enemy->isDead && d < kSirenRange &&
        (enemy->vehicleType == VehicleType::Ambulance || (enemy->vehicleType == VehicleType::Police && wanted)))
      sirenWanted_.push_back({&o, d});
  });
  Keep(engines_, wanted_, limits_.engines, "engine_loop", 0.3f);  // a steady hum: kept under the shots
  Keep(sirens_, sirenWanted_, limits_.sirens, "siren_loop", 0.45f);

  // Footsteps of walkers near the listener (and of the player), by how far they moved since
  // the last frame: last frame's places are kept sorted by handle, so each walker finds its
  // own in a binary search.
  wanted_.clear();
  tracks_.clear();
  auto consider = [&](GameObject& o) {
    const Track now{o.HandleIndex(), o.HandleGeneration(), o.transform().GetPosition()};
    tracks_.push_back(now);
    auto last = std::lower_bound(lastTracks_.begin(), lastTracks_.end(), now.index,
                                 [](const Track& t, uint32_t index) { return t.index < index; });
    // A handle index can be taken over by a new object, so the generation must match too;
    // otherwise the newcomer would seem to have leapt from the old object's place.
    if (last == lastTracks_.end() || last->index != now.index || last->generation != now.generation) return;
    // At 60 frames a second, 0.05 m in a frame is 3 m/s and counts as walking, while a 5 m jump
    // reads as 300 m/s and is kept out by the upper limit of 12. The floor on the frame time
    // avoids a division by zero.
    const float speed = (now.position - last->position).Magnitude() / std::max(1e-4f, world.DeltaTime());
    const float d = distance(o);
    if (speed > kMovingWalker && speed < 12 && d < kWalkerRange) wanted_.push_back({&o, d});
  };
  world.ForEach<CharacterLocomotion>([&](CharacterLocomotion& w) {
    if (!w.gameObject().IsDestroying()) consider(w.gameObject());
  });
  if (player && !player->inVehicle) consider(player->gameObject());
  // The binary search in the next Update needs this order. After the swap `tracks_` holds the
  // older frame, which is cleared before it is filled again.
  std::sort(tracks_.begin(), tracks_.end(), [](const Track& a, const Track& b) { return a.index < b.index; });
  tracks_.swap(lastTracks_);
  Keep(walkers_, wanted_, limits_.walkers, "footsteps_loop", 0.45f);
}
