#pragma once
// Every preference key the game reads or writes, in one place; nothing else spells a key.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace SaveKeys {

inline constexpr std::string_view Money = "Money";
inline constexpr std::string_view Coins = "Coins";
inline constexpr std::string_view Mission = "Mission";
inline constexpr std::string_view VideoWatched = "VideoWatched";
inline constexpr std::string_view Reward = "Reward";
inline constexpr std::string_view SavedWeapons = "SavedWeapons";
inline constexpr std::string_view WeaponsTotalLength = "WeaponsTotalLength";
inline constexpr std::string_view Rated = "Rated";
inline constexpr std::string_view Graphics = "Graphics";
inline constexpr std::string_view VehicleCount = "VehicleCount";
inline constexpr std::string_view HumanCount = "HumanCount";
inline constexpr std::string_view ViewDistance = "ViewDistance";
inline constexpr std::string_view HealthLevel = "HealthLevel";
inline constexpr std::string_view StrenghtLevel = "StrenghtLevel";  // sic: the stored key is misspelt
inline constexpr std::string_view ArmorLevel = "ArmorLevel";
inline constexpr std::string_view Riffle = "Riffle";  // sic: owned flag of the assault rifle
inline constexpr std::string_view Sniper = "Sniper";
inline constexpr std::string_view Shotgun = "Shotgun";
inline constexpr std::string_view Pistol = "Pistol";
inline constexpr std::string_view CurrentStoryMission = "CurrentStoryMission";
inline constexpr std::string_view SushiCurrentProgress = "SushiCurrentProgress";
inline constexpr std::string_view SushiCompletedChallenges = "SushiCompletedChallenges";
inline constexpr std::string_view Bubbles = "Bubbles";
inline constexpr std::string_view BubbleIntroShowed = "BubbleIntroShowed";
inline constexpr std::string_view LoadHouseInterstitial = "LoadHouseInterstitial";

/// Base key of the kept weapon list: entries under "Weapons0", "Weapons1", ...
inline constexpr std::string_view Weapons = "Weapons";
/// Suffix of a weapon list's count key: base + "TotalLength".
inline constexpr std::string_view TotalLength = "TotalLength";

/// The fixed keys (the numbered weapon entries aside).
// clang-format off
inline constexpr std::array<std::string_view, 25> kFixedKeys = {
    Money, Coins, Mission, VideoWatched, Reward,
    SavedWeapons, WeaponsTotalLength, Rated, Graphics, VehicleCount,
    HumanCount, ViewDistance, HealthLevel, StrenghtLevel, ArmorLevel,
    Riffle, Sniper, Shotgun, Pistol, CurrentStoryMission,
    SushiCurrentProgress, SushiCompletedChallenges, Bubbles, BubbleIntroShowed, LoadHouseInterstitial};
// clang-format on

static_assert(WeaponsTotalLength.substr(0, Weapons.size()) == Weapons &&
              WeaponsTotalLength.substr(Weapons.size()) == TotalLength);

namespace detail {
constexpr bool AllDistinct(const auto& keys) {
  for (size_t i = 0; i < keys.size(); ++i)
    for (size_t j = i + 1; j < keys.size(); ++j)
      if (keys[i] == keys[j]) return false;
  return true;
}
}  // namespace detail
static_assert(detail::AllDistinct(kFixedKeys), "two keys share a spelling");

// Defaults that are not 0 (every other key reads 0 when absent).
inline constexpr int32_t GraphicsDefault = 10;  // no level chosen yet
inline constexpr int32_t VehicleCountDefault = 20;
inline constexpr int32_t HumanCountDefault = 8;
inline constexpr int32_t ViewDistanceDefault = 150;

/// Entry i of a weapon list: the base followed by i in decimal without leading zeros.
inline std::string WeaponEntryKey(std::string_view base, size_t index) {
  std::string key(base);
  key += std::to_string(index);
  return key;
}

/// The count key of a weapon list: the base followed by "TotalLength".
inline std::string WeaponCountKey(std::string_view base) {
  std::string key(base);
  key += TotalLength;
  return key;
}

}  // namespace SaveKeys
