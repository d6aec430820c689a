#pragma once
// The grappling rope: key T shoots a rope from the right hand to the point at the centre of the
// screen (up to 200 m); the tip flies out, then the character is hauled along a straight line
// to the point and set down upright. Sits on the player's object beside PlayerCharacter,
// FreeClimb, Ragdoll, Animator and Rigidbody; the line is a separate two-point LineRenderer.

#include "platform/Engine.h"
#include "platform/character/Animator.h"
#include "platform/character/FreeClimb.h"
#include "platform/character/PlayerCharacter.h"
#include "platform/physics/Camera.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/LineRenderer.h"

class Rope : public Component {
  COMPONENT(Rope)
 public:
  /// How far a shot reaches, in metres.
  static constexpr float kMaxDistance = 200.0f;
  /// The tip has arrived strictly below this distance from the target.
  static constexpr float kTipArrival = 0.02f;
  /// The character is released strictly below this distance from the target.
  static constexpr float kRelease = 1.0f;

  float ropeSpeed = 80;
  float speed = 60;
  Ref<LineRenderer> line;
  bool activateRagdoll = false;
  Ref<PlayerCharacter> controller;
  Ref<FreeClimb> freeClimb;
  Ref<Animator> animator;
  Ref<Rigidbody> rb;
  Ref<Transform> handPosition;
  Vec3 ropePosition;
  Vec3 targetPosition;
  Ref<Camera> cam;
  bool launched = false;
  bool moveCharacter = false;
  bool executeOnce = true;

  static void Describe(TypeBuilder<Rope>& b) {
    b.Field("ropeSpeed", &Rope::ropeSpeed)
        .Field("speed", &Rope::speed)
        .Field("line", &Rope::line)
        .Field("activateRagdoll", &Rope::activateRagdoll);
  }

  void Start() override { Initialize(); }
  void Update() override;

  /// Finds the character's parts on this object, the right hand and the main camera.
  void Initialize();
  /// Point 0 at the hand, point 1 at the tip.
  void SetLinePositions();

 private:
  void Shoot();
  void FlyTip();
  void Haul();
  void Release();
  /// The first hit along the ray within reach that is not part of this character.
  bool AimAt(const Ray& ray, RaycastHit& hit) const;
};
