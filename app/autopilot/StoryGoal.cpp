// The story missions in order: walk (and rope) to the start point, then by the mission's
// kind fight its enemies, collect its gold bars, blow up its objects, or find a car and drive
// it to the stunt trophy. A mission with nothing left to do waits for the next load of the
// scene.

#include <fmt/format.h>

#include <algorithm>

#include "app/autopilot/Goal.h"
#include "app/autopilot/Perception.h"
#include "app/autopilot/Pilot.h"
#include "economy/PickableItem.h"
#include "missions/MissionEnemy.h"
#include "missions/MissionItem.h"
#include "missions/Storyline.h"
#include "missions/StuntItem.h"
#include "platform/character/PlayerCharacter.h"

namespace {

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

  /// The current mission is a stunt, under way.
  bool NeedsTheCar(const Pilot& p) const override {
    const Storyline* s = Storyline::instance.Get();
    if (!s || !s->missionStarted || s->currentMission != p.progress.storyMission) return false;
    return s->missions[static_cast<size_t>(s->currentMission)].missionType == StoryMissionType::Stunt;
  }

  /// During a mission of enemies, its own enemies come first.
  bool FightsWhoeverComes(const Pilot&) const override {
    const Storyline* s = Storyline::instance.Get();
    if (!s || !s->missionStarted) return false;
    return s->missions[static_cast<size_t>(s->currentMission)].missionType == StoryMissionType::Kill;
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
    if (m.missionType == StoryMissionType::Kill || m.missionType == StoryMissionType::Explode) {
      if (PickableItem* w = Unarmed() ? WeaponPickup(p, here, 120) : nullptr) {
        p.Doing(fmt::format("fetch a weapon for story mission {}", number));
        return p.body.WalkTo(p, w->transform().GetPosition());
      }
    }
    switch (m.missionType) {
      case StoryMissionType::Kill: {
        Enemy* target = NearestIn<MissionEnemy>(p, objects, here, [](MissionEnemy& me) {
          Enemy* e = me.gameObject().GetComponent<Enemy>();
          return e && Alive(*e) && me.addMissionProgress;
        });
        if (!target) {
          p.Doing(fmt::format("go to the enemies of story mission {}", number));
          NothingHere(p, here, group->GetPosition());
          return p.body.WalkTo(p, group->GetPosition());
        }
        p.Doing(fmt::format("fight the enemies of story mission {}", number));
        return p.body.Engage(p, target->gameObject());
      }
      case StoryMissionType::Collect: {
        MissionItem* bar = NearestComponentIn<MissionItem>(p, objects, here);
        p.Doing(fmt::format("collect the gold bars of story mission {}", number));
        if (!bar) NothingHere(p, here, group->GetPosition());
        return p.body.WalkTo(p, bar ? bar->transform().GetPosition() : group->GetPosition());
      }
      case StoryMissionType::Explode: {
        GameObject* target = ExplodeTarget(p, objects, here);
        if (!target) {
          p.Doing(fmt::format("go to the objects of story mission {}", number));
          NothingHere(p, here, group->GetPosition());
          return p.body.WalkTo(p, group->GetPosition());
        }
        p.Doing(fmt::format("blow up the objects of story mission {}", number));
        return p.body.Engage(p, *target);
      }
      case StoryMissionType::Stunt: {
        StuntItem* trophy = NearestComponentIn<StuntItem>(p, objects, here);
        const Vec3 goalPoint = trophy ? trophy->transform().GetPosition() : group->GetPosition();
        if (Driving()) {
          p.Doing(fmt::format("drive to the stunt trophy of story mission {}", number));
          return p.body.DriveTo(p, goalPoint);
        }
        p.Doing(fmt::format("find a car for story mission {}", number));
        return p.body.GetInACar(p, pc, goalPoint);
      }
    }
  }

 private:
  /// At the mission's place with nothing left to do there: drop it until the scene loads again
  /// (a trip to the menu soon brings its objects back).
  void NothingHere(Pilot& p, Vec3 here, Vec3 group) {
    if (FlatDistance(here, group) > 12) {
      nothingSince_ = -1;
      return;
    }
    if (nothingSince_ < 0) nothingSince_ = p.now;
    if (p.now - nothingSince_ < 20) return;
    nothingSince_ = -1;
    p.agenda.storyBlockedUntil = p.now + 240;
    p.agenda.leaveAt = std::min(p.agenda.leaveAt, p.now + 30);
    p.DropGoal("nothing left to do for the mission");
  }

  double nothingSince_ = -1;
};

}  // namespace

std::unique_ptr<Goal> MakeStoryGoal() { return std::make_unique<StoryGoal>(); }
