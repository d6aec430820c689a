// A story mission of enemies: the nearest of its own enemies that count for it, fought.

#include <fmt/format.h>

#include "app/autopilot/Perception.h"
#include "app/autopilot/Pilot.h"
#include "app/autopilot/StoryKinds.h"
#include "missions/MissionEnemy.h"

void FightStoryEnemies(StoryLook& look) {
  Pilot& p = look.p;
  Enemy* target = NearestIn<MissionEnemy>(p, look.objects, look.here, [](MissionEnemy& me) {
    Enemy* e = me.gameObject().GetComponent<Enemy>();
    return e && Alive(*e) && me.addMissionProgress;
  });
  if (!target) {
    p.Doing(fmt::format("go to the enemies of story mission {}", look.number));
    NothingLeftHere(look);
    return p.body.WalkTo(p, look.group);
  }
  p.Doing(fmt::format("fight the enemies of story mission {}", look.number));
  p.body.Engage(p, target->gameObject());
}
