#pragma once
// Distance culling of traffic: every frame each vehicle in AIContoller's activeVehicles is
// switched off when it is vehicleDistanceField metres or farther from the player, and on
// otherwise. A switched-off vehicle stays listed and counted, and does nothing until it is
// switched on again where it was.

#include "platform/Engine.h"

class MobileOptimization : public Component {
  COMPONENT(MobileOptimization)
 public:
  /// The registered instance (the first live one).
  static inline Ref<MobileOptimization> instance;
  Ref<Transform> playerTransform;
  float vehicleDistanceField = 50.0f;

  static void Describe(TypeBuilder<MobileOptimization>& b) {
    b.Field("playerTransform", &MobileOptimization::playerTransform)
        .Field("vehicleDistanceField", &MobileOptimization::vehicleDistanceField);
  }

  void Awake() override;
  void Update() override;
};
