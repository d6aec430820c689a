#pragma once
// The game scene's maps and control panels. Every frame while the big map is closed: the
// minimap camera follows the player from above the flat map layer, four markers are placed on
// that layer (player, next story mission, running mission's target, shop; the last three
// pulled in to 90 m around the player), the running mission's objects are switched by
// distance, and the on-foot or driving controls are shown by the vehicle camera's state.
// While the big map is open only its zoom is kept in range, and the character kit's
// controller is switched off so that dragging the map does not turn the player.

#include "missions/Storyline.h"
#include "platform/Engine.h"
#include "platform/character/CharacterKitController.h"
#include "platform/physics/Camera.h"
#include "platform/ui/ValueBar.h"

class GameUI : public Component {
  COMPONENT(GameUI)
 public:
  /// The HUD panels; the two control panels may be left empty.
  struct Panels {
    Ref<GameObject> miniMap;
    Ref<GameObject> bigMap;
    Ref<GameObject> vehicleControl;
    Ref<GameObject> playerControl;
    /// The bar that follows the player's health (every hit, the last one too); may be empty.
    Ref<ValueBar> healthBar;

    static void Describe(TypeBuilder<Panels>& b) {
      b.Field("miniMap", &Panels::miniMap)
          .Field("bigMap", &Panels::bigMap)
          .Field("vehicleControl", &Panels::vehicleControl)
          .Field("playerControl", &Panels::playerControl)
          .Field("healthBar", &Panels::healthBar);
    }
  };

  /// The map references: marker templates, the two map cameras and the map layer.
  struct MapUI {
    const Template* playerIcon = nullptr;
    const Template* missionIcon = nullptr;
    const Template* targetIcon = nullptr;
    const Template* shopIcon = nullptr;
    Ref<Camera> miniMapView;
    /// Orthographic, with a negative size.
    Ref<Camera> bigMapView;
    /// Its height is the base of every marker height.
    Ref<Transform> mapPlane;
    Ref<Transform> shopTransform;

    static void Describe(TypeBuilder<MapUI>& b) {
      b.Field("playerIcon", &MapUI::playerIcon)
          .Field("missionIcon", &MapUI::missionIcon)
          .Field("targetIcon", &MapUI::targetIcon)
          .Field("shopIcon", &MapUI::shopIcon)
          .Field("miniMapView", &MapUI::miniMapView)
          .Field("bigMapView", &MapUI::bigMapView)
          .Field("mapPlane", &MapUI::mapPlane)
          .Field("shopTransform", &MapUI::shopTransform);
    }
  };

  /// Markers farther than this (horizontally) from the player are pulled in to it.
  static constexpr float kMarkerRange = 90;
  // Heights above the map layer.
  static constexpr float kPlayerMarkerHeight = 5;
  static constexpr float kMissionMarkerHeight = 6;
  static constexpr float kTargetMarkerHeight = 5;
  static constexpr float kShopMarkerHeight = 6;
  static constexpr float kMiniMapCameraHeight = 10;
  // Heights of the centres markers are pulled in towards.
  static constexpr float kMissionPullIn = 3;
  static constexpr float kTargetPullIn = 4;
  static constexpr float kShopPullIn = 3;
  /// A running mission's objects are present closer than this share of the view distance.
  static constexpr float kObjectsRange = 0.75f;
  /// The big map's orthographic size range (it works with negative sizes).
  static constexpr float kBigMapMinSize = -1200;
  static constexpr float kBigMapMaxSize = -200;

  static inline Ref<GameObject> instPlayerIcon;
  static inline Ref<GameObject> instMissionIcon;
  static inline Ref<GameObject> instTargetIcon;
  static inline Ref<GameObject> instShopIcon;

  Panels panels;
  MapUI mapUI;
  Ref<Transform> player;
  Ref<Transform> camera;
  Vec3 curPosBigMap;
  Ref<Storyline> storyline;

  static void Describe(TypeBuilder<GameUI>& b) {
    b.Field("panels", &GameUI::panels).Field("mapUI", &GameUI::mapUI);
    // The scene's map and zoom controls.
    b.Method<&GameUI::ShowBigMap>("ShowBigMap").Method<&GameUI::MapSize>("MapSize");
  }

  void Start() override;
  void Update() override;
  void OnDisable() override;

  /// The minimap step: markers, mission objects, minimap camera.
  void ShowMiniMapUI();
  void ShowShopIcon();
  void FollowPlayerHealth();
  /// Opens (true) or closes (false) the big map.
  void ShowBigMap(bool active);
  /// Zooms the big map by adding value to its orthographic size.
  void MapSize(float value);

 private:
  /// Puts a marker over a world point at a height above the map, pulled in beyond the range.
  void PlaceMarker(Transform& marker, Vec3 worldPoint, float height, float pullInHeight) const;
  void ShowControls(bool driving) const;
  /// Switches the character kit's controller off (true) or gives it back (false).
  void HoldPlayerInput(bool hold);

  /// The kit controller this component switched off, to switch on again.
  Ref<CharacterKitController> heldController_;
};
