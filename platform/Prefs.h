#pragma once
// The persistent preference store: 32-bit signed integers under case-sensitive text keys.
// A written value is visible to the next read at once; it is durable once the frame in
// which it was written has ended.

#include <cstdint>
#include <string_view>

/// The store behind Prefs (the runtime supplies one; tests may use an in-memory one).
class PrefsStore {
 public:
  virtual ~PrefsStore() = default;
  /// The stored value, or def when the key is absent.
  virtual int32_t GetInt(std::string_view key, int32_t def) = 0;
  /// Stores value under key, replacing any earlier one.
  virtual void SetInt(std::string_view key, int32_t value) = 0;
};

struct Prefs {
  /// The stored value, or def when absent.
  static int32_t GetInt(std::string_view key, int32_t def = 0);
  /// Stores a value.
  static void SetInt(std::string_view key, int32_t value);
  /// Installs the store (not owned); nullptr removes it.
  static void SetStore(PrefsStore* store);
  static PrefsStore* Store();
};
