#include "runtime/prefs/SqlitePrefsStore.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>

#include "platform/Log.h"
#include "runtime/prefs/DataPaths.h"
#include "runtime/prefs/UserFile.h"

namespace {

// Also the exact text SQLite keeps in its schema, which the layout check compares against.
constexpr const char* kCreateTable =
    "CREATE TABLE prefs(key TEXT NOT NULL PRIMARY KEY COLLATE BINARY, value INTEGER) WITHOUT ROWID";
constexpr const char* kUpsert =
    "INSERT INTO prefs(key, value) VALUES(?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value";

std::string Errno() { return std::strerror(errno); }

std::string ParentFolder(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// "Writable" also needs a write bit: a file or folder the user made read-only stays read-only
// even for root, who bypasses the permission check itself.
bool Writable(const std::string& path, const struct stat& st) {
  return (st.st_mode & 0222) != 0 && access(path.c_str(), W_OK) == 0;
}

bool Exists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

// Moves a damaged store and its companion files aside under one free name; returns it, or empty.
std::string SetAside(const std::string& path, std::string& error) {
  static constexpr const char* kCompanions[] = {"-wal", "-shm", "-journal"};
  const std::string stem = path + ".damaged-" + UtcStamp();
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string target = attempt == 0 ? stem : stem + "-" + std::to_string(attempt);
    bool taken = Exists(target);
    for (const char* c : kCompanions) taken = taken || Exists(target + c);
    if (taken) continue;
    // Companions first: a fresh file must never be paired with the old WAL.
    for (const char* c : kCompanions) {
      if (Exists(path + c) && !RenameWithoutReplacing(path + c, target + c)) {
        error = path + c + ": " + Errno();
        return {};
      }
    }
    if (RenameWithoutReplacing(path, target)) return target;
    if (errno == EEXIST) continue;
    error = Errno();
    return {};
  }
  error = "no free name to set it aside";
  return {};
}

// Creates the store file 0600 before SQLite sees it, whatever the umask.
bool CreateStoreFile(const std::string& path, std::string& error) {
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    if (errno == EEXIST) return true;
    error = Errno();
    return false;
  }
  bool ok = fchmod(fd, 0600) == 0;
  if (!ok) error = Errno();
  close(fd);
  return ok;
}

std::string UriEscape(const std::string& path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : path) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

bool IsDamage(int rc) {
  int primary = rc & 0xff;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

int Exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

// The first column of the first row of a one-statement query.
int QueryText(sqlite3* db, const char* sql, std::string& out) {
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
  if (rc != SQLITE_OK) return rc;
  rc = sqlite3_step(stmt);
  if (rc == SQLITE_ROW) {
    const unsigned char* text = sqlite3_column_text(stmt, 0);
    out = text ? reinterpret_cast<const char*>(text) : "";
    rc = SQLITE_OK;
  } else if (rc == SQLITE_DONE) {
    out.clear();
    rc = SQLITE_OK;
  }
  sqlite3_finalize(stmt);
  return rc;
}

// The tables and views beside ours ("a, b"): a database holding any is another application's.
int OtherTables(sqlite3* db, std::string& names) {
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db,
                              "SELECT name FROM sqlite_schema WHERE type IN ('table', 'view') AND name <> 'prefs' "
                              "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY name",
                              -1, &stmt, nullptr);
  if (rc != SQLITE_OK) return rc;
  names.clear();
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    const unsigned char* name = sqlite3_column_text(stmt, 0);
    if (!names.empty()) names += ", ";
    names += Quoted(name ? reinterpret_cast<const char*>(name) : "");
  }
  sqlite3_finalize(stmt);
  return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

}  // namespace

std::string SqlitePrefsStore::ForeignTables(const std::string& path, const std::string& vfs) {
  // Immutable: no lock, no journal, no WAL file; the file is only read.
  const std::string uri = "file:" + UriEscape(path) + "?mode=ro&immutable=1";
  sqlite3* db = nullptr;
  const int flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
  std::string names;
  if (sqlite3_open_v2(uri.c_str(), &db, flags, vfs.empty() ? nullptr : vfs.c_str()) == SQLITE_OK &&
      OtherTables(db, names) != SQLITE_OK)
    names.clear();  // damage, if any, is the store's to handle
  sqlite3_close_v2(db);
  return names;
}

