#pragma once
// The small files the game keeps for the user (settings, window state) and the paths it is
// given for its store and outputs, handled as a careless or hostile user may leave them: only
// a regular file is read, written or moved, never by blocking on a pipe or device, never past
// a size bound, and never one reached through a link into /proc or /dev (where /dev/stdin
// leads), which is refused like the special file it stands for.

#include <cstddef>
#include <string>

/// What a path names once its links are followed.
enum class UserFileKind {
  Missing,     ///< nothing there (yet)
  Regular,     ///< a regular file outside /proc and /dev
  Folder,
  Device,
  Pipe,
  Socket,
  System,      ///< a regular file in /proc or /dev, or reached through a link into them
  BrokenLink,  ///< a link to nothing
  Other,
};

/// The kind of `path`, links followed.
UserFileKind KindOfPath(const std::string& path);

/// "a folder", "a device", ... as one-line errors show it.
const char* DescribeKind(UserFileKind kind);

/// Text of a user file read whole.
struct UserFileText {
  enum Status {
    Missing,   ///< nothing at the path
    Ok,        ///< `text` holds the file
    NotAFile,  ///< `kind` says what is there; it is left alone
    TooBig,    ///< larger than the bound: damaged
    Failed,    ///< `error` says why it could not be read
  } status = Missing;
  UserFileKind kind = UserFileKind::Missing;
  std::string text;
  std::string error;
};

/// Reads `path` when it is a regular file of at most `maxBytes`, without blocking.
UserFileText ReadUserFile(const std::string& path, size_t maxBytes);

/// Replaces `path` with `text` through a temporary file and a rename (a crash leaves the old
/// one); refuses anything at the path that is not a regular file. Empty, or why not.
std::string WriteUserFile(const std::string& path, const std::string& text);

/// Creates the folder and its parents (new ones 0700 whatever the umask). Empty, or why not.
std::string EnsureUserFolder(const std::string& folder);

/// "20261226T101500Z": the UTC time in the names of files set aside.
std::string UtcStamp();

/// rename() that never replaces what is at `to` (errno EEXIST then).
bool RenameWithoutReplacing(const std::string& from, const std::string& to);

/// Renames a regular file to "<path><tag><UTC time>" (a free name; never replaces a file).
/// Returns the new name, or empty with `error` set (a non-regular file is never moved).
std::string SetAsideUserFile(const std::string& path, const std::string& tag, std::string& error);

/// Moves a user file from where an older game kept it to its place now, once: a regular file
/// at `from` goes to `to` (or, when `to` exists already, beside it as "<to>.old-<time>"), with
/// an information line saying so; anything else at either place is left alone with a warning.
/// `what` names the file in those lines ("Settings file").
void MoveUserFileOnce(const std::string& from, const std::string& to, const std::string& what);

/// UserFileFor(storePath, folder, name), after moving there the file of that name an older
/// game kept beside the default store (MoveUserFileOnce; `what` names it). Empty: none.
std::string PlaceUserFile(const std::string& storePath, const std::string& folder, const std::string& name,
                          const std::string& what);
