// The saved keys spelt as they are stored (a renamed key would orphan every existing save) and
// the guards for stored values used as indices (a stale or edited store must not overflow a list).

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>

#include "core/SaveKeys.h"
#include "core/StoredIndex.h"

namespace {
// The extremes of a stored value, used to show that neither guard wraps around when it compares a
// signed number with an unsigned size.
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
}  // namespace

TEST(SaveKeysTest, TheFixedKeysAndTheNonZeroDefaultsAreSpeltAsStored) {
  // Written out letter for letter on purpose, misspellings included.
  const char* const stored[] = {"Money", "Coins", "Mission", "VideoWatched", "Reward",
                                "SavedWeapons", "WeaponsTotalLength", "Rated", "Graphics", "VehicleCount",
                                "HumanCount", "ViewDistance", "HealthLevel", "StrenghtLevel", "ArmorLevel",
                                "Riffle", "Sniper", "Shotgun", "Pistol", "CurrentStoryMission",
                                "SushiCurrentProgress", "SushiCompletedChallenges", "Bubbles", "BubbleIntroShowed",
                                "LoadHouseInterstitial"};
  // Equal sizes are required first, because the loop indexes both lists by the same position; a
  // key added to one list alone stops here.
  ASSERT_EQ(std::size(stored), SaveKeys::kFixedKeys.size());
  for (size_t i = 0; i < SaveKeys::kFixedKeys.size(); ++i) EXPECT_EQ(SaveKeys::kFixedKeys[i], stored[i]) << i;
  // An entry key is the list's prefix followed by the plain index, without padding or separator.
  EXPECT_EQ(SaveKeys::WeaponEntryKey(SaveKeys::Weapons, 10), "Weapons10");

  struct Default {
    std::string_view key;
    int32_t value;
    const char* spelt;
    int32_t expected;
  } defaults[] = {{SaveKeys::Graphics, SaveKeys::GraphicsDefault, "Graphics", 10},
                  {SaveKeys::VehicleCount, SaveKeys::VehicleCountDefault, "VehicleCount", 20},
                  {SaveKeys::HumanCount, SaveKeys::HumanCountDefault, "HumanCount", 8},
                  {SaveKeys::ViewDistance, SaveKeys::ViewDistanceDefault, "ViewDistance", 150}};
  for (const Default& d : defaults) {
    EXPECT_EQ(d.key, d.spelt);
    EXPECT_EQ(d.value, d.expected) << d.spelt;
  }
}

TEST(SaveKeysTest, StoredIndexAcceptsOnlyPositionsInsideTheList) {
  struct Case {
    int32_t value;
    size_t size;
    std::optional<size_t> expected;
  };
  // The size itself is already outside, and an empty list accepts not even 0. The last row uses a
  // list longer than any 32-bit value, so kMax is a valid position there.
  const Case cases[] = {
      {0, 4, 0},
      {3, 4, 3},
      {4, 4, std::nullopt},
      {-1, 4, std::nullopt},
      {0, 0, std::nullopt},
      {kMin, 4, std::nullopt},
      {kMax, 4, std::nullopt},
      {kMax, size_t{1} << 40, static_cast<size_t>(kMax)},
  };
  for (const Case& c : cases) EXPECT_EQ(StoredIndex(c.value, c.size), c.expected) << c.value << " in " << c.size;
}

TEST(SaveKeysTest, ClampedLevelStaysInsideTheTable) {
  struct Case {
    int32_t value;
    size_t levels;
    size_t expected;
  };
  // Values below zero become 0 and values from the level count upwards become the last level, so 3
  // of 3 gives 2. With no levels the result is still 0, so a caller must not index an empty table
  // with it.
  const Case cases[] = {{-5, 3, 0}, {kMin, 3, 0}, {0, 3, 0}, {2, 3, 2}, {3, 3, 2}, {kMax, 3, 2}, {5, 1, 0}, {5, 0, 0}};
  for (const Case& c : cases) EXPECT_EQ(ClampedLevel(c.value, c.levels), c.expected) << c.value << " of " << c.levels;
}