void SqlitePrefsStore::LogForeign(const std::string& tables) const {
  Log::Error(
      "Preference store {} is a database of another application (it holds {}), not a save store of this game; it is "
      "left alone and the game runs in memory on defaults, nothing will be saved",
      Quoted(path_), tables);
}

struct SqlitePrefsStore::OpenResult {
  enum Status { Ok, Damaged, Failed, Foreign } status = Ok;
  std::string reason;

  static OpenResult FromSqlite(sqlite3* db, int rc) {
    std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    return {IsDamage(rc) ? Damaged : Failed, message};
  }
};

SqlitePrefsStore::SqlitePrefsStore(SqlitePrefsOptions options)
    : options_(std::move(options)), path_(options_.path.empty() ? DefaultPrefsPath() : options_.path) {
  dirty_.reserve(64);
  Open();
}

SqlitePrefsStore::~SqlitePrefsStore() {
  if (!db_) return;
  Commit();
  Checkpoint(/*truncate=*/true);
  CloseDb();
}

void SqlitePrefsStore::Open() {
  if (path_.empty()) {
    Log::Error(
        "Preference store: no user data folder is known (neither XDG_DATA_HOME nor HOME is set); "
        "running in memory, nothing will be saved");
    return;
  }
  std::string error;
  const std::string folder = ParentFolder(path_);
  if (!(error = EnsureUserFolder(folder)).empty()) {
    Log::Error(
        "Preference store {}: cannot create its folder ({}); running in memory on defaults, "
        "nothing will be saved",
        path_, error);
    return;
  }
  struct stat folderStat {};
  const bool folderWritable = stat(folder.c_str(), &folderStat) == 0 && Writable(folder, folderStat);

  OpenResult result;
  struct stat st {};
  const UserFileKind kind = KindOfPath(path_);
  if (kind == UserFileKind::Missing) {
    if (!folderWritable) {
      Log::Error("Preference store {}: its folder is read-only; running in memory on defaults, nothing will be saved",
                 path_);
      return;
    }
    if (!CreateStoreFile(path_, error)) {
      Log::Error("Preference store {}: cannot create it ({}); running in memory on defaults, nothing will be saved",
                 path_, error);
      return;
    }
    result = OpenWritable();
  } else if (kind != UserFileKind::Regular || stat(path_.c_str(), &st) != 0) {
    // Never set aside: a mistyped path may name a folder of the user's, and a link into /proc
    // or /dev (/dev/stdin) stands for what is behind it.
    Log::Error("Preference store {} is {}, not a store file; it is left alone and the game runs in memory on defaults, "
               "nothing will be saved",
               path_, DescribeKind(kind));
    return;
  } else if (std::string tables = ForeignTables(path_, options_.vfs); !tables.empty()) {
    LogForeign(tables);
    return;
  } else if (folderWritable && Writable(path_, st)) {
    result = OpenWritable();
  } else {
    result = OpenReadOnly();
    if (result.status == OpenResult::Ok) {
      mode_ = Mode::ReadOnlyCopy;
      Log::Error("Preference store {} is read-only; its values are used but changes will not be saved", path_);
      return;
    }
  }

  if (result.status == OpenResult::Ok) {
    mode_ = Mode::File;
    walPages_ = 1;  // a WAL left by a killed run may hold commits: checkpoint at the first safe point
    return;
  }
  if (result.status == OpenResult::Foreign) {
    LogForeign(result.reason);
    return;
  }
  if (result.status == OpenResult::Failed) {
    Log::Error("Preference store {} cannot be used ({}); running in memory on defaults, nothing will be saved", path_,
               result.reason);
    return;
  }

  // Damaged: keep the file for inspection and start a fresh one on defaults.
  cache_.clear();
  const std::string damage = result.reason;
  std::string asideAs = folderWritable ? SetAside(path_, error) : std::string();
  if (asideAs.empty()) {
    Log::Error(
        "Preference store {} is damaged ({}) and cannot be set aside ({}); running in memory on defaults, "
        "nothing will be saved",
        path_, damage, folderWritable ? error : "its folder is read-only");
    return;
  }
  if (!CreateStoreFile(path_, error)) {
    result = {OpenResult::Failed, error};
  } else {
    result = OpenWritable();
  }
  if (result.status != OpenResult::Ok) {
    cache_.clear();
    Log::Error(
        "Preference store {} was damaged and set aside as {}, and a new one cannot be used ({}); "
        "running in memory on defaults, nothing will be saved",
        path_, asideAs, result.reason);
    return;
  }
  mode_ = Mode::File;
  walPages_ = 1;
  Log::Error("Preference store {} was damaged ({}); it was set aside as {} and the game starts on defaults", path_,
             damage, asideAs);
}

