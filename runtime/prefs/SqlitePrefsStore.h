#pragma once
// The persistent preference store on SQLite.
//
// One connection for the store's life (several connections to one WAL file race on Debian 12's
// SQLite). Every value is cached in memory when the store opens, so reads never touch the disk
// and a written value is visible to the next read at once. The writes of a frame are committed
// together in EndFrame(); once that returns they survive the process being killed. The file is
// locked exclusively while open: a second game instance gets an in-memory store instead.
//
// Durability with the default Sync::Normal: WAL mode without an fsync per commit. A process kill
// loses nothing committed; a power loss or OS crash may lose the commits made since the last
// checkpoint (SafePoint(), closing, or the WAL size limit), never the file's consistency.
// Sync::Full fsyncs every commit and so keeps them across a power loss too, at the cost of an
// fsync in every frame that wrote something.
//
// A store that cannot be used never stops the game: a damaged regular file is set aside as
// "<name>.damaged-<UTC time>" and the game starts on defaults; a read-only file is read and the
// game runs on an in-memory copy; with no usable file at all the store runs in memory only.
// Anything at the path that is not a regular file (a folder, a device, a link into /proc or
// /dev...) is never moved, and a database holding tables of another application is not a
// store of ours: it is never changed.
// Each case logs an error naming the file.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/Prefs.h"
#include "platform/World.h"
#include "runtime/prefs/MemoryPrefsStore.h"

struct sqlite3;
struct sqlite3_stmt;

struct SqlitePrefsOptions {
  enum class Sync { Normal, Full };

  /// The store file (a setting or command-line option); empty: DefaultPrefsPath().
  std::string path;
  Sync sync = Sync::Normal;
  /// EndFrame checkpoints once the WAL holds this many pages, so the WAL stays bounded when safe
  /// points are rare (a rare frame spike instead of unbounded growth); 0: only at safe points.
  int walPageLimit = 2048;
  /// A registered SQLite VFS to open the file with (tests inject disk faults); empty: the default.
  std::string vfs;
};

class SqlitePrefsStore final : public PrefsStore, public System {
 public:
  /// Where the values live for this run.
  enum class Mode {
    File,          ///< the file: writes are saved
    ReadOnlyCopy,  ///< the file's values, changed in memory only (the file is read-only)
    Memory,        ///< memory only, started on defaults (no usable file)
  };

  explicit SqlitePrefsStore(SqlitePrefsOptions options = {});
  /// Commits what is pending, checkpoints and closes.
  ~SqlitePrefsStore() override;
  SqlitePrefsStore(const SqlitePrefsStore&) = delete;
  SqlitePrefsStore& operator=(const SqlitePrefsStore&) = delete;

  int32_t GetInt(std::string_view key, int32_t def) override;
  void SetInt(std::string_view key, int32_t value) override;

  /// Commits the frame's writes in one transaction (nothing happens when nothing was written).
  void EndFrame() override;
  /// Commits, then checkpoints the WAL into the file.
  void SafePoint() override;

  /// Commits the pending writes; false when they could not be saved (they stay pending).
  bool Commit();
  Mode GetMode() const { return mode_; }
  const std::string& Path() const { return path_; }
  /// Writes not yet committed.
  size_t PendingWrites() const { return dirty_.size(); }

  /// A digest of every value in the store ("fnv1a64:<hex>"): two stores holding the same
  /// values give the same digest, whatever the order they were written in.
  std::string ValuesDigest() const;

  /// The tables of another application in the SQLite file at `path` ("\"a\", \"b\""), read
  /// without changing or locking it; empty when there are none or it is not readable as one.
  static std::string ForeignTables(const std::string& path, const std::string& vfs = {});

 private:
  struct Entry {
    int32_t value = 0;
    bool valid = true;   // false: the file holds something that is not a 32-bit integer
    bool dirty = false;  // written since the last commit
    bool warned = false;
  };
  struct OpenResult;

  void Open();
  OpenResult OpenWritable();
  OpenResult OpenReadOnly();
  static OpenResult CheckLayout(sqlite3* db, bool& exists);
  OpenResult LoadValues(sqlite3* db);
  OpenResult PrepareStatements();
  void CloseDb();
  void LogForeign(const std::string& tables) const;
  bool Checkpoint(bool truncate = false);
  void OnCommitFailed(int rc);

  SqlitePrefsOptions options_;
  std::string path_;
  Mode mode_ = Mode::Memory;
  std::unordered_map<std::string, Entry, PrefsKeyHash, std::equal_to<>> cache_;
  std::vector<std::pair<const std::string*, Entry*>> dirty_;

  sqlite3* db_ = nullptr;
  sqlite3_stmt* begin_ = nullptr;
  sqlite3_stmt* commit_ = nullptr;
  sqlite3_stmt* rollback_ = nullptr;
  sqlite3_stmt* upsert_ = nullptr;
  int walPages_ = 0;
  bool commitFailureLogged_ = false;
  bool checkpointFailureLogged_ = false;

  static int OnWalCommit(void* self, sqlite3* db, const char* dbName, int pages);
};
