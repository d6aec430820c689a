// The world's typed query on the shipped city: for concrete and base types and for an interface
// that is no component, FindAll gives exactly what a walk over every object with a cast gives,
// in the same order, and ForEach visits the same components; objects switched off or destroyed
// this frame drop out of both, and everyStored keeps them.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "combat/Enemy.h"
#include "platform/audio/AudioSource.h"
#include "platform/character/Animator.h"
#include "platform/character/Attacker.h"
#include "platform/character/CharacterLocomotion.h"
#include "platform/character/HitReceiver.h"
#include "platform/navigation/NavMeshAgent.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/MeshRenderer.h"
#include "tests/support/ShippedSceneFixture.h"

namespace {

/// The walk the query replaces: every active object in list order, each component with a cast.
template <class T>
std::vector<T*> Walk(World& world, bool everyStored) {
  std::vector<T*> out;
  for (GameObject* go : world.AllObjects()) {
    if (!everyStored && !go->ActiveInHierarchy()) continue;
    for (Component* c : go->Components())
      if (T* t = dynamic_cast<T*>(c); t && (everyStored || !c->IsDestroying())) out.push_back(t);
  }
  return out;
}

template <class T>
std::vector<const void*> Sorted(const std::vector<T*>& v) {
  std::vector<const void*> s(v.begin(), v.end());
  std::sort(s.begin(), s.end());
  return s;
}

struct QueryCase {
  const char* type;
  /// Checks FindAll and ForEach against the walk; returns how many the walk found.
  std::function<size_t(World&)> check;
};

template <class T>
QueryCase Case(const char* type) {
  return {type, [type](World& world) {
            const std::vector<T*> walked = Walk<T>(world, false);
            std::vector<T*> found;
            world.FindAll(found);
            EXPECT_EQ(found, walked) << type << ": FindAll in object order";
            std::vector<T*> visited;
            world.ForEach<T>([&](T& t) { visited.push_back(&t); });
            EXPECT_EQ(Sorted(visited), Sorted(walked)) << type << ": ForEach";
            std::vector<T*> stored;
            world.ForEach<T>([&](T& t) { stored.push_back(&t); }, /*everyStored=*/true);
            EXPECT_EQ(Sorted(stored), Sorted(Walk<T>(world, true))) << type << ": ForEach of every stored";
            return walked.size();
          }};
}

class WorldQueryTest : public ShippedSceneFixture {};

TEST_F(WorldQueryTest, FindsWhatACastOverEveryComponentFindsInTheCity) {
  const QueryCase cases[] = {
      Case<Collider>("Collider (base)"),       Case<BoxCollider>("BoxCollider"),
      Case<Rigidbody>("Rigidbody"),            Case<NavMeshAgent>("NavMeshAgent"),
      Case<MeshRenderer>("MeshRenderer"),      Case<Animator>("Animator"),
      Case<Enemy>("Enemy"),                    Case<HitReceiver>("HitReceiver (base)"),
      Case<Attacker>("Attacker (interface)"),  Case<CharacterLocomotion>("CharacterLocomotion"),
      Case<AudioSource>("AudioSource"),
  };
  Open(kGame);
  t.Seconds(5);  // the population spawns; some objects come and go
  for (const QueryCase& c : cases) EXPECT_GT(c.check(t.world()), 0u) << c.type << " is in the city";

  // Switch off and destroy some of each kind without flushing: both drop out at once.
  std::vector<GameObject*> objects = t.world().AllObjects();
  for (size_t i = 0; i < objects.size(); ++i) {
    GameObject* go = objects[i];
    if (go->IsDestroying() || go->transform().Parent() != nullptr) continue;
    if (i % 7 == 0) go->SetActive(false);
    if (i % 11 == 0) t.world().Destroy(go);
  }
  for (const QueryCase& c : cases) c.check(t.world());
  t.Frames(1);
  for (const QueryCase& c : cases) c.check(t.world());
}

/// A type no query has asked for before: the first query for it is a new one.
struct NeverAskedFor {
  virtual ~NeverAskedFor() = default;
};

// A reader may ask another query while it walks one (the renderer does): a query new to the
// world must not pull the walk's list from under it.
TEST_F(WorldQueryTest, AQueryAskedDuringAWalkLeavesTheWalkWhole) {
  Open(kGame);
  std::vector<Collider*> expected;
  t.world().FindAll(expected);
  size_t walked = 0;
  t.world().ForEach<Collider>([&](Collider&) {
    ++walked;
    std::vector<NeverAskedFor*> none;
    t.world().FindAll(none);
    EXPECT_TRUE(none.empty());
  });
  EXPECT_EQ(walked, expected.size());
}

}  // namespace
