#pragma once
// A deterministic world with physics and scripted input, a player built from a scene snippet
// (as the game scene configures it), and a hit receiver that records what reaches it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kits/input/InputSystem.h"
#include "platform/character/Animator.h"
#include "platform/character/CharacterKitController.h"
#include "platform/character/CharacterTypes.h"
#include "platform/character/FreeClimb.h"
#include "platform/character/HitReceiver.h"
#include "platform/character/PlayerAttack.h"
#include "platform/character/PlayerCharacter.h"
#include "platform/character/PlayerHealth.h"
#include "platform/character/Ragdoll.h"
#include "platform/character/WeaponInventory.h"
#include "platform/physics/Camera.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"
#include "runtime/physics/PhysicsSystem.h"
#include "tests/support/TestWorld.h"

/// Item indices of the fixture's inventory: the game's four weapons, then two more.
namespace FixtureItem {
inline constexpr int Pistol = 0, Rifle = 1, Sniper = 2, Shotgun = 3, Bat = 4, Medkit = 5;
}

struct ReceivedHit {
  int value = 0;
  int reactionId = 0;
  Transform* sender = nullptr;
  bool hasAttacker = false;
  bool armed = false;
};

/// Calls the base first, as the game's receiver does, then records the hit.
class RecordingReceiver : public HitReceiver {
  COMPONENT(RecordingReceiver)
 public:
  std::vector<ReceivedHit> hits;
  void ReceiveHit(DamageInfo& damage, Attacker* attacker) override {
    HitReceiver::ReceiveHit(damage, attacker);
    hits.push_back({damage.value, damage.reactionId, damage.sender.Get(), attacker != nullptr, attacker && attacker->IsArmed()});
  }
};

class CharacterFixture : public ::testing::Test {
 protected:
  CharacterFixture() {
    RegisterPhysicsTypes(t.world());
    RegisterCharacterTypes(t.world());
  }

  /// A static floor whose top is at y = 0.
  GameObject* Floor() {
    GameObject* floor = At("Floor", {0, -0.5f, 0});
    Box(floor, {200, 1, 200});
    return floor;
  }

  /// The player as a scene configures it, standing at `at`, started.
  GameObject* Player(Vec3 at = {}) {
    auto objects = t.LoadJson(R"({"objects": [{"name": "Hero", "components": [
        {"type": "Rigidbody", "mass": 70},
        {"type": "CapsuleCollider", "radius": 0.3, "height": 1.8, "center": [0, 0.9, 0]},
        {"type": "Animator"}, {"type": "PlayerCharacter"}, {"type": "PlayerHealth"}, {"type": "PlayerAttack"},
        {"type": "Ragdoll"}, {"type": "FreeClimb"},
        {"type": "WeaponInventory", "items": [
          {"name": "Pistol", "type": "Shooter"}, {"name": "Rifle", "type": "Shooter"},
          {"name": "Sniper", "type": "Shooter"}, {"name": "Shotgun", "type": "Shooter"},
          {"name": "Bat", "type": "Melee"}, {"name": "Medkit", "type": "Generic"}]}],
      "children": [{"name": "Armature", "children": [{"name": "RightHand", "position": [0.3, 1.3, 0.2]}]}]}]})");
    GameObject* player = objects.at(0);
    player->transform().SetPosition(at);
    t.Frames(1);
    return player;
  }

  /// The main camera at `at`, looking along +z.
  Camera* MainCamera(Vec3 at) {
    GameObject* go = At("Main Camera", at);
    go->tag = "MainCamera";
    return go->AddComponent<Camera>();
  }

  /// A kinematic body at `at` whose collider sits on a child object of size `size`.
  struct Target {
    GameObject* root;
    GameObject* part;
  };
  Target BodyWithChildCollider(Vec3 at, Vec3 size) {
    GameObject* root = At("Target", at);
    Body(root, true);
    GameObject* part = At("Torso", {}, &root->transform());
    Box(part, size);
    return {root, part};
  }

  GameObject* At(const std::string& name, Vec3 position, Transform* parent = nullptr) {
    GameObject* go = t.Object(name);
    if (parent) go->transform().SetParent(parent, false);
    go->transform().SetLocalPosition(position);
    return go;
  }
  BoxCollider* Box(GameObject* go, Vec3 size) {
    auto* c = go->AddComponent<BoxCollider>();
    c->size = size;
    return c;
  }
  Rigidbody* Body(GameObject* go, bool kinematic) {
    auto* rb = go->AddComponent<Rigidbody>();
    rb->isKinematic = kinematic;
    return rb;
  }
  long long NextFrame() { return t.world().FrameCount() + 1; }

  TestWorld t;
  PhysicsSystem physics{t.world()};
  ScriptedInput script;
  InputSystem input{t.world(), &script};
};
