/*
 * Builds per-user paths as plain strings; nothing here creates a folder or checks that one exists.
 * Each folder function asks the injected lookup for its own XDG variable first, then appends a
 * fixed tail to HOME. An empty string means neither was usable, and callers must test for it
 * before joining.
 */
#include "runtime/prefs/DataPaths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace {
std::optional<std::string> PasswdHome() {
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  // A user without an entry gives return code 0 and a null result, so both are tested.
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir)
    return std::nullopt;
  // pw_dir points into buffer, which dies on return, hence the copy.
  return std::string(found->pw_dir);
}

// XDG: relative paths in these variables are invalid and must be ignored.
std::optional<std::string> AbsoluteFolder(const EnvLookup& env, std::string_view name) {
  std::optional<std::string> value = env(name);
  if (!value || value->empty() || value->front() != '/') return std::nullopt;
  while (value->size() > 1 && value->back() == '/') value->pop_back();
  return value;
}

// folder must not be empty, because back() needs a character; every caller here ensures that.
std::string Join(std::string folder, std::string_view tail) {
  if (folder.back() != '/') folder += '/';
  folder += tail;
  return folder;
}
}  // namespace

EnvLookup ProcessEnv() {
  return [](std::string_view name) -> std::optional<std::string> {
    // getenv needs a terminated string, which a string_view does not promise.
    std::string n(name);
    if (const char* v = std::getenv(n.c_str()); v && *v) return std::string(v);
    if (name == "HOME") return PasswdHome();
    return std::nullopt;
  };
}

std::string UserDataFolder(const EnvLookup& env) {
  if (auto xdg = AbsoluteFolder(env, "XDG_DATA_HOME")) return *xdg;
  if (auto home = AbsoluteFolder(env, "HOME")) return Join(*home, ".local/share");
  return {};
}

std::string UserConfigFolder(const EnvLookup& env) {
  if (auto xdg = AbsoluteFolder(env, "XDG_CONFIG_HOME")) return *xdg;
  if (auto home = AbsoluteFolder(env, "HOME")) return Join(*home, ".config");
  return {};
}

std::string UserStateFolder(const EnvLookup& env) {
  if (auto xdg = AbsoluteFolder(env, "XDG_STATE_HOME")) return *xdg;
  if (auto home = AbsoluteFolder(env, "HOME")) return Join(*home, ".local/state");
  return {};
}

std::string UserFileFor(const std::string& storePath, const std::string& folder, const std::string& name,
                        const EnvLookup& env) {
  if (storePath.empty() || storePath == ":memory:") return {};
  // Without a folder, even the default store falls through and gets its file beside it.
  if (storePath == DefaultPrefsPath(env) && !folder.empty()) return Join(Join(folder, "citygame"), name);
  const size_t slash = storePath.find_last_of('/');
  // The slash is kept: "/a/b.db" with name "c" gives "/a/c", while a bare "b.db" gives "c".
  return slash == std::string::npos ? name : storePath.substr(0, slash + 1) + name;
}

std::string GameCacheFolder(const EnvLookup& env) {
  if (auto xdg = AbsoluteFolder(env, "XDG_CACHE_HOME")) return Join(*xdg, "citygame");
  if (auto home = AbsoluteFolder(env, "HOME")) return Join(*home, ".cache/citygame");
  return {};
}

std::string DefaultPrefsPath(const EnvLookup& env) {
  std::string folder = UserDataFolder(env);
  if (folder.empty()) return {};
  return Join(std::move(folder), "citygame/prefs.db");
}
