// The Prefs facade: forwards to the installed store.

#include "platform/Prefs.h"

#include "platform/Log.h"

namespace {
PrefsStore* g_store = nullptr;
// One error per period without a store, so a game running store-less does not flood the log.
bool g_reportedMissingStore = false;
}  // namespace

int32_t Prefs::GetInt(std::string_view key, int32_t def) { return g_store ? g_store->GetInt(key, def) : def; }

void Prefs::SetInt(std::string_view key, int32_t value) {
  if (g_store) {
    g_store->SetInt(key, value);
    return;
  }
  if (!g_reportedMissingStore) {
    g_reportedMissingStore = true;
    Log::Error("Prefs: no preference store is installed; the value written under \"{}\" is dropped", key);
  }
}

void Prefs::SetStore(PrefsStore* store) {
  g_store = store;
  g_reportedMissingStore = false;
}

PrefsStore* Prefs::Store() { return g_store; }
