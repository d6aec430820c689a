/*
 * Moves the map markers and the mini map camera with the player, mirrors health into a bar and
 * switches between the mini map and the big map. Start caches the player, camera and storyline and
 * creates the markers, so AIContoller's Awake must have registered its manager by then. While the
 * big map is open, Update refreshes health, limits the zoom and holds the character controller
 * off, leaving markers and controls alone.
 */
#include "presentation/GameUI.h"

#include <algorithm>

#include "core/StoredIndex.h"
#include "platform/character/PlayerHealth.h"
#include "presentation/AIContoller.h"
#include "presentation/MoveMap.h"

namespace {

GameObject* SpawnMarker(const Template* t, std::string_view which) {
  // A missing template is missing configuration, reported like any other.
  if (!t) throw EmptyHandleError(fmt::format("GameUI: mapUI.{} is not set", which));
  return World::Current().Instantiate(*t, Vec3::Zero(), Quat::Identity());
}

void SetActiveIfSet(const Ref<GameObject>& object, bool active) {
  if (GameObject* o = object.Get()) o->SetActive(active);
}

const Quat kFlatOnMap = Quat::Euler(90, 0, 0);

}  // namespace

void GameUI::Start() {
  // Kept as the big map camera's home, which ShowBigMap restores at every call, undoing any move
  // made since.
  curPosBigMap = mapUI.bigMapView->transform().GetPosition();
  PlayerCamera& follow = *AIContoller::manager->playerCamera;
  player = follow.target;
  camera = &follow.transform();
  storyline = Storyline::instance;
  instPlayerIcon = SpawnMarker(mapUI.playerIcon, "playerIcon");
  instMissionIcon = SpawnMarker(mapUI.missionIcon, "missionIcon");
  instTargetIcon = SpawnMarker(mapUI.targetIcon, "targetIcon");
  instShopIcon = SpawnMarker(mapUI.shopIcon, "shopIcon");
}

void GameUI::Update() {
  // The player object goes a moment before a scene load (back to the menu).
  if (!player) return;
  FollowPlayerHealth();
  if (panels.bigMap->ActiveSelf()) {
    Camera& big = *mapUI.bigMapView;
    // MapSize adds to the size without a limit, so the zoom is brought back into range here.
    big.orthographicSize = Mathf::Clamp(big.orthographicSize, kBigMapMinSize, kBigMapMaxSize);
    HoldPlayerInput(true);  // also a kit controller created while the map is open
    return;
  }
  // The panel's own state decides, so a big map closed without ShowBigMap also gives the
  // controller back.
  HoldPlayerInput(false);
  ShowMiniMapUI();
  ShowControls(AIContoller::manager->vehicleCamera->enabled());
}

// Update no longer runs on a disabled component, so a held controller must be released here.
void GameUI::OnDisable() { HoldPlayerInput(false); }

void GameUI::ShowControls(bool driving) const {
  SetActiveIfSet(panels.vehicleControl, driving);
  SetActiveIfSet(panels.playerControl, !driving);
}

void GameUI::PlaceMarker(Transform& marker, Vec3 worldPoint, float height, float pullInHeight) const {
  const Vec3 p = player->GetPosition();
  const float mapHeight = mapUI.mapPlane->GetPosition().y;
  Vec3 place{worldPoint.x, mapHeight + height, worldPoint.z};
  // Measured level with the player, so a height difference never pulls a marker in.
  const float d = Vec3::Distance(p, {worldPoint.x, p.y, worldPoint.z});
  if (d > kMarkerRange) {
    // Keeps the true direction; the height difference shrinks with it.
    const Vec3 centre{p.x, mapHeight + pullInHeight, p.z};
    // A point at twice kMarkerRange is scaled by one half: the marker lands exactly kMarkerRange
    // from the player across the map, at a height midway between `height` and `pullInHeight`.
    place = centre + (place - centre) * (kMarkerRange / d);
  }
  marker.SetPosition(place);
  marker.SetRotation(kFlatOnMap);
}

