#pragma once
// The game scene as a designer configures it (player with its inventory, the kit's
// controller, HUD, panels, sound, side-mission counters, ads manager and game manager), read
// from JSON by the real scene loader on every load of scene 1, with a store that records the
// order of writes.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/CoreTypes.h"
#include "core/GameManager.h"
#include "core/MissionProgress.h"
#include "core/SaveKeys.h"
#include "monetisation/Monetisation.h"
#include "monetisation/MonetisationSettings.h"
#include "platform/Prefs.h"
#include "platform/character/KitObjectNames.h"
#include "platform/character/PlayerCharacter.h"
#include "platform/ui/Ui.h"
#include "presentation/SoundTypes.h"
#include "platform/net/Http.h"
#include "tests/support/GameTestWorld.h"

namespace game_test {

/// Inventory indices of the scene's weapons.
namespace Item {
inline constexpr int Pistol = 0, Rifle = 1, Sniper = 2, Shotgun = 3;
}

/// A store that also keeps every write in order.
class RecordingStore final : public PrefsStore {
 public:
  int32_t GetInt(std::string_view key, int32_t def) override {
    auto it = values.find(std::string(key));
    return it == values.end() ? def : it->second;
  }
  void SetInt(std::string_view key, int32_t value) override {
    values[std::string(key)] = value;
    writes.emplace_back(key, value);
  }
  int32_t Get(std::string_view key, int32_t def = 0) { return GetInt(key, def); }
  void Set(std::string_view key, int32_t value) { values[std::string(key)] = value; }
  std::map<std::string, int32_t> values;
  std::vector<std::pair<std::string, int32_t>> writes;
};

/// What the game scene file is built with.
struct SceneConfig {
  int spawnPoints = 3;
  /// The side missions as a JSON array.
  std::string missions = "[]";
  int missionLines = 3;
  std::string scoreForStar = "[3, 5]";
  int starImages = 2;
};

inline Vec3 SpawnPosition(int i) { return {10.0f * static_cast<float>(i) + 1, 2, -5.0f * static_cast<float>(i)}; }
inline float SpawnYaw(int i) { return 30.0f + 90.0f * static_cast<float>(i); }

inline std::string Names(const std::string& prefix, int n) {
  std::string s = "[";
  for (int i = 0; i < n; ++i) s += (i ? ", \"" : "\"") + prefix + std::to_string(i) + "\"";
  return s + "]";
}

inline std::string Children(const std::string& prefix, int n, const std::string& components) {
  std::string s;
  for (int i = 0; i < n; ++i)
    s += std::string(i ? ", " : "") + "{\"name\": \"" + prefix + std::to_string(i) + "\", \"components\": [" + components + "]}";
  return s;
}

inline std::string GameSceneJson(const SceneConfig& c) {
  std::string spawns;
  for (int i = 0; i < c.spawnPoints; ++i) {
    const Vec3 p = SpawnPosition(i);
    spawns += fmt::format("{}{{\"name\": \"Spawn{}\", \"position\": [{}, {}, {}], \"rotation\": [0, {}, 0]}}", i ? ", " : "", i, p.x,
                          p.y, p.z, SpawnYaw(i));
  }
  return R"({"objects": [
    {"name": "Hero", "position": [100, 0, 100], "components": [
      {"type": "Rigidbody", "useGravity": false}, {"type": "PlayerCharacter"}, {"type": "PlayerHealth"},
      {"type": "WeaponInventory", "inventoryScreen": "InventoryScreen", "items": [
        {"name": "Pistol", "type": "Shooter", "icon": "pistolIcon"}, {"name": "Rifle", "type": "Shooter", "icon": "rifleIcon"},
        {"name": "Sniper", "type": "Shooter", "icon": "sniperIcon"}, {"name": "Shotgun", "type": "Shooter", "icon": "shotgunIcon"}]}]},
    {"name": "InventoryScreen"},
    {"name": "KitController", "components": [{"type": "CharacterKitController"}]},
    {"name": "SpawnPoints", "children": [)" +
         spawns + R"(]},
    {"name": "HUD", "children": [
      {"name": "MoneyText", "components": [{"type": "UiText"}]},
      {"name": "WeaponImage", "components": [{"type": "UiImage", "sprite": "startIcon"}]},
      {"name": "MissionTitle", "components": [{"type": "UiText"}]}, )" +
         Children("MissionLine", c.missionLines, R"({"type": "UiText", "text": "old"})") + (c.missionLines ? ", " : "") +
         Children("Star", c.starImages, R"({"type": "UiImage", "color": [0.2, 0.2, 0.2, 1]})") + R"(]},
    {"name": "PauseMenu", "active": false, "components": [{"type": "UiElement"}]},
    {"name": "PauseLoadingPanel", "active": false, "components": [{"type": "UiElement"}]},
    {"name": "Rewarded Weapon", "active": false, "components": [{"type": "UiElement"}]},
    {"name": "Wasted", "active": false},
    {"name": "Sound", "components": [{"type": "AudioSource"}, {"type": "AudioManager",
      "explosionClip": "explosion", "coinEarnedClip": "coin", "cashEarnedClip": "cash", "weaponEarnedClip": "weapon",
      "gameOverClip": "gameOver", "quickWhipSound": "whip", "punchClips": ["punch"]}]},
    {"name": "Music", "components": [{"type": "AudioSource"}, {"type": "InGameMusic", "musicTracks": ["track"]}]},
    {"name": "Counters", "components": [{"type": "MissionProgress"}]},
    {"name": "Ads", "components": [{"type": "AdsManager"}]},
    {"name": "GameManager", "components": [{"type": "GameManager", "player": "Hero", "currentWeaponImage": "WeaponImage",
      "unarmedSprite": "unarmed", "moneyText": "MoneyText", "wastedPanel": "Wasted", "debrisMaterial": "debris",
      "missions": )" +
         c.missions + R"(, "missionTitleText": "MissionTitle", "missionText": )" + Names("MissionLine", c.missionLines) +
         R"(, "starImages": )" + Names("Star", c.starImages) + R"(, "unlockedStarColor": [1, 0.8, 0, 1], "scoreForStar": )" +
         c.scoreForStar + R"(, "spawnPoints": )" + Names("SpawnPoints/Spawn", c.spawnPoints) + R"(}]}
  ]})";
}

inline constexpr const char* kAssetsJson = R"({"assets": {
  "Material": [{"name": "debris", "color": [0.1, 0.1, 0.1, 1]}],
  "Sprite": [{"name": "startIcon"}, {"name": "unarmed"}, {"name": "pistolIcon"}, {"name": "rifleIcon"},
             {"name": "sniperIcon"}, {"name": "shotgunIcon"}],
  "AudioClip": [{"name": "explosion", "length": 2}, {"name": "coin", "length": 0.5}, {"name": "cash", "length": 0.5},
                {"name": "weapon", "length": 0.5}, {"name": "gameOver", "length": 3}, {"name": "whip", "length": 0.3},
                {"name": "punch", "length": 0.2}, {"name": "track", "length": 100}]}})";

