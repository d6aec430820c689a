/*
 * Classifies what a path leads to, then reads, replaces, renames or moves it when it turns out to
 * be a regular file outside /proc and /dev. KindOfPath is the gate: reading, writing, setting
 * aside and moving all call it first and stop on an unsuitable kind. Writes go to a neighbouring
 * temporary file that is renamed into place, while files set aside get a time-stamped name through
 * a rename that refuses to overwrite. Failures come back as text or a status, with errno carrying
 * the reason between helpers, so it has to be read before another call changes it.
 */
#include "runtime/prefs/UserFile.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string_view>

#include "platform/Log.h"
#include "runtime/prefs/DataPaths.h"

namespace {

std::string Errno() { return std::strerror(errno); }

// The character after the prefix must end the path or be a slash: "/dev/null" matches, but
// "/device" does not, because its fifth character is 'i'.
bool InSystemTree(std::string_view path) {
  for (std::string_view top : {"/proc", "/dev"})
    if (path.starts_with(top) && (path.size() == top.size() || path[top.size()] == '/')) return true;
  return false;
}

// Yields something usable as a folder in each case: "a/b" gives "a", "/x" gives "/" and a bare "x"
// gives ".".
std::string Folder(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string Leaf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Whether the path, or any link on the way to what it names, lies in /proc or /dev. The links
// are walked by hand: the kernel's magic links there (/proc/self/fd/0) resolve to the file
// behind them, which would hide where they went.
bool ThroughSystemTree(std::string path) {
  // The bound ends the walk if links form a cycle.
  for (int hop = 0; hop < 40; ++hop) {
    char real[PATH_MAX];
    const std::string folder = Folder(path);
    // realpath resolves the links among the parent folders, leaving just the last component to
    // follow by hand. If the folder cannot be resolved, the path is judged as written.
    if (!realpath(folder.c_str(), real)) return InSystemTree(path);
    // The root needs no extra slash: "//dev" would not match the "/dev" prefix in InSystemTree.
    const std::string full = std::string(real) + (std::strcmp(real, "/") == 0 ? "" : "/") + Leaf(path);
    if (InSystemTree(full)) return true;
    struct stat st {};
    if (lstat(full.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return false;
    char target[PATH_MAX];
    const ssize_t n = readlink(full.c_str(), target, sizeof target - 1);
    if (n <= 0) return false;
    std::string next(target, static_cast<size_t>(n));
    // A relative target counts from the folder holding the link: "../x" read in /home/u becomes
    // /home/u/../x, which the next round's realpath tidies up.
    path = next.front() == '/' ? next : std::string(real) + "/" + next;
  }
  return false;
}

UserFileKind KindOfMode(mode_t mode) {
  if (S_ISREG(mode)) return UserFileKind::Regular;
  if (S_ISDIR(mode)) return UserFileKind::Folder;
  if (S_ISCHR(mode) || S_ISBLK(mode)) return UserFileKind::Device;
  if (S_ISFIFO(mode)) return UserFileKind::Pipe;
  if (S_ISSOCK(mode)) return UserFileKind::Socket;
  return UserFileKind::Other;
}

}  // namespace

bool RenameWithoutReplacing(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  // EINVAL means the file system does not support the flag and ENOSYS that the kernel lacks the
  // call; just these two fall through to the plain rename. Other errors, EEXIST included, go to
  // the caller in errno.
  if (errno != EINVAL && errno != ENOSYS) return false;
  struct stat st {};
  // lstat rather than stat, so that a link to nothing at the target also counts as taken. EEXIST
  // is set by hand because SetAsideUserFile relies on it to try another name.
  if (lstat(to.c_str(), &st) == 0) {
    errno = EEXIST;
    return false;
  }
  return std::rename(from.c_str(), to.c_str()) == 0;
}

UserFileKind KindOfPath(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) {
    // stat fails on a link whose target is absent, so lstat looks at the link itself to tell that
    // from an empty place. A link cycle ends up here as BrokenLink too.
    if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return UserFileKind::BrokenLink;
    return UserFileKind::Missing;
  }
  const UserFileKind kind = KindOfMode(st.st_mode);
  // Devices and folders are already refused by their own kind, so the link walk is needed just for
  // what looks like a regular file.
  if (kind == UserFileKind::Regular && ThroughSystemTree(path)) return UserFileKind::System;
  return kind;
}

const char* DescribeKind(UserFileKind kind) {
  switch (kind) {
    case UserFileKind::Missing: return "missing";
    case UserFileKind::Regular: return "a file";
    case UserFileKind::Folder: return "a folder";
    case UserFileKind::Device: return "a device";
    case UserFileKind::Pipe: return "a pipe";
    case UserFileKind::Socket: return "a socket";
    case UserFileKind::System: return "a file of the system (in /proc or /dev)";
    case UserFileKind::BrokenLink: return "a link to nothing";
    case UserFileKind::Other: break;
  }
  return "not a regular file";
}

UserFileText ReadUserFile(const std::string& path, size_t maxBytes) {
  UserFileText r;
  r.kind = KindOfPath(path);
  if (r.kind == UserFileKind::Missing) return r;
  if (r.kind != UserFileKind::Regular) {
    r.status = UserFileText::NotAFile;
    return r;
  }
  // Non-blocking: what was checked a moment ago may have been swapped for a pipe since.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    // The file may have vanished since KindOfPath looked, which is reported as Missing rather than
    // as a failure.
    r.status = errno == ENOENT ? UserFileText::Missing : UserFileText::Failed;
    r.error = Errno();
    return r;
  }
  struct stat st {};
  // fstat examines the opened descriptor, so the answer holds for what is about to be read even if
  // the name now leads elsewhere.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    r.status = UserFileText::NotAFile;
    r.kind = KindOfMode(st.st_mode);
    close(fd);
    return r;
  }
  r.status = UserFileText::Ok;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      r.status = UserFileText::Failed;
      r.error = Errno();
      break;
    }
    if (n == 0) break;
    // Checked before appending, so the text never exceeds the bound. With maxBytes 5000, a
    // 6000-byte file passes the first read of 4096 and stops when the next 1904 would make 6000; a
    // file of exactly 5000 is accepted.
    if (r.text.size() + static_cast<size_t>(n) > maxBytes) {
      r.status = UserFileText::TooBig;
      r.error = "larger than " + std::to_string(maxBytes) + " bytes";
      r.text.clear();
      break;
    }
    r.text.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  return r;
}

