#pragma once
// The tornado skill: the key T summons a tornado where the screen centre aims (at most 100 m
// away); the tornado lives 5 s and the skill rests for the same 5 s.

#include "platform/Engine.h"
#include "platform/physics/Camera.h"

class TornadoSkill : public Component {
  COMPONENT(TornadoSkill)
 public:
  /// Expected to carry a trigger volume with a Tornado.
  const Template* tornadoPrefab = nullptr;
  /// The camera through whose screen centre the player aims.
  Ref<Camera> cam;
  /// Resting.
  bool disabled = false;

  void Start() override {}
  void Update() override;
  void Cooldown();
  void Enable();

  static void Describe(TypeBuilder<TornadoSkill>& b) {
    b.Field("tornadoPrefab", &TornadoSkill::tornadoPrefab)
        .Field("cam", &TornadoSkill::cam)
        .Field("disabled", &TornadoSkill::disabled)
        .Method<&TornadoSkill::Enable>("Enable");
  }
};