void GameUI::FollowPlayerHealth() {
  ValueBar* bar = panels.healthBar.Get();
  const PlayerHealth* health = player->gameObject().GetComponent<PlayerHealth>();
  if (!bar || !health) return;
  // The maximum goes first because SetCurrentValue clamps to it: with an old maximum of 100, a
  // health of 140 out of 150 would be stored as 100. At least 1 keeps a zero maxHealth from giving
  // an empty range.
  bar->maxValue = static_cast<float>(std::max(1, health->maxHealth));
  bar->SetCurrentValue(static_cast<float>(health->currentHealth));
}

void GameUI::ShowShopIcon() {
  PlaceMarker(instShopIcon->transform(), mapUI.shopTransform->GetPosition(), kShopMarkerHeight, kShopPullIn);
}

void GameUI::ShowMiniMapUI() {
  const Vec3 p = player->GetPosition();
  const float mapHeight = mapUI.mapPlane->GetPosition().y;

  Transform& arrow = instPlayerIcon->transform();
  arrow.SetRotation(Quat::Euler(90, player->GetEulerAngles().y, 0));
  arrow.SetPosition({p.x, mapHeight + kPlayerMarkerHeight, p.z});

  ShowShopIcon();

  Storyline& story = *storyline;
  // Storyline keeps its index inside the list; an empty list has no mission to mark.
  if (std::optional<size_t> index = StoredIndex(story.currentMission, story.missions.size())) {
    const StoryMission& mission = story.missions[*index];
    if (story.missionStarted) {
      const Vec3 target = mission.objectsToSpawn->GetPosition();
      // The spawn range grows in proportion to the view distance. One of the two calls is made on
      // every frame of a started mission, so both must bear repetition.
      if (Vec3::Distance(p, target) < kObjectsRange * static_cast<float>(AIContoller::manager->viewDistance))
        story.SpawnTheObjects();
      else
        story.DisableTheObjects();
      instTargetIcon->SetActive(true);
      instMissionIcon->SetActive(false);
      PlaceMarker(instTargetIcon->transform(), target, kTargetMarkerHeight, kTargetPullIn);
    } else {
      instMissionIcon->SetActive(true);
      instTargetIcon->SetActive(false);
      PlaceMarker(instMissionIcon->transform(), mission.startLocation->GetPosition(), kMissionMarkerHeight,
                  kMissionPullIn);
    }
  }

  Transform& mini = mapUI.miniMapView->transform();
  // Takes only the yaw of the follow camera, turned by half a circle (30 degrees gives 210), so
  // the view stays straight down.
  mini.SetRotation(Quat::Euler(90, camera->GetEulerAngles().y + 180, 0));
  mini.SetPosition({p.x, mapHeight + kMiniMapCameraHeight, p.z});
}

void GameUI::ShowBigMap(bool active) {
  // Moved home before the drag component is enabled, so that the recentring in its OnEnable has
  // the last word.
  mapUI.bigMapView->transform().SetPosition(curPosBigMap);
  if (auto* drag = mapUI.mapPlane->gameObject().GetComponent<MoveMap>()) {
    // Off first: every opening passes through its OnEnable (the recentring), also when the
    // scene left it enabled while the map was closed.
    drag->SetEnabled(false);
    drag->SetEnabled(active);
  }
  panels.bigMap->SetActive(active);
  panels.miniMap->SetActive(!active);
  // Closing turns both control sets on for the moment; the next Update keeps the one that fits
  // walking or driving.
  SetActiveIfSet(panels.playerControl, !active);
  SetActiveIfSet(panels.vehicleControl, !active);
  HoldPlayerInput(active);
}

void GameUI::MapSize(float value) { mapUI.bigMapView->orthographicSize += value; }

// Safe to repeat each frame: a controller already held is no longer enabled and is passed over,
// and releasing clears the handle, so a later release cannot switch on a controller that something
// else has turned off.
void GameUI::HoldPlayerInput(bool hold) {
  if (hold) {
    // Only a controller that is on: one switched off elsewhere is not ours to switch on later.
    CharacterKitController* kit = CharacterKitController::Instance();
    if (kit && kit->enabled() && !kit->IsDestroying()) {
      kit->SetEnabled(false);
      heldController_ = kit;
    }
  } else if (CharacterKitController* kit = heldController_.Get()) {
    kit->SetEnabled(true);
    heldController_.Reset();
  }
}
