#pragma once
// Where the game's data lives: beside its own executable, so an installed game and one run
// from its build folder both find their assets from any working folder.

#include <string>

/// Name of the game's folder under the data folder (share/citygame).
inline constexpr const char* kGameDataName = "citygame";

/// Where the running executable's data folder should be: `<its folder>/../share/citygame`.
std::string ExpectedGameData();

/// `ExpectedGameData()` when it holds an `assets` folder; empty otherwise.
std::string FindGameData();
