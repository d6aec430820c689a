#pragma once
// A game scene part for the story missions: the player, the game manager with its mission
// panel, the sound manager, the storyline's screens and a chain of missions, each with a start
// point and an object group, all from one scene snippet. Visitors touch triggers through real
// physics.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "core/CoreTypes.h"
#include "core/GameManager.h"
#include "missions/StoryTypes.h"
#include "missions/Storyline.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/ui/UiText.h"
#include "presentation/SoundTypes.h"
#include "tests/support/GameSceneFixture.h"

struct MissionSetup {
  const char* type;
  int amount;
  int award;
};

class StoryFixture : public GameSceneFixture {
 protected:
  StoryFixture() {
    RegisterCoreTypes(t.world());
    RegisterSoundTypes(t.world());
    RegisterStoryTypes(t.world());
  }

  /// Loads the scene with these missions (start point i at StartPosition(i)) and starts it.
  void Load(const std::vector<MissionSetup>& missions) {
    std::string starts, groups, list;
    for (size_t i = 0; i < missions.size(); ++i) {
      const std::string n = std::to_string(i);
      const Vec3 p = StartPosition(i);
      starts += (i ? "," : "") + std::string(R"({"name": "Start)") + n + R"(", "active": false, "position": [)" +
                std::to_string(p.x) + ", " + std::to_string(p.y) + ", " + std::to_string(p.z) +
                R"(], "components": [{"type": "BoxCollider", "isTrigger": true, "size": [2, 2, 2]},
                   {"type": "MissionStartPoint"}]})";
      groups += (i ? "," : "") + std::string(R"({"name": "Objects)") + n + R"(", "position": [0, 0, -60]})";
      list += (i ? "," : "") + std::string(R"({"missionType": ")") + missions[i].type +
              R"(", "amount": )" + std::to_string(missions[i].amount) + R"(, "award": )" +
              std::to_string(missions[i].award) + R"(, "startLocation": "Start)" + n +
              R"(", "objectsToSpawn": "Objects)" + n + R"("})";
    }
    t.LoadJson(R"({"assets": {"AudioClip": )" + GameSceneParts::kClips + R"(},
      "objects": [)" + GameSceneParts::Player(R"({"name": "Pistol", "type": "Shooter"})") + R"(,
      {"name": "Spawn0"},
      {"name": "Hud", "children": [
        {"name": "Money", "components": [{"type": "UiText"}]},
        {"name": "Title", "components": [{"type": "UiText"}]},
        {"name": "Line0", "components": [{"type": "UiText"}]},
        {"name": "Line1", "components": [{"type": "UiText"}]},
        {"name": "Line2", "components": [{"type": "UiText", "text": "untouched"}]},
        {"name": "Notification", "active": false, "components": [
          {"type": "UiElement", "elementName": "MissionStartedNotification"}, {"type": "UiText"}]},
        {"name": "Success", "active": false, "components": [{"type": "UiElement", "elementName": "MissionSuccess"}],
         "children": [{"name": "Time", "components": [{"type": "UiText"}]},
                      {"name": "Reward", "components": [{"type": "UiText"}]}]}]},
      {"name": "Game", "components": [
        {"type": "GameManager", "player": "CharacterKitPlayer", "moneyText": "Hud/Money",
         "missionTitleText": "Hud/Title", "missionText": ["Hud/Line0", "Hud/Line1", "Hud/Line2"],
         "spawnPoints": ["Spawn0"]},
        {"type": "MissionProgress"}]},
      )" + GameSceneParts::kSound + ",\n" +
              starts + "," + groups + R"(,
      {"name": "Story", "components": [{"type": "Storyline", "missions": [)" + list + R"(],
        "timeText": "Hud/Success/Time", "rewardText": "Hud/Success/Reward",
        "missionStartedNotificationText": "Hud/Notification",
        "green": [0, 0.8, 0, 1], "purple": [0.5, 0, 0.5, 1]}]}]})");
    t.Frames(1);
  }

  static Vec3 StartPosition(size_t i) { return {10.0f * static_cast<float>(i) + 10.0f, 1, 20}; }

  Storyline& Story() { return *Storyline::instance; }
  /// A text by path from a root ("Hud/Line0"), active or not.
  UiText& Text(const std::string& path) {
    const size_t slash = path.find('/');
    GameObject& root = Named(path.substr(0, slash));
    Transform* tr = slash == std::string::npos ? &root.transform() : root.transform().Find(path.substr(slash + 1));
    if (!tr) throw std::runtime_error("no object " + path);
    return *tr->gameObject().GetComponent<UiText>();
  }
  UiText& Title() { return Text("Hud/Title"); }
  UiText& Line(int i) { return Text("Hud/Line" + std::to_string(i)); }

  /// A kinematic body whose collider sits on a child: the root and the child carry the tags.
  GameObject* Visitor(const std::string& name, const std::string& rootTag, const std::string& partTag, Vec3 at) {
    GameObject* root = t.Object(name);
    root->tag = rootTag;
    root->transform().SetPosition(at);
    root->AddComponent<Rigidbody>()->isKinematic = true;
    GameObject* part = t.Object(name + "Part");
    part->tag = partTag;
    part->transform().SetParent(&root->transform(), false);
    part->AddComponent<BoxCollider>()->size = {0.6f, 0.6f, 0.6f};
    return root;
  }
};
