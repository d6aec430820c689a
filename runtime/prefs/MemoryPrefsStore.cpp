/*
 * Serves preferences from a hash map, building a key string only when a key is first stored.
 */
#include "runtime/prefs/MemoryPrefsStore.h"

int32_t MemoryPrefsStore::GetInt(std::string_view key, int32_t def) {
  auto it = values_.find(key);
  return it == values_.end() ? def : it->second;
}

void MemoryPrefsStore::SetInt(std::string_view key, int32_t value) {
  auto it = values_.find(key);
  if (it != values_.end())
    it->second = value;
  else
    values_.emplace(std::string(key), value);
}
