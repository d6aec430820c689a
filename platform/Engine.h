#pragma once
// Everything a component needs: include this from gameplay and kit headers.

#include "platform/Asset.h"
#include "platform/Component.h"
#include "platform/ComponentPool.h"
#include "platform/Fields.h"
#include "platform/GameObject.h"
#include "platform/Handle.h"
#include "platform/Log.h"
#include "platform/Math.h"
#include "platform/Random.h"
#include "platform/Routine.h"
#include "platform/Time.h"
#include "platform/Transform.h"
#include "platform/TypeInfo.h"
#include "platform/World.h"

/// Shorthands matching the engine's static helpers.
inline void Destroy(GameObject* o, float delay = 0) { World::Current().Destroy(o, delay); }
inline void Destroy(Component* c) { World::Current().Destroy(c); }
inline GameObject* Instantiate(const Template& t, Vec3 p, Quat r) { return World::Current().Instantiate(t, p, r); }
