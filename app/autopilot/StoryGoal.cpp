// The story missions in order: walk (and rope) to the start point, fetch a weapon when the
// mission's kind wants one, then the kind's own part (StoryKinds.h: fight its enemies, collect
// its gold bars, blow up its objects, or drive a car to the stunt trophy). A mission with
// nothing left to do waits for the next load of the scene.

#include <fmt/format.h>

#include <algorithm>

#include "app/autopilot/Goal.h"
#include "app/autopilot/Perception.h"
#include "app/autopilot/Pilot.h"
#include "app/autopilot/StoryKinds.h"
#include "economy/PickableItem.h"
#include "missions/Storyline.h"
#include "platform/character/PlayerCharacter.h"

namespace {

/// Each kind of mission: its own file's part (StoryKinds.h), whether it wants a weapon first,
/// whether its own enemies come before fighting back, whether it is done in a car.
struct Kind {
  StoryMissionType type;
  void (*pursue)(StoryLook&);
  bool needsWeapon, fightsItsOwn, drives;
};
constexpr Kind kKinds[] = {
    {StoryMissionType::Kill, FightStoryEnemies, true, true, false},
    {StoryMissionType::Collect, CollectStoryGoldBars, false, false, false},
    {StoryMissionType::Explode, BlowUpStoryObjects, true, false, false},
    {StoryMissionType::Stunt, DriveToStoryStunt, false, false, true},
};

const Kind* KindOf(StoryMissionType type) {
  for (const Kind& kind : kKinds)
    if (kind.type == type) return &kind;
  return nullptr;
}

/// The kind of the mission under way, or nullptr.
const Kind* RunningKind() {
  const Storyline* s = Storyline::instance.Get();
  if (!s || !s->missionStarted) return nullptr;
  return KindOf(s->missions[static_cast<size_t>(s->currentMission)].missionType);
}

class StoryGoal final : public Goal {
 public:
  std::string_view Name() const override { return "story"; }

  void SceneEntered(Pilot&) override { nothingSince_ = -1; }

  /// Open: a running mission, or the time between side goals.
  bool Urgent(Pilot& p) override {
    const Storyline* s = Storyline::instance.Get();
    return CanStart(p) && (s->missionStarted || p.now < p.agenda.nextSideAt);
  }
  bool CanStart(Pilot& p) override { return Storyline::instance.Get() && p.now > p.agenda.storyBlockedUntil; }
  double Budget(const Pilot&) const override {
    const Storyline* s = Storyline::instance.Get();
    return s && s->missionStarted ? 300 : 240;
  }

  void Dropped(Pilot& p) override {
    // Come back to the story after something else.
    p.agenda.nextSideAt = p.now;
    if (GameObject* t = p.body.aimAt.Get()) p.AvoidFor(t, 60);
  }

  /// The mission it was chosen for is under way and done in a car.
  bool NeedsTheCar(const Pilot& p) const override {
    const Kind* kind = RunningKind();
    return kind && kind->drives && Storyline::instance->currentMission == p.progress.storyMission;
  }

  /// The mission under way has enemies of its own: they come first.
  bool FightsWhoeverComes(const Pilot&) const override {
    const Kind* kind = RunningKind();
    return kind && kind->fightsItsOwn;
  }

  void Pursue(Pilot& p, PlayerCharacter& pc) override {
    Storyline* s = Storyline::instance.Get();
    if (!s || s->missions.empty()) return p.EndGoal();
    if (s->currentMission != p.progress.storyMission) {
      // The mission was won: the next one waits at its start point.
      if (Driving()) p.Press("ExitVehicle");
      return p.EndGoal();
    }
    const StoryMission& m = s->missions[static_cast<size_t>(s->currentMission)];
    const int number = s->currentMission + 1;
    if (!s->missionStarted) {
      Transform* start = m.startLocation.Get();
      if (!start) return p.EndGoal();
      p.Doing(fmt::format("walk to the start of story mission {}", number));
      return p.body.WalkTo(p, start->GetPosition());
    }
    Transform* group = m.objectsToSpawn.Get();
    if (!group) return p.EndGoal();
    GameObject& objects = group->gameObject();
    const Vec3 here = pc.GetPosition();
    const Kind* kind = KindOf(m.missionType);
    if (!kind) return;
    if (kind->needsWeapon) {
      if (PickableItem* w = Unarmed() ? WeaponPickup(p, here, 120) : nullptr) {
        p.Doing(fmt::format("fetch a weapon for story mission {}", number));
        return p.body.WalkTo(p, w->transform().GetPosition());
      }
    }
    StoryLook look{p, pc, objects, here, group->GetPosition(), number, nothingSince_};
    kind->pursue(look);
  }

 private:
  double nothingSince_ = -1;
};

}  // namespace

void NothingLeftHere(StoryLook& look) {
  Pilot& p = look.p;
  if (FlatDistance(look.here, look.group) > 12) {
    look.nothingSince = -1;
    return;
  }
  if (look.nothingSince < 0) look.nothingSince = p.now;
  if (p.now - look.nothingSince < 20) return;
  look.nothingSince = -1;
  p.agenda.storyBlockedUntil = p.now + 240;
  p.agenda.leaveAt = std::min(p.agenda.leaveAt, p.now + 30);
  p.DropGoal("nothing left to do for the mission");
}

std::unique_ptr<Goal> MakeStoryGoal() { return std::make_unique<StoryGoal>(); }
