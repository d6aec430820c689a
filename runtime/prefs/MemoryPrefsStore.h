#pragma once
// A preference store that lives in memory only: for tests, and the fallback when no file
// can be used.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/Prefs.h"

/// Hash that lets maps keyed by std::string be searched with a string_view (no temporary string).
struct PrefsKeyHash {
  using is_transparent = void;
  size_t operator()(std::string_view key) const noexcept { return std::hash<std::string_view>{}(key); }
};

class MemoryPrefsStore final : public PrefsStore {
 public:
  int32_t GetInt(std::string_view key, int32_t def) override;
  void SetInt(std::string_view key, int32_t value) override;

  /// Number of keys held.
  size_t Size() const { return values_.size(); }

 private:
  std::unordered_map<std::string, int32_t, PrefsKeyHash, std::equal_to<>> values_;
};
