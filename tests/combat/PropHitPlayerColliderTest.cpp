// Player hit zones: a trigger volume on a moving object knocks the player down when its
// object's body moves faster than 3 m/s, then rests for 5 s.

#include "combat/HitPlayerCollider.h"
#include "platform/character/Ragdoll.h"
#include "tests/combat/PropFixture.h"

namespace props_test {
namespace {

class HitZone : public PropWorld {
 protected:
  HitZone() { Floor(); }

  /// A floating truck at the player's spot moving along +z at `speed`; its hit zone, a long
  /// trigger on a child, keeps overlapping the player for several seconds.
  HitPlayerCollider* Truck(float speed) {
    GameObject* truck = At("Truck", {0, 1.5f, 0});
    truckBody = Body(truck, false, false, 2000);
    GameObject* zone = At("Zone", {}, &truck->transform());
    zoneTrigger = Box(zone, {4, 2.8f, 60}, true);
    auto* hit = zone->AddComponent<HitPlayerCollider>();
    truckBody->SetVelocity({0, 0, speed});
    return hit;
  }
  /// The truck comes by again at `speed`: back at the player's spot, its zone entering anew.
  void DriveThrough(float speed) {
    truckBody->MovePosition({0, 1.5f, 0});
    truckBody->SetVelocity({0, 0, speed});
    zoneTrigger->SetEnabled(false);
    zoneTrigger->SetEnabled(true);
    t.Frames(2);
  }

  Rigidbody* truckBody = nullptr;
  BoxCollider* zoneTrigger = nullptr;
};

struct SpeedCase {
  float speed;
  bool knocked;
};
void PrintTo(const SpeedCase& c, std::ostream* os) { *os << c.speed << " m/s"; }

class HitZoneSpeed : public HitZone, public ::testing::WithParamInterface<SpeedCase> {};

TEST_P(HitZoneSpeed, OnlyFasterThanThreeMetresASecondKnocksThePlayerDown) {
  const SpeedCase c = GetParam();
  Ragdoll* ragdoll = Player({0, 0, 0})->GetComponent<Ragdoll>();
  HitPlayerCollider* zone = Truck(c.speed);
  t.Frames(2);
  ASSERT_EQ(truckBody->GetVelocity().Magnitude(), c.speed);
  EXPECT_EQ(ragdoll->IsActive(), c.knocked);
  EXPECT_EQ(zone->disabled, c.knocked);
  EXPECT_TRUE(Errors().empty()) << ::testing::PrintToString(Errors());
}

INSTANTIATE_TEST_SUITE_P(Speeds, HitZoneSpeed, ::testing::Values(SpeedCase{3.0f, false}, SpeedCase{3.1f, true}));

TEST_F(HitZone, RestsForFiveSecondsAfterAKnockDown) {
  Ragdoll* ragdoll = Player({0, 0, 0})->GetComponent<Ragdoll>();
  HitPlayerCollider* zone = Truck(4);
  t.Frames(2);
  ASSERT_TRUE(ragdoll->IsActive());
  const double knockedAt = Time::GameTime();

  t.Seconds(1);  // the player is up again (it recovers in 0.5 s)
  ASSERT_FALSE(ragdoll->IsActive());
  DriveThrough(4);
  EXPECT_FALSE(ragdoll->IsActive());
  t.Seconds(knockedAt + 4.8 - Time::GameTime());
  DriveThrough(4);
  EXPECT_FALSE(ragdoll->IsActive());
  EXPECT_TRUE(zone->disabled);

  t.Seconds(knockedAt + 5.2 - Time::GameTime());
  EXPECT_FALSE(zone->disabled);
  DriveThrough(4);
  EXPECT_TRUE(ragdoll->IsActive());
}

TEST_F(HitZone, RestsEvenWhenThePlayerHasNoRagdollAndIgnoresEverythingElse) {
  GameObject* stranger = At("Crate", {0, 0.5f, 0});
  Body(stranger, true);
  Box(stranger, {1, 1, 1});
  HitPlayerCollider* zone = Truck(6);
  t.Frames(2);
  EXPECT_FALSE(zone->disabled);  // an untagged body inside: nothing

  Player({0, 0, 0}, /*ragdoll=*/false);
  t.Frames(2);
  EXPECT_TRUE(zone->disabled);
  EXPECT_TRUE(zone->IsInvoking("Enable"));
  EXPECT_TRUE(Errors().empty()) << ::testing::PrintToString(Errors());
}

}  // namespace
}  // namespace props_test
