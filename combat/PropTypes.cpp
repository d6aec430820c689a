/*
 * Makes one registration call per component class on the given world; TornadoSkill and Tornado are
 * separate entries, since the skill only instantiates a template and never names Tornado.
 */
#include "combat/PropTypes.h"

#include "combat/BreakableObject.h"
#include "combat/CrosshairColor.h"
#include "combat/ExplodableObject.h"
#include "combat/HitPlayerCollider.h"
#include "combat/Tornado.h"
#include "combat/TornadoSkill.h"
#include "platform/World.h"

void RegisterPropTypes(World& world) {
  world.RegisterComponent<ExplodableObject>();
  world.RegisterComponent<BreakableObject>();
  world.RegisterComponent<HitPlayerCollider>();
  world.RegisterComponent<CrosshairColor>();
  world.RegisterComponent<TornadoSkill>();
  world.RegisterComponent<Tornado>();
}
