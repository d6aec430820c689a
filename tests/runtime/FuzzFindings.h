#pragma once
// Inputs the fuzzers found troublesome, kept under fixtures/net/ as <target>-<kind>-<hash>,
// replayed by the regular tests as parameterised cases.

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

namespace fuzz_findings {

/// The kept inputs whose file name starts with `prefix`; none when the folder is missing.
inline std::vector<std::filesystem::path> Find(const std::string& prefix) {
  std::vector<std::filesystem::path> found;
  const auto dir = std::filesystem::path(GAME_SOURCE_DIR) / "tests" / "runtime" / "fixtures" / "net";
  if (std::filesystem::is_directory(dir))
    for (const auto& e : std::filesystem::directory_iterator(dir))
      if (e.path().filename().string().starts_with(prefix)) found.push_back(e.path());
  return found;
}

/// A test name from the file name: gtest accepts only letters, digits and '_'.
inline std::string CaseName(const ::testing::TestParamInfo<std::filesystem::path>& info) {
  std::string n = info.param.filename().string();
  for (char& ch : n)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return n;
}

}  // namespace fuzz_findings
