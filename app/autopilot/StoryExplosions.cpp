// A story mission of explosions: the nearest of its props or cars still standing, shot at.

#include <fmt/format.h>

#include "app/autopilot/Perception.h"
#include "app/autopilot/Pilot.h"
#include "app/autopilot/StoryKinds.h"

void BlowUpStoryObjects(StoryLook& look) {
  Pilot& p = look.p;
  GameObject* target = ExplodeTarget(p, look.objects, look.here);
  if (!target) {
    p.Doing(fmt::format("go to the objects of story mission {}", look.number));
    NothingLeftHere(look);
    return p.body.WalkTo(p, look.group);
  }
  p.Doing(fmt::format("blow up the objects of story mission {}", look.number));
  p.body.Engage(p, *target);
}
