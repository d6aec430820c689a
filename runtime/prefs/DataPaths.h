#pragma once
// Where the game keeps its files on the user's machine (XDG base directory rules).

#include <functional>
#include <optional>
#include <string>
#include <string_view>

/// Reads one environment variable; injectable so tests can set the environment.
using EnvLookup = std::function<std::optional<std::string>(std::string_view name)>;

/// The process environment; "HOME" falls back to the user's passwd entry when unset.
EnvLookup ProcessEnv();

/// $XDG_DATA_HOME when it is an absolute path, else $HOME/.local/share; empty when neither is usable.
std::string UserDataFolder(const EnvLookup& env = ProcessEnv());

/// $XDG_CACHE_HOME/citygame when it is an absolute path, else $HOME/.cache/citygame: files the
/// game can make again (built navigation meshes); empty when neither is usable.
std::string GameCacheFolder(const EnvLookup& env = ProcessEnv());

/// <user data folder>/citygame/prefs.db; empty when there is no user data folder.
std::string DefaultPrefsPath(const EnvLookup& env = ProcessEnv());

/// $XDG_CONFIG_HOME when it is an absolute path, else $HOME/.config; empty when neither is usable.
std::string UserConfigFolder(const EnvLookup& env = ProcessEnv());

/// $XDG_STATE_HOME when it is an absolute path, else $HOME/.local/state; empty when neither is usable.
std::string UserStateFolder(const EnvLookup& env = ProcessEnv());

/// Where a file of the game's own lives for the store at `storePath`: for the default store,
/// <`folder`>/citygame/<`name`> (the user's config or state folder); for a store the user
/// chose (`--data-dir`, `--store`), beside it, so that such a folder holds everything. Empty
/// for a store in memory.
std::string UserFileFor(const std::string& storePath, const std::string& folder, const std::string& name,
                        const EnvLookup& env = ProcessEnv());