/// Ads that end after one real second, so a test need not run long.
inline GameSystemsOptions QuickAds() {
  GameSystemsOptions o;
  o.ads.placements = {{std::string(Advertisement::DefaultPlacementId), {true, ShowResult::Finished, 1.0}},
                      {std::string(RewardedPlacementId), {true, ShowResult::Finished, 1.0}}};
  return o;
}

/// A network that never answers: the scene's ads manager waits for its document for the whole
/// test, whatever the working folder (the shipped file found or not) and the machine's speed.
class SilentHttp final : public HttpClient {
 public:
  void Start(std::shared_ptr<HttpRequest>) override {}
};

class GameSceneTest : public ::testing::Test {
 protected:
  GameSceneTest() {
    Http::SetClient(&http);
    Prefs::SetStore(&store);
    RegisterCoreTypes(t.world());
    RegisterSoundTypes(t.world());
    RegisterMonetisationTypes(t.world());
    t.LoadJson(kAssetsJson, "assets.json");
    t.world().RegisterScene(0, [this](World& w) {
      w.CreateObject("MenuRoot");
      timeScaleAtMenuLoad = w.TimeScale();
    });
    t.world().RegisterScene(1, [this](World& w) { w.LoadObjectsFromText(GameSceneJson(config), "Game.json"); });
  }

  /// Loads the game scene now and runs the frame in which it starts.
  void Open() {
    t.world().LoadSceneNow(1);
    t.Frames(1);
    MarkStart();
  }
  /// Game and real time count from the frame in which the scene started.
  void MarkStart() {
    start = t.world().GameTime();
    realStart = t.world().RealtimeSinceStartup();
  }
  /// Runs frames until `s` seconds of game time have passed since the start.
  void RunUntil(double s) {
    while (t.world().GameTime() < start + s) t.Frames(1);
  }
  double SinceStart() { return t.world().GameTime() - start; }

  GameManager& gm() { return *GameManager::instance; }
  WeaponInventory& Inventory() { return *gm().player->GetComponent<WeaponInventory>(); }
  InventoryItem& ItemAt(int i) { return *Inventory().GetItem(i); }
  /// The item drawn in the right hand (area 0), or nullptr.
  InventoryItem* Drawn() { return Inventory().CurrentItem(0); }
  UiText& Text(const std::string& name) { return *t.world().Find(name)->GetComponent<UiText>(); }
  const Sprite* Icon() { return t.world().Find("WeaponImage")->GetComponent<UiImage>()->sprite; }
  const Sprite* SpriteNamed(const std::string& name) { return static_cast<const Sprite*>(t.world().FindAsset("Sprite", name)); }
  static bool Shown(const char* element) { return UiElements::IsShown(element, "My UI"); }
  /// Objects of that name, destroyed ones aside.
  int CountNamed(std::string_view name) {
    int n = 0;
    for (GameObject* o : t.world().AllObjects()) n += o->name == name && !o->IsDestroying();
    return n;
  }
  /// Writes of one key, in order.
  std::vector<int32_t> WritesOf(std::string_view key) {
    std::vector<int32_t> v;
    for (const auto& [k, value] : store.writes)
      if (k == key) v.push_back(value);
    return v;
  }
  struct Equip {
    std::string item;
    /// Game and real seconds since the start.
    double game = 0, real = 0;
  };
  /// Records every equip of the current inventory.
  void RecordEquips(std::vector<Equip>& out) {
    Inventory().AddItemEquippedListener(nullptr, [this, &out](int, InventoryItem* item) {
      out.push_back({item->name, SinceStart(), t.world().RealtimeSinceStartup() - realStart});
    });
  }

  ~GameSceneTest() override {
    if (Http::Client() == &http) Http::SetClient(nullptr);
  }

  RecordingStore store;
  SceneConfig config;
  GameTestWorld t{QuickAds()};
  SilentHttp http;
  double start = 0, realStart = 0;
  float timeScaleAtMenuLoad = -1;
};

}  // namespace game_test
