#include "app/DataFolder.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

std::string ExpectedGameData() {
  // The kernel's link names the real file, whatever folder or symlink the game was started through.
  char self[4096];
  const ssize_t len = readlink("/proc/self/exe", self, sizeof self - 1);
  if (len <= 0) return {};
  const fs::path exe(std::string(self, static_cast<size_t>(len)));
  return (exe.parent_path().parent_path() / "share" / kGameDataName).string();
}

std::string FindGameData() {
  std::error_code ec;
  const std::string data = ExpectedGameData();
  return !data.empty() && fs::is_directory(fs::path(data) / "assets", ec) ? data : std::string();
}
