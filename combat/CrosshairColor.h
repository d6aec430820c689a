#pragma once
// Tints the crosshair red while the screen centre points at an enemy or a vehicle and white
// while it points at anything else (nothing hit: the colour stays), and flashes the hit icon
// for 0.15 s on every hit the player lands. One instance per game scene.

#include <vector>

#include "platform/Engine.h"
#include "platform/physics/Camera.h"
#include "platform/ui/UiImage.h"

class CrosshairColor : public Component {
  COMPONENT(CrosshairColor)
 public:
  /// The registered instance: the first created while the slot is empty or its holder destroyed.
  static inline Ref<CrosshairColor> instance;

  /// Every image that makes up the crosshair.
  std::vector<Ref<UiImage>> crosshairs;
  /// Inactive except while flashing.
  Ref<GameObject> hitIcon;
  /// The main camera, taken at start.
  Ref<Camera> cam;

  void Awake() override;
  void Start() override;
  void Update() override;
  /// Takes the main camera again.
  void Initialize();
  void SetCrosshairColor(Color color);
  /// Starts one flash of its own; flashes are neither merged nor restarted.
  void ShowHitIcon();
  Routine HitIconCoroutine();

  static void Describe(TypeBuilder<CrosshairColor>& b) {
    b.Field("crosshairs", &CrosshairColor::crosshairs)
        .Field("hitIcon", &CrosshairColor::hitIcon)
        .Method<&CrosshairColor::Initialize>("Initialize")
        .Method<&CrosshairColor::ShowHitIcon>("ShowHitIcon");
  }
};
