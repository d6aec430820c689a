// A story mission of gold bars: walks to the nearest one left.

#include <fmt/format.h>

#include "app/autopilot/Perception.h"
#include "app/autopilot/Pilot.h"
#include "app/autopilot/StoryKinds.h"
#include "missions/MissionItem.h"

void CollectStoryGoldBars(StoryLook& look) {
  Pilot& p = look.p;
  MissionItem* bar = NearestComponentIn<MissionItem>(p, look.objects, look.here);
  p.Doing(fmt::format("collect the gold bars of story mission {}", look.number));
  if (!bar) NothingLeftHere(look);
  p.body.WalkTo(p, bar ? bar->transform().GetPosition() : look.group);
}