SqlitePrefsStore::OpenResult SqlitePrefsStore::OpenWritable() {
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE;
  int rc = sqlite3_open_v2(path_.c_str(), &db_, flags, options_.vfs.empty() ? nullptr : options_.vfs.c_str());
  OpenResult result;
  auto fail = [&](int code) {
    result = OpenResult::FromSqlite(db_, code);
    CloseDb();
    return result;
  };
  if (rc != SQLITE_OK) return fail(rc);

  // Exclusive locking before the first access: no -shm file, and a second game instance cannot
  // write the same file behind this one's cache (it gets SQLITE_BUSY and runs in memory).
  if ((rc = Exec(db_, "PRAGMA locking_mode=EXCLUSIVE")) != SQLITE_OK) return fail(rc);
  std::string check;
  if ((rc = QueryText(db_, "PRAGMA quick_check", check)) != SQLITE_OK) return fail(rc);
  if (check != "ok") {
    CloseDb();
    return {OpenResult::Damaged, "integrity check: " + check};
  }
  // Read everything before changing anything, so a file found damaged is set aside as it was.
  bool exists = false;
  if ((result = CheckLayout(db_, exists)).status == OpenResult::Ok && exists) result = LoadValues(db_);
  if (result.status != OpenResult::Ok) {
    CloseDb();
    return result;
  }
  std::string journal;
  if ((rc = QueryText(db_, "PRAGMA journal_mode=WAL", journal)) != SQLITE_OK) return fail(rc);
  if (journal != "wal") {
    CloseDb();
    return {OpenResult::Failed, "cannot switch to WAL mode (" + journal + ")"};
  }
  const char* sync =
      options_.sync == SqlitePrefsOptions::Sync::Full ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL";
  if ((rc = Exec(db_, sync)) != SQLITE_OK) return fail(rc);
  // Automatic checkpoints cost ~10 ms in whichever frame crosses the threshold; ours run at safe
  // points. The WAL hook below replaces the automatic one anyway; this keeps the intent explicit.
  if ((rc = Exec(db_, "PRAGMA wal_autocheckpoint=0")) != SQLITE_OK) return fail(rc);
  sqlite3_wal_hook(db_, &SqlitePrefsStore::OnWalCommit, this);
  if (!exists && (rc = Exec(db_, kCreateTable)) != SQLITE_OK) return fail(rc);

  result = PrepareStatements();
  if (result.status != OpenResult::Ok) CloseDb();
  return result;
}

SqlitePrefsStore::OpenResult SqlitePrefsStore::OpenReadOnly() {
  const std::string uri = "file:" + UriEscape(path_) + "?mode=ro";
  // Reading a WAL file needs its -shm; when that cannot be made either, read the file as
  // immutable (without the WAL's uncheckpointed tail).
  OpenResult result;
  for (const std::string& name : {uri, uri + "&immutable=1"}) {
    sqlite3* db = nullptr;
    int flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE;
    int rc = sqlite3_open_v2(name.c_str(), &db, flags, options_.vfs.empty() ? nullptr : options_.vfs.c_str());
    std::string check;
    if (rc == SQLITE_OK) rc = QueryText(db, "PRAGMA quick_check", check);
    if (rc != SQLITE_OK) {
      result = OpenResult::FromSqlite(db, rc);
    } else if (check != "ok") {
      result = {OpenResult::Damaged, "integrity check: " + check};
    } else {
      bool exists = false;
      result = CheckLayout(db, exists);
      if (result.status == OpenResult::Ok && exists) result = LoadValues(db);
    }
    // A read-only connection must not touch the file on close.
    if (db) sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    sqlite3_close_v2(db);
    if (result.status != OpenResult::Failed) break;
  }
  if (result.status != OpenResult::Ok) cache_.clear();
  return result;
}

