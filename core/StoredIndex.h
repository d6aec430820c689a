#pragma once
// Guards for readers that use a stored value as an index: a hand-edited or stale store must
// never send them outside their list.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>

/// The value as an index into a list of listSize entries, or nullopt when outside [0, listSize).
constexpr std::optional<size_t> StoredIndex(int32_t value, size_t listSize) {
  if (value < 0 || static_cast<size_t>(value) >= listSize) return std::nullopt;
  return static_cast<size_t>(value);
}

/// The value as a level of a table of `levels` entries: negative gives 0, beyond gives the last;
/// 0 for an empty table.
constexpr size_t ClampedLevel(int32_t value, size_t levels) {
  if (levels == 0 || value < 0) return 0;
  return std::min(static_cast<size_t>(value), levels - 1);
}