std::string EnsureUserFolder(const std::string& folder) {
  // Starts at 1 so that a leading slash is not taken for an empty name. "/a/b" creates "/a" at pos
  // 2 and "/a/b" at pos 4; an empty folder skips the loop and counts as success.
  for (size_t pos = 1; pos <= folder.size(); ++pos) {
    if (pos != folder.size() && folder[pos] != '/') continue;
    const std::string prefix = folder.substr(0, pos);
    if (mkdir(prefix.c_str(), 0700) == 0) {
      // mkdir masks the mode with the umask: 0277 would leave 0500, in which the next level could
      // not be created. Folders that already existed keep their mode.
      chmod(prefix.c_str(), 0700);
      continue;
    }
    struct stat st {};
    // errno is tested before stat can overwrite it. Because stat follows links, a link to a folder
    // is accepted as a parent.
    if (errno == EEXIST && stat(prefix.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
    return errno == EEXIST ? "not a folder: " + Quoted(prefix) : Quoted(prefix) + ": " + Errno();
  }
  return {};
}

std::string WriteUserFile(const std::string& path, const std::string& text) {
  const UserFileKind kind = KindOfPath(path);
  if (kind != UserFileKind::Missing && kind != UserFileKind::Regular)
    return std::string(DescribeKind(kind)) + " is in its place";
  if (std::string error = EnsureUserFolder(Folder(path)); !error.empty()) return error;
  const std::string temp = path + ".new";
  unlink(temp.c_str());  // a leftover of a crash, or whatever someone put there
  // O_EXCL makes the open fail if something reappeared at the name after the unlink, so the text
  // goes into a newly created file.
  const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return Quoted(temp) + ": " + Errno();
  size_t done = 0;
  std::string error;
  // write may take just part of the text, so each round continues from the count already done.
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = Errno();
      break;
    }
    done += static_cast<size_t>(n);
  }
  // Flushed before the rename; otherwise a power loss could leave the final name on a file whose
  // contents never reached the disk.
  if (error.empty() && fsync(fd) != 0) error = Errno();
  if (close(fd) != 0 && error.empty()) error = Errno();
  // rename acts on the name itself: if the path is a link, the new file takes the link's place and
  // the link's old target is not modified.
  if (error.empty() && std::rename(temp.c_str(), path.c_str()) != 0) error = Errno();
  if (!error.empty()) unlink(temp.c_str());
  return error;
}