// "prefs" must be absent or exactly our table: another collation would merge keys that differ in
// case, and a constraint or trigger could block every save.
SqlitePrefsStore::OpenResult SqlitePrefsStore::CheckLayout(sqlite3* db, bool& exists) {
  exists = false;
  std::string foreign;
  if (int rc = OtherTables(db, foreign); rc != SQLITE_OK) return OpenResult::FromSqlite(db, rc);
  if (!foreign.empty()) return {OpenResult::Foreign, foreign};
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db, "SELECT type, sql FROM sqlite_schema WHERE tbl_name = 'prefs' AND type <> 'index'",
                              -1, &stmt, nullptr);
  if (rc != SQLITE_OK) return OpenResult::FromSqlite(db, rc);
  OpenResult result;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    const char* type = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    const char* sql = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1));
    if (type && sql && std::strcmp(type, "table") == 0 && std::strcmp(sql, kCreateTable) == 0) {
      exists = true;
    } else {
      result = {OpenResult::Damaged, std::string("unexpected table layout: ") + (sql ? sql : "?")};
      break;
    }
  }
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) result = OpenResult::FromSqlite(db, rc);
  sqlite3_finalize(stmt);
  return result;
}

SqlitePrefsStore::OpenResult SqlitePrefsStore::LoadValues(sqlite3* db) {
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db, "SELECT key, value FROM prefs", -1, &stmt, nullptr);
  if (rc != SQLITE_OK) return OpenResult::FromSqlite(db, rc);
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    const char* key = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    if (!key) continue;
    Entry entry;
    sqlite3_int64 v = sqlite3_column_int64(stmt, 1);
    entry.valid = sqlite3_column_type(stmt, 1) == SQLITE_INTEGER && v >= std::numeric_limits<int32_t>::min() &&
                  v <= std::numeric_limits<int32_t>::max();
    entry.value = entry.valid ? static_cast<int32_t>(v) : 0;
    cache_.insert_or_assign(std::string(key, static_cast<size_t>(sqlite3_column_bytes(stmt, 0))), entry);
  }
  OpenResult result = rc == SQLITE_DONE ? OpenResult{} : OpenResult::FromSqlite(db, rc);
  sqlite3_finalize(stmt);
  return result;
}

SqlitePrefsStore::OpenResult SqlitePrefsStore::PrepareStatements() {
  const std::pair<sqlite3_stmt**, const char*> statements[] = {
      {&begin_, "BEGIN"}, {&commit_, "COMMIT"}, {&rollback_, "ROLLBACK"}, {&upsert_, kUpsert}};
  for (auto [stmt, sql] : statements) {
    int rc = sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, stmt, nullptr);
    if (rc != SQLITE_OK) return OpenResult::FromSqlite(db_, rc);
  }
  return {};
}

void SqlitePrefsStore::CloseDb() {
  for (sqlite3_stmt** stmt : {&begin_, &commit_, &rollback_, &upsert_}) {
    sqlite3_finalize(*stmt);
    *stmt = nullptr;
  }
  if (db_) {
    // Only a healthy, checkpointed store may be checkpointed by close; a damaged one stays as found.
    if (mode_ != Mode::File) sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    sqlite3_close_v2(db_);
    db_ = nullptr;
  }
}

std::string SqlitePrefsStore::ValuesDigest() const {
  std::vector<std::pair<std::string_view, const Entry*>> entries;
  entries.reserve(cache_.size());
  for (const auto& [key, entry] : cache_) entries.emplace_back(key, &entry);
  std::sort(entries.begin(), entries.end());
  uint64_t hash = 14695981039346656037ull;
  auto mix = [&](std::string_view bytes) {
    for (unsigned char c : bytes) hash = (hash ^ c) * 1099511628211ull;
  };
  for (const auto& [key, entry] : entries) {
    mix(key);
    mix(std::string_view("\0", 1));
    mix(entry->valid ? std::to_string(entry->value) : std::string("?"));
    mix(std::string_view("\0", 1));
  }
  char text[32];
  std::snprintf(text, sizeof text, "fnv1a64:%016llx", static_cast<unsigned long long>(hash));
  return text;
}

