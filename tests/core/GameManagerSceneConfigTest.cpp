// Scene configuration the game manager needs is checked when the scene loads: a game scene
// without spawn points fails to load, naming the file, the object and the field, and leaves
// nothing of itself behind.

#include <gtest/gtest.h>

#include <string>

#include "tests/core/GameManagerFixture.h"

namespace game_test {
namespace {

TEST_F(GameSceneTest, AGameSceneWithoutSpawnPointsFailsToLoadNamingTheField) {
  config.spawnPoints = 0;
  const size_t before = t.world().LiveObjectCount();
  try {
    t.world().LoadSceneNow(1);
    FAIL() << "the scene loaded";
  } catch (const SceneLoadError& e) {
    const std::string what = e.what();
    for (const char* part : {"Game.json", "object 'GameManager'", "component 'GameManager'", "field 'spawnPoints'", "must not be empty"})
      EXPECT_NE(what.find(part), std::string::npos) << part << " in: " << what;
  }
  EXPECT_EQ(t.world().LiveObjectCount(), before) << "all or nothing";
  EXPECT_FALSE(GameManager::instance);
  t.Frames(1);
  EXPECT_FALSE(GameManager::instance);

  config.spawnPoints = 1;
  Open();
  EXPECT_TRUE(GameManager::instance) << "one spawn point is enough";
}

}  // namespace
}  // namespace game_test
