#pragma once
// The collaborators the game scene gives enemies and pedestrians, as scene text: the named
// assets their templates reference, and the population manager (on an object "Rig"), game
// manager (of a player "Hero") with the loot and effect templates, counters, sound, storyline
// and crosshair. Shared by the enemy tests and the fight benchmark; each adds its own player,
// camera rig and ground.

#include <string>
#include <string_view>

namespace enemy_scene {

/// The named assets the templates reference, as the game scene declares them.
inline constexpr const char* kAssetsJson = R"({"assets": {
  "AudioClip": [{"name": "pedestrian_death_1", "length": 1.5}, {"name": "pedestrian_death_2", "length": 2.0},
                {"name": "pistol_shot", "length": 0.3}, {"name": "explosion", "length": 2}, {"name": "punch", "length": 0.2}],
  "Material": [{"name": "police_paint"}, {"name": "ambulance_paint"}, {"name": "car_paint"}, {"name": "vehicle_glass"},
               {"name": "vehicle_tyre"}, {"name": "debris"}, {"name": "skin"}, {"name": "pedestrian_clothes"},
               {"name": "police_uniform"}, {"name": "swat_armour"}, {"name": "mafia_suit"}, {"name": "mafia_hat"},
               {"name": "cash"}, {"name": "coin"}, {"name": "weapon_pickup"}]}})";

/// The collaborator objects, comma-separated, for the end of an "objects" list.
inline constexpr const char* kCollaboratorsJson = R"(
  {"name": "Population", "components": [{"type": "AIContoller", "player": "Rig", "playerCamera": "Rig"}]},
  {"name": "Spawn"}, {"name": "Wasted", "active": false},
  {"name": "Title", "components": [{"type": "UiText"}]},
  {"name": "Line0", "components": [{"type": "UiText"}]}, {"name": "Line1", "components": [{"type": "UiText"}]},
  {"name": "Manager", "components": [{"type": "GameManager", "enabled": false, "player": "Hero", "spawnPoints": ["Spawn"],
    "wastedPanel": "Wasted", "missionTitleText": "Title", "missionText": ["Line0", "Line1"], "scoreForStar": [1000000],
    "cashPrefab": "templates/cash_pickup.json", "pickupPistolPrefab": "templates/pistol_pickup.json",
    "pickupRifflePrefab": "templates/rifle_pickup.json", "pickupSniperPrefab": "templates/sniper_pickup.json",
    "pickupRpgPrefab": "templates/rpg_pickup.json", "explosion": "templates/explosion.json",
    "vehicleSmoke": "templates/vehicle_smoke.json"}]},
  {"name": "Counters", "components": [{"type": "MissionProgress"}]},
  {"name": "Sound", "components": [{"type": "AudioSource"},
    {"type": "AudioManager", "explosionClip": "explosion", "punchClips": ["punch"]}]},
  {"name": "StoryStart", "active": false},
  {"name": "Story", "components": [{"type": "Storyline", "missions": [
    {"missionType": "Kill", "amount": 1000000, "startLocation": "StoryStart"}]}]},
  {"name": "HitIcon", "active": false},
  {"name": "Crosshair", "components": [{"type": "CrosshairColor", "hitIcon": "HitIcon"}]}
)";

/// Scene text holding `objects` (comma-separated) followed by the collaborators.
inline std::string SceneWith(std::string_view objects) {
  return std::string(R"({"objects": [)") + std::string(objects) + "," + kCollaboratorsJson + "]}";
}

}  // namespace enemy_scene
