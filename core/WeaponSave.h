#pragma once
// The kept weapon list in the preference store: entries under base + i, the count under
// base + "TotalLength", and the "SavedWeapons" flag.

#include <string_view>
#include <vector>

/// Writes, for each i in order, entry i under SaveName + i and then the count under
/// SaveName + "TotalLength"; then 1 under "SavedWeapons". An empty list writes only the flag.
void SaveWeapons(const std::vector<int>& weaponsToSave, std::string_view SaveName);

/// Reads the list stored under baseSaveName (absent count: empty; absent entries: 0). Clears nothing.
std::vector<int> GetSavedWeapons(std::string_view baseSaveName);
