// A stunt story mission: gets into a car that stands free and drives it to the trophy.

#include <fmt/format.h>

#include "app/autopilot/Perception.h"
#include "app/autopilot/Pilot.h"
#include "app/autopilot/StoryKinds.h"
#include "missions/StuntItem.h"

void DriveToStoryStunt(StoryLook& look) {
  Pilot& p = look.p;
  StuntItem* trophy = NearestComponentIn<StuntItem>(p, look.objects, look.here);
  const Vec3 goalPoint = trophy ? trophy->transform().GetPosition() : look.group;
  if (Driving()) {
    p.Doing(fmt::format("drive to the stunt trophy of story mission {}", look.number));
    return p.body.DriveTo(p, goalPoint);
  }
  p.Doing(fmt::format("find a car for story mission {}", look.number));
  p.body.GetInACar(p, look.pc, goalPoint);
}