int32_t SqlitePrefsStore::GetInt(std::string_view key, int32_t def) {
  auto it = cache_.find(key);
  if (it == cache_.end()) return def;
  Entry& e = it->second;
  if (e.valid) return e.value;
  if (!e.warned) {
    e.warned = true;
    Log::Warning("Preference store {}: the value under \"{}\" is not a 32-bit integer; the default {} is used", path_,
                 key, def);
  }
  return def;
}

void SqlitePrefsStore::SetInt(std::string_view key, int32_t value) {
  auto it = cache_.find(key);
  if (it == cache_.end())
    it = cache_.emplace(std::string(key), Entry{}).first;
  else if (it->second.valid && it->second.value == value)
    return;  // already saved or pending
  Entry& e = it->second;
  e.value = value;
  e.valid = true;
  if (db_ && !e.dirty) {
    e.dirty = true;
    dirty_.emplace_back(&it->first, &e);
  }
}

bool SqlitePrefsStore::Commit() {
  if (dirty_.empty() || !db_) return true;
  int rc = sqlite3_step(begin_);
  sqlite3_reset(begin_);
  if (rc == SQLITE_DONE) {
    for (auto [key, entry] : dirty_) {
      // The key's storage lives as long as the cache entry, so SQLite need not copy it.
      sqlite3_bind_text(upsert_, 1, key->data(), static_cast<int>(key->size()), SQLITE_STATIC);
      sqlite3_bind_int(upsert_, 2, entry->value);
      rc = sqlite3_step(upsert_);
      sqlite3_reset(upsert_);
      if (rc != SQLITE_DONE) break;
    }
    if (rc == SQLITE_DONE) {
      rc = sqlite3_step(commit_);
      sqlite3_reset(commit_);
    }
  }
  if (rc != SQLITE_DONE) {
    // SQLite may already have rolled back (disk full, I/O error); if not, roll back here so the
    // file keeps the last committed frame and the next EndFrame retries the same writes.
    if (!sqlite3_get_autocommit(db_)) {
      sqlite3_step(rollback_);
      sqlite3_reset(rollback_);
    }
    OnCommitFailed(rc);
    return false;
  }
  for (auto [key, entry] : dirty_) entry->dirty = false;
  dirty_.clear();
  if (commitFailureLogged_) {
    commitFailureLogged_ = false;
    Log::Info("Preference store {}: saving works again", path_);
  }
  return true;
}

void SqlitePrefsStore::OnCommitFailed(int rc) {
  if (commitFailureLogged_) return;
  commitFailureLogged_ = true;
  Log::Error(
      "Preference store {}: saving failed ({}); the values are kept in memory and saving is retried every "
      "frame",
      path_, (rc & 0xff) == SQLITE_FULL ? "the disk is full" : sqlite3_errmsg(db_));
}

void SqlitePrefsStore::EndFrame() {
  if (dirty_.empty()) return;
  if (Commit() && options_.walPageLimit > 0 && walPages_ >= options_.walPageLimit) Checkpoint();
}

void SqlitePrefsStore::SafePoint() {
  Commit();
  Checkpoint();
}

bool SqlitePrefsStore::Checkpoint(bool truncate) {
  if (!db_ || walPages_ == 0) return true;
  // RESTART keeps the WAL's blocks for reuse, so the frames after a safe point write into an
  // already allocated file (measured: median commit ~8 us instead of ~10 us after TRUNCATE).
  int mode = truncate ? SQLITE_CHECKPOINT_TRUNCATE : SQLITE_CHECKPOINT_RESTART;
  int rc = sqlite3_wal_checkpoint_v2(db_, nullptr, mode, nullptr, nullptr);
  if (rc == SQLITE_OK) {
    walPages_ = 0;
    checkpointFailureLogged_ = false;
    return true;
  }
  // Nothing is lost: the commits stay in the WAL until a later checkpoint succeeds.
  if (!checkpointFailureLogged_) {
    checkpointFailureLogged_ = true;
    Log::Warning("Preference store {}: checkpoint failed ({}); retried at the next safe point", path_,
                 sqlite3_errmsg(db_));
  }
  return false;
}

int SqlitePrefsStore::OnWalCommit(void* self, sqlite3*, const char*, int pages) {
  static_cast<SqlitePrefsStore*>(self)->walPages_ = pages;
  return SQLITE_OK;
}