std::string UtcStamp() {
  std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32];
  // Fields run from year to second at fixed width, so names sort by time; a four-digit year gives
  // 16 characters, well within the buffer.
  std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &utc);
  return text;
}

std::string SetAsideUserFile(const std::string& path, const std::string& tag, std::string& error) {
  const UserFileKind kind = KindOfPath(path);
  if (kind != UserFileKind::Regular) {
    error = std::string(DescribeKind(kind)) + ", not a file of ours";
    return {};
  }
  const std::string stem = path + tag + UtcStamp();
  // The stamp has one-second resolution, so two files set aside within a second would collide. The
  // names tried are the stem, then "-1" up to "-99"; an error other than EEXIST ends the search,
  // as another name would not help.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string target = attempt == 0 ? stem : stem + "-" + std::to_string(attempt);
    if (RenameWithoutReplacing(path, target)) return target;
    if (errno != EEXIST) {
      error = Errno();
      return {};
    }
  }
  error = "no free name to set it aside";
  return {};
}

void MoveUserFileOnce(const std::string& from, const std::string& to, const std::string& what) {
  const UserFileKind old = KindOfPath(from);
  if (old == UserFileKind::Missing) return;
  if (old != UserFileKind::Regular) {
    Log::Warning("{} {} at its old place is {}; it is left alone", what, Quoted(from), DescribeKind(old));
    return;
  }
  // Both ends are checked before any folder is created, so a refused move changes nothing on disk.
  const UserFileKind now = KindOfPath(to);
  if (now != UserFileKind::Missing && now != UserFileKind::Regular) {
    Log::Warning("{} {} cannot move to {}: {} is in its place; the old one is left where it is", what, Quoted(from),
                 Quoted(to), DescribeKind(now));
    return;
  }
  if (std::string error = EnsureUserFolder(Folder(to)); !error.empty()) {
    Log::Warning("{} {} cannot move to {} ({}); the old one is left where it is", what, Quoted(from), Quoted(to),
                 error);
    return;
  }
  // Beside the one in use when both exist: nothing is lost, and it moves only once.
  std::string target = to;
  if (now == UserFileKind::Regular) {
    target = to + ".old-" + UtcStamp();
    for (int n = 1; KindOfPath(target) != UserFileKind::Missing && n < 100; ++n)
      target = to + ".old-" + UtcStamp() + "-" + std::to_string(n);
  }
  // A link is copied through (a relative one would break in another folder); the link goes.
  struct stat st {};
  const bool link = lstat(from.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
  // Setting EXDEV by hand sends a link into the same copy branch as a move between file systems,
  // without attempting a rename.
  if (link) errno = EXDEV;
  if (link || !RenameWithoutReplacing(from, target)) {
    if (errno != EXDEV) {
      Log::Warning("{} {} cannot move to {} ({}); the old one is left where it is", what, Quoted(from),
                   Quoted(target), Errno());
      return;
    }
    // Another file system: copy, then remove the old one only once the copy is safe.
    const UserFileText copy = ReadUserFile(from, 16u << 20);
    std::string error = copy.status == UserFileText::Ok ? WriteUserFile(target, copy.text) : copy.error;
    if (!error.empty() || unlink(from.c_str()) != 0) {
      Log::Warning("{} {} cannot move to {} ({}); the old one is left where it is", what, Quoted(from),
                   Quoted(target), error.empty() ? Errno() : error);
      return;
    }
  }
  if (target == to)
    Log::Info("{} moved from {} to {}", what, Quoted(from), Quoted(to));
  else
    Log::Info("{} moved from {} to {}: {} was there already and is the one used", what, Quoted(from),
              Quoted(target), Quoted(to));
}

std::string PlaceUserFile(const std::string& storePath, const std::string& folder, const std::string& name,
                          const std::string& what) {
  const std::string file = UserFileFor(storePath, folder, name);
  // Only the default store has an older place to move from; with another store path the name is
  // returned and nothing on disk is touched.
  if (file.empty() || storePath != DefaultPrefsPath()) return file;
  const std::string old = UserFileFor(storePath, "", name);
  if (old != file) MoveUserFileOnce(old, file, what);
  // The new place is returned even when the move was refused, so the caller then works with
  // whatever is or is not there.
  return file;
}
