#pragma once
// A simulated body. Dynamic bodies write their simulated placement back to the transform;
// kinematic bodies follow their transform. Colliders on the object and below it (down to
// the next body) make up its shape.

#include "platform/Engine.h"

struct RigidbodyBackend;  // owned by the physics runtime

enum class ForceMode { Force, Impulse, VelocityChange, Acceleration };

class Rigidbody : public Component {
  COMPONENT(Rigidbody)
 public:
  ~Rigidbody() override;
  float mass = 1.0f;
  bool isKinematic = false;
  bool useGravity = true;
  float drag = 0.0f;
  float angularDrag = 0.05f;
  /// Keeps the body upright (characters).
  bool freezeRotation = false;

  static void Describe(TypeBuilder<Rigidbody>& b) {
    b.Field("mass", &Rigidbody::mass)
        .Field("isKinematic", &Rigidbody::isKinematic)
        .Field("useGravity", &Rigidbody::useGravity)
        .Field("drag", &Rigidbody::drag)
        .Field("angularDrag", &Rigidbody::angularDrag)
        .Field("freezeRotation", &Rigidbody::freezeRotation);
  }

  bool IsKinematic() const { return isKinematic; }
  /// Switches between kinematic and dynamic.
  void SetKinematic(bool kinematic);
  Vec3 GetVelocity() const;
  void SetVelocity(Vec3 v);
  Vec3 GetAngularVelocity() const;
  void SetAngularVelocity(Vec3 w);
  /// Force (continuous, applied over the next step), Impulse, VelocityChange or Acceleration.
  void AddForce(Vec3 force, ForceMode mode = ForceMode::Force);
  void AddTorque(Vec3 torque, ForceMode mode = ForceMode::Force);
  /// Teleports the body (and its transform).
  void MovePosition(Vec3 position);

  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

  RigidbodyBackend* backend = nullptr;
};
