#pragma once
// Scene-file registration of the props, hit zones, crosshair and tornado components.

class World;

/// Registers ExplodableObject, BreakableObject, HitPlayerCollider, CrosshairColor, TornadoSkill
/// and Tornado.
void RegisterPropTypes(World& world);
