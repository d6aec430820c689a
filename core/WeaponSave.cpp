#include "core/WeaponSave.h"

#include <cstdint>
#include <string>

#include "core/SaveKeys.h"
#include "platform/Log.h"
#include "platform/Prefs.h"

static_assert(sizeof(int) == sizeof(int32_t), "weapon entries are stored as 32-bit integers");

namespace {
// Far beyond any list the game saves (one entry per weapon gained in a run); a larger stored
// count can only come from a damaged or edited store and must not become a huge allocation.
constexpr int32_t kMaxSavedWeapons = 1 << 16;
}  // namespace

void SaveWeapons(const std::vector<int>& weaponsToSave, std::string_view SaveName) {
  const auto count = static_cast<int32_t>(weaponsToSave.size());
  const std::string countKey = SaveKeys::WeaponCountKey(SaveName);
  for (size_t i = 0; i < weaponsToSave.size(); ++i) {
    Prefs::SetInt(SaveKeys::WeaponEntryKey(SaveName, i), weaponsToSave[i]);
    Prefs::SetInt(countKey, count);
  }
  Prefs::SetInt(SaveKeys::SavedWeapons, 1);
}

std::vector<int> GetSavedWeapons(std::string_view baseSaveName) {
  const std::string countKey = SaveKeys::WeaponCountKey(baseSaveName);
  const int32_t count = Prefs::GetInt(countKey, 0);
  if (count < 0 || count > kMaxSavedWeapons) {
    Log::Warning("Saved weapon list \"{}\" has an impossible length {}; no weapons are restored", countKey, count);
    return {};
  }
  std::vector<int> weapons(static_cast<size_t>(count));
  for (size_t i = 0; i < weapons.size(); ++i) weapons[i] = Prefs::GetInt(SaveKeys::WeaponEntryKey(baseSaveName, i), 0);
  return weapons;
}
