// The preference store: the Prefs facade, the in-memory store, the SQLite store and its file.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <regex>
#include <string>
#include <type_traits>
#include <vector>

#include "core/SaveKeys.h"
#include "runtime/LogCapture.h"
#include "runtime/prefs/DataPaths.h"
#include "runtime/prefs/MemoryPrefsStore.h"
#include "runtime/prefs/SqlitePrefsStore.h"

namespace fs = std::filesystem;
using Mode = SqlitePrefsStore::Mode;

namespace {

// The ends of the stored range; as defaults or values they show that no int32 is reserved to mean
// "absent".
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();

// A scratch folder, removed with everything in it (read-only parts included).
class TempDir {
 public:
  TempDir() {
    // mkdtemp writes the final name over the X characters, so it needs a string that it may
    // change.
    std::string pattern = (fs::temp_directory_path() / "prefs-test-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ec;
    // Cases take write permission away from files and folders, and entries cannot be removed from
    // a folder without it. The rights are restored before increment steps into a folder, so each
    // one is opened up before it is entered.
    for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
      chmod(it->path().c_str(), 0700);
    chmod(path_.c_str(), 0700);
    // The error_code form keeps the destructor from throwing on a file system error.
    fs::remove_all(path_, ec);
  }
  const fs::path& Path() const { return path_; }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  fs::path path_;
};

std::string ReadFile(const fs::path& p) {
  // A file that does not exist reads as an empty string; the WAL comparisons rely on this when
  // there is no WAL.
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void WriteFile(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

unsigned Permissions(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(stat(p.c_str(), &st), 0) << p;
  // Keeps the permission bits and drops the file type, so the result compares directly with values
  // such as 0600.
  return st.st_mode & 0777;
}

// Names in `folder` that start with "<file>.damaged-".
std::vector<fs::path> DamagedCopies(const fs::path& folder, const std::string& file) {
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(folder)) {
    std::string name = e.path().filename().string();
    // rfind at position 0 is a prefix test. The -wal and -shm files that move along with a copy
    // are left out, so one damaged store counts as one entry.
    if (name.rfind(file + ".damaged-", 0) == 0 && name.find("-wal") == std::string::npos &&
        name.find("-shm") == std::string::npos)
      out.push_back(e.path());
  }
  return out;
}

SqlitePrefsOptions At(const std::string& path) {
  // Everything but the path keeps its default, including the VFS.
  SqlitePrefsOptions o;
  o.path = path;
  return o;
}

// Runs SQL on the file through a connection of its own (the store must be closed).
void RawExec(const std::string& path, const std::string& sql) {
  // Creates the file when it is absent, which is how the cases below make databases that the store
  // did not write.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  char* err = nullptr;
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
  sqlite3_free(err);
  sqlite3_close(db);
}

// Reads past the store, straight from the file. A failed open, a missing table and a missing key
// all give nullopt, so a test that expects a value fails in each of these cases.
std::optional<int64_t> RawValue(const std::string& path, const std::string& key) {
  sqlite3* db = nullptr;
  std::optional<int64_t> out;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT value FROM prefs WHERE key = ?1", -1, &s, nullptr) == SQLITE_OK) {
      sqlite3_bind_text(s, 1, key.c_str(), -1, SQLITE_TRANSIENT);
      if (sqlite3_step(s) == SQLITE_ROW) out = sqlite3_column_int64(s, 0);
    }
    sqlite3_finalize(s);
  }
  // SQLite can hand out a handle even when opening fails, so it is closed on both paths; closing
  // null does nothing.
  sqlite3_close(db);
  return out;
}

uintmax_t SizeOr0(const fs::path& p) {
  std::error_code ec;
  auto size = fs::file_size(p, ec);
  // A missing file counts as size 0, so callers need not check that a WAL exists.
  return ec ? 0 : size;
}

bool AnyMessageContains(const LogCapture& log, LogLevel level, const std::string& text) {
  for (const std::string& m : log.Messages(level))
    if (m.find(text) != std::string::npos) return true;
  return false;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The facade.

TEST(PrefsFacadeTest, ForwardsToTheInstalledStoreAndDropsWritesWithoutOne) {
  // The installed store is shared by the whole process, so it is saved here and put back at the
  // end for the tests that follow.
  PrefsStore* previous = Prefs::Store();
  Prefs::SetStore(nullptr);
  {
    LogCapture log;
    // Reading without a store gives the caller's default and adds nothing to the error count
    // checked below.
    EXPECT_EQ(Prefs::GetInt(SaveKeys::Graphics, 10), 10);
    Prefs::SetInt(SaveKeys::Money, 5);
    Prefs::SetInt(SaveKeys::Coins, 6);
    EXPECT_EQ(log.Count(LogLevel::Error), 1u) << "the missing store is reported once, not per write";

    MemoryPrefsStore store;
    Prefs::SetStore(&store);
    EXPECT_EQ(Prefs::Store(), &store);
    // Written through the facade and read from the store itself, then the other way round, which
    // shows that the facade keeps no value of its own.
    Prefs::SetInt(SaveKeys::Money, 7);
    EXPECT_EQ(store.GetInt(SaveKeys::Money, 0), 7);
    EXPECT_EQ(Prefs::GetInt(SaveKeys::Money), 7);

    // Also detaches the local store before the block ends and destroys it. Installing a store had
    // armed the report again, so the next lost write makes the second error.
    Prefs::SetStore(nullptr);
    Prefs::SetInt(SaveKeys::Money, 8);
    EXPECT_EQ(log.Count(LogLevel::Error), 2u) << "a store removed again is reported again";
  }
  Prefs::SetStore(previous);
}

// ---------------------------------------------------------------------------------------------
// What every store promises: defaults, exact keys, the whole int32 range, visibility at once.

template <class Store>
class PrefsStoreContractTest : public ::testing::Test {
 protected:
  // The SQLite store gets a path in the scratch folder; made without one it would open the file in
  // the user's data folder.
  std::unique_ptr<PrefsStore> Make() {
    if constexpr (std::is_same_v<Store, SqlitePrefsStore>)
      return std::make_unique<SqlitePrefsStore>(At(dir / "prefs.db"));
    else
      return std::make_unique<Store>();
  }
  // The fixture outlives the store made in the test body, so the file is closed before its folder
  // is removed.
  TempDir dir;
};
using StoreTypes = ::testing::Types<MemoryPrefsStore, SqlitePrefsStore>;
// Runs each test of the suite once with each store type.
TYPED_TEST_SUITE(PrefsStoreContractTest, StoreTypes);

TYPED_TEST(PrefsStoreContractTest, KeysAreExactAndValuesKeepTheWholeRange) {
  // The base class depends on the type parameter, so its members must be reached through this.
  auto store = this->Make();
  EXPECT_EQ(store->GetInt(SaveKeys::Graphics, SaveKeys::GraphicsDefault), 10);
  EXPECT_EQ(store->GetInt(SaveKeys::Money, kMin), kMin) << "an absent key gives the caller's default";

  // Keys that differ only in case, spacing or bytes are distinct entries.
  const std::vector<std::pair<std::string, int32_t>> table = {{"Money", kMax}, {"money", kMin}, {"MONEY", -1},
                                                              {"Money ", 0},   {"", 42},        {"M\xc3\xbcnze", 7}};
  // All keys are written before any is read. If a store treated "Money" and "money" as one key,
  // the later kMin would replace kMax and the first read would fail. The empty key and the one
  // with UTF-8 bytes must work like the others.
  for (const auto& [key, value] : table) store->SetInt(key, value);
  for (const auto& [key, value] : table) EXPECT_EQ(store->GetInt(key, 99), value) << '"' << key << '"';

  store->SetInt("Money", 3);
  EXPECT_EQ(store->GetInt("Money", 0), 3) << "a second write replaces the first at once";
  // The write to "Money" must not have reached its neighbour that differs in case.
  EXPECT_EQ(store->GetInt("money", 0), kMin);
}

// ---------------------------------------------------------------------------------------------
// The SQLite store's file.

TEST(SqlitePrefsStoreTest, ValuesSurviveReopenIncludingWritesOfAnUnfinishedFrame) {
  TempDir dir;
  const std::string path = dir / "prefs.db";
  const std::vector<std::pair<std::string, int32_t>> table = {
      {"Money", kMax}, {"money", kMin}, {"Coins", -1}, {"Weapons11", 3}, {"", 0}};
  {
    // The block closes this store, so the values below have to come from the file and not from
    // memory.
    SqlitePrefsStore store(At(path));
    ASSERT_EQ(store.GetMode(), Mode::File);
    for (const auto& [key, value] : table) store.SetInt(key, value);
    store.EndFrame();
    EXPECT_EQ(store.PendingWrites(), 0u);
    store.SetInt("Money", 17);  // no EndFrame: closing commits it
  }
  SqlitePrefsStore store(At(path));
  // The first four keys other than Money prove the ended frame; Money proves the write after it,
  // 17 in place of kMax.
  for (const auto& [key, value] : table)
    EXPECT_EQ(store.GetInt(key, 99), key == "Money" ? 17 : value) << '"' << key << '"';
}

// PendingWrites counts keys that differ from what is saved, not calls to SetInt: three writes to
// two keys leave 2.
TEST(SqlitePrefsStoreTest, AFrameSavesEachChangedKeyOnce) {
  TempDir dir;
  SqlitePrefsStore store(At(dir / "prefs.db"));
  store.SetInt("Money", 5);
  store.EndFrame();
  EXPECT_EQ(store.PendingWrites(), 0u);

  // Compared with the saved 5, this changes nothing, so there is nothing for a commit to do.
  store.SetInt("Money", 5);
  EXPECT_EQ(store.PendingWrites(), 0u) << "rewriting the stored value is not a change";
  store.SetInt("Money", 6);
  store.SetInt("Coins", 1);
  store.SetInt("Money", 7);
  EXPECT_EQ(store.PendingWrites(), 2u) << "a key written twice in a frame is saved once";
  store.EndFrame();
  EXPECT_EQ(store.PendingWrites(), 0u);
}

// Follows a value from commit to WAL to main file. Copies of the main file without its WAL show
// how far it has got at each step.
TEST(SqlitePrefsStoreTest, SafePointMovesCommitsIntoTheFileAndReusesTheWal) {
  TempDir dir;
  const std::string path = dir / "prefs.db";
  SqlitePrefsStore store(At(path));
  store.SetInt("Money", 250);
  store.EndFrame();
  // The store file alone (a copy without its WAL) holds what has been checkpointed.
  fs::copy_file(path, dir / "before.db");
  EXPECT_EQ(RawValue(dir / "before.db", "Money"), std::nullopt) << "a commit goes to the WAL first";

  store.SetInt("Coins", 3);  // pending: the safe point commits it first
  // The order matters: a checkpoint before the commit would leave Coins in the WAL, and the copy
  // below would not show it.
  store.SafePoint();
  EXPECT_EQ(store.PendingWrites(), 0u);
  fs::copy_file(path, dir / "after.db");
  EXPECT_EQ(RawValue(dir / "after.db", "Money"), 250);
  EXPECT_EQ(RawValue(dir / "after.db", "Coins"), 3);

  // Measured after the checkpoint. SQLite then writes the next commit over the start of the WAL,
  // so the size stays the same; appending would add at least one page.
  const auto walSize = SizeOr0(path + "-wal");
  store.SetInt("Money", 251);
  store.EndFrame();
  EXPECT_EQ(SizeOr0(path + "-wal"), walSize) << "the next commit starts the WAL over";
}

TEST(SqlitePrefsStoreTest, FullSyncOptionStoresTheSame) {
  TempDir dir;
  SqlitePrefsOptions options = At(dir / "prefs.db");
  // Sync changes when data is forced to disk and not what is stored, so this checks that the
  // option is accepted and the value comes back.
  options.sync = SqlitePrefsOptions::Sync::Full;
  {
    SqlitePrefsStore store(options);
    ASSERT_EQ(store.GetMode(), Mode::File);
    store.SetInt("Money", 9);
    store.EndFrame();
  }
  // A temporary store opens the file again once the block above has closed the first one.
  EXPECT_EQ(SqlitePrefsStore(options).GetInt("Money", 0), 9);
}

TEST(SqlitePrefsStoreTest, WalLimitCheckpointsWithoutASafePoint) {
  TempDir dir;
  SqlitePrefsOptions options = At(dir / "prefs.db");
  // Small enough to be crossed many times in 50 commits, with no SafePoint call to help.
  options.walPageLimit = 4;
  SqlitePrefsStore store(options);
  uintmax_t largest = 0;
  for (int frame = 0; frame < 50; ++frame) {
    store.SetInt("Money", frame);
    store.EndFrame();
    // Sampled after each commit, since a look at the end alone could miss an earlier peak.
    largest = std::max(largest, SizeOr0(options.path + "-wal"));
  }
  // Header plus at most limit (+1 for the commit that crosses it) frames of 4 KiB pages.
  EXPECT_LE(largest, 32u + 5u * (24u + 4096u));
}

TEST(SqlitePrefsStoreTest, CreatesFoldersAndFilesForTheOwnerOnlyWhateverTheUmask) {
  // Mask 0 takes nothing away, so a default mode would leave files open to others. Mask 0277 takes
  // away too much: a folder asked for as 0700 becomes 0500 and nothing can be made in it. The
  // store must reach the exact rights under both.
  for (mode_t mask : {mode_t{0}, mode_t{0277}}) {
    SCOPED_TRACE(mask);
    TempDir dir;
    const fs::path path = dir.Path() / "a" / "b" / "prefs.db";
    // The umask belongs to the whole process, so it is set after the scratch folder exists and put
    // back before the final checks.
    mode_t old = umask(mask);
    {
      SqlitePrefsStore store(At(path.string()));
      store.SetInt("Money", 1);
      store.EndFrame();
      EXPECT_EQ(store.GetMode(), Mode::File);
      // Checked while the store is open, because SQLite normally deletes the WAL when the last
      // connection closes.
      EXPECT_EQ(Permissions(path.string() + "-wal"), 0600u);
    }
    umask(old);
    EXPECT_EQ(Permissions(dir.Path() / "a"), 0700u);
    EXPECT_EQ(Permissions(dir.Path() / "a" / "b"), 0700u);
    EXPECT_EQ(Permissions(path), 0600u);
  }
}

TEST(SqlitePrefsStoreTest, AValueThatIsNotAnInt32ReadsAsTheDefaultWithOneWarning) {
  TempDir dir;
  const std::string path = dir / "prefs.db";
  { SqlitePrefsStore create(At(path)); }
  // Writes past the store, which takes int32 values alone. The two large numbers lie one beyond
  // each end of the int32 range.
  RawExec(path,
          "INSERT INTO prefs VALUES ('Good', 12), ('Text', 'twelve'), ('Real', 1.5), ('Blob', x'0102'), "
          "('TooBig', 2147483648), ('TooSmall', -2147483649), ('Null', NULL)");

  LogCapture log;
  // Bad values are not damage: the store opens as usual, and the sound entry beside them stays
  // readable.
  SqlitePrefsStore store(At(path));
  ASSERT_EQ(store.GetMode(), Mode::File);
  EXPECT_EQ(store.GetInt("Good", 7), 12);
  for (const char* key : {"Text", "Real", "Blob", "TooBig", "TooSmall", "Null"}) {
    SCOPED_TRACE(key);
    // Read twice with different defaults, so a store that remembered the first default as the
    // value would fail on the second read.
    EXPECT_EQ(store.GetInt(key, 7), 7);
    EXPECT_EQ(store.GetInt(key, 8), 8);
    EXPECT_TRUE(AnyMessageContains(log, LogLevel::Warning, std::string("\"") + key + "\""));
  }
  // Twelve reads of six bad keys give six warnings.
  EXPECT_EQ(log.Count(LogLevel::Warning), 6u) << "one warning per key, not per read";
  EXPECT_EQ(log.Count(LogLevel::Error), 0u);

  store.SetInt("Text", 5);  // the game's own write repairs the entry
  EXPECT_EQ(store.GetInt("Text", 7), 5);
  store.EndFrame();
  EXPECT_EQ(store.PendingWrites(), 0u);
}

// Every store that cannot be used as it is: the game still runs, the file is kept, and the
// error names it.
TEST(SqlitePrefsStoreTest, BadStoresNeverStopTheGame) {
  // LeftAlone: not a regular file; nothing at the path is moved and the store runs in memory.
  // Foreign: another application's database; never changed, never set aside.
  enum class Expect { Fine, SetAside, ReadOnly, MemoryOnly, LeftAlone, Foreign };
  // A damaged file held open, reached as /proc/self/fd/N (what /dev/stdin is).
  static std::vector<int> heldOpen;
  // make puts the problem at file inside folder, which already exists and is empty; expect picks
  // the checks made after the store has opened.
  struct Case {
    const char* name;
    std::function<void(const fs::path& folder, const fs::path& file)> make;
    Expect expect;
  };
  // A healthy store holding Money = 1234.
  auto healthy = [](const fs::path& file) {
    // Relies on closing to commit the value, as there is no EndFrame.
    SqlitePrefsStore s(At(file.string()));
    s.SetInt("Money", 1234);
  };
  // A healthy store of many pages.
  auto fillPages = [](const fs::path& file) {
    // Long keys in number spread the table over several pages, so cutting or overwriting the file
    // destroys real content.
    SqlitePrefsStore s(At(file.string()));
    for (int i = 0; i < 400; ++i) s.SetInt("padding-key-to-fill-several-pages-" + std::to_string(i), i);
  };
  auto randomBytes = [](const fs::path& file) {
    // The fixed seed gives the same bytes in each run.
    std::mt19937 rng(7);
    std::string bytes(8192, '\0');
    for (char& c : bytes) c = static_cast<char>(rng());
    WriteFile(file, bytes);
  };
  const std::vector<Case> cases = {
      {"empty file", [](auto&, auto& f) { WriteFile(f, ""); }, Expect::Fine},
      {"truncated database",
       [&](auto&, auto& f) {
         // Half the file loses whole pages, and the extra 100 bytes make it end in the middle of a
         // page.
         fillPages(f);
         fs::resize_file(f, fs::file_size(f) / 2 + 100);
       },
       Expect::SetAside},
      {"random bytes", [&](auto&, auto& f) { randomBytes(f); }, Expect::SetAside},
      {"damaged file with a WAL of its own",
       [&](auto&, auto& f) {
         const fs::path wal = f.string() + "-wal";
         // Closed first, so the pages are in the main file and the next store's WAL holds just the
         // one change.
         fillPages(f);
         {
           SqlitePrefsStore s(At(f.string()));
           s.SetInt("Money", 1234);  // one leaf page in the WAL; the rest only in the file
           s.EndFrame();
           // Copied while the store is open, because closing it would move the WAL into the file
           // and delete it. The copy gets the WAL's name back once the main file is overwritten.
           fs::copy_file(wal, f.string() + ".saved-wal");
         }
         randomBytes(f);
         fs::rename(f.string() + ".saved-wal", wal);
       },
       Expect::SetAside},
      {"text file", [](auto&, auto& f) { WriteFile(f, "Money=1234\nCoins=5\n"); }, Expect::SetAside},
      {"database of another layout",
       [](auto&, auto& f) { RawExec(f.string(), "CREATE TABLE prefs(name TEXT, amount REAL)"); }, Expect::SetAside},
      {"table whose keys ignore case",
       [](auto&, auto& f) {
         // With NOCASE keys "Money" and "money" would be one entry, which breaks the rule of exact
         // keys, so this table cannot be used although it holds a valid value.
         RawExec(f.string(),
                 "CREATE TABLE prefs(key TEXT PRIMARY KEY COLLATE NOCASE, value INTEGER);"
                 "INSERT INTO prefs VALUES ('Money', 1234)");
       },
       Expect::SetAside},
      {"folder at the path",
       [](auto&, auto& f) {
         fs::create_directory(f);
         WriteFile(f / "inside", "kept");
       },
       Expect::LeftAlone},
      {"symlink to a folder at the path",
       [](auto& d, auto& f) {
         // The folder has content, so the later check can tell that neither the link nor what it
         // points to was touched.
         fs::create_directory(d / "documents");
         WriteFile(d / "documents" / "inside", "kept");
         fs::create_directory_symlink(d / "documents", f);
       },
       Expect::LeftAlone},
      {"device at the path",
       [](auto&, auto& f) {
         // A character device like /dev/null (needs root; otherwise a link to /dev/null).
         if (mknod(f.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) fs::create_symlink("/dev/null", f);
       },
       Expect::LeftAlone},
      {"pipe at the path", [](auto&, auto& f) { mkfifo(f.c_str(), 0600); }, Expect::LeftAlone},
      {"link to a damaged file through /proc",
       [&](auto& d, auto& f) {
         randomBytes(d / "behind");
         // The descriptor stays open for the whole case, since the link through /proc works no
         // longer than that.
         heldOpen.push_back(::open((d / "behind").c_str(), O_RDONLY));
         fs::create_symlink("/proc/self/fd/" + std::to_string(heldOpen.back()), f);
       },
       Expect::LeftAlone},
      {"another application's database",
       [](auto&, auto& f) { RawExec(f.string(), "CREATE TABLE contacts(name TEXT); INSERT INTO contacts VALUES ('Ada')"); },
       Expect::Foreign},
      {"another application's database in WAL mode, with our table too",
       [&](auto&, auto& f) {
         // Has our table with valid values, but the extra table shows that the file is shared with
         // something else. The truncating checkpoint moves both tables into the main file, so it
         // can be compared byte for byte.
         healthy(f);
         RawExec(f.string(), "PRAGMA journal_mode=WAL; CREATE TABLE notes(text TEXT); PRAGMA wal_checkpoint(TRUNCATE)");
       },
       Expect::Foreign},
      {"damaged read-only file",
       [&](auto&, auto& f) {
         // Renaming needs write permission on the folder and not on the file, so this one can
         // still be set aside.
         randomBytes(f);
         chmod(f.c_str(), 0400);
       },
       Expect::SetAside},
      {"read-only healthy file",
       [&](auto&, auto& f) {
         healthy(f);
         chmod(f.c_str(), 0400);
       },
       Expect::ReadOnly},
      {"healthy file in a read-only folder",
       [&](auto& d, auto& f) {
         healthy(f);
         // 0500 allows reading and entering but not creating or renaming, so no WAL can be made
         // beside the file; its values can still be read.
         chmod(d.c_str(), 0500);
       },
       Expect::ReadOnly},
      {"damaged file in a read-only folder",
       [&](auto& d, auto& f) {
         randomBytes(f);
         // The damaged file cannot be renamed here and holds nothing to read, which leaves memory
         // as the one choice.
         chmod(d.c_str(), 0500);
       },
       Expect::MemoryOnly},
      {"folder at the path in a read-only folder",
       [](auto& d, auto& f) {
         fs::create_directory(f);
         chmod(d.c_str(), 0500);
       },
       Expect::MemoryOnly},
      {"no file yet in a read-only folder", [](auto& d, auto&) { chmod(d.c_str(), 0500); }, Expect::MemoryOnly},
      {"a file where its folder should be",
       [](auto& d, auto&) {
         // Every path below folder is now invalid, because its parent is a regular file.
         fs::remove(d);
         WriteFile(d, "in the way");
       },
       Expect::MemoryOnly},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path folder = dir.Path() / "citygame";
    // A local struct can use static locals but not automatic ones, which is why heldOpen is
    // static. Its destructor closes the descriptors at the end of each case, also when an ASSERT
    // leaves the test early.
    struct CloseHeld {
      ~CloseHeld() {
        for (int fd : heldOpen) ::close(fd);
        heldOpen.clear();
      }
    } closeHeld;
    const fs::path file = folder / "prefs.db";
    fs::create_directory(folder);
    c.make(folder, file);
    // Follows links, while the type on the next line does not: for a link to a folder this is true
    // and typeBefore is symlink.
    const bool wasFolder = fs::is_directory(file);
    const fs::file_type typeBefore = fs::symlink_status(file).type();
    // Only a regular file is read for comparison; opening a pipe for reading would wait for a
    // writer and hang the test.
    const bool regular = fs::is_regular_file(fs::symlink_status(file));
    const std::string before = !regular ? "" : ReadFile(file);
    const std::string walBefore = ReadFile(file.string() + "-wal");

    // Starts after make, whose own stores may log, so the counts below belong to the store under
    // test.
    LogCapture log;
    auto store = std::make_unique<SqlitePrefsStore>(At(file.string()));
    // In the case where a file has taken the folder's place, a directory iterator would throw.
    const auto copies = fs::is_directory(folder) ? DamagedCopies(folder, "prefs.db") : std::vector<fs::path>{};

    // The game goes on whatever the file was.
    store->SetInt("Coins", 3);
    // Holds in every mode: a write is visible at once, even when it can never reach a file.
    EXPECT_EQ(store->GetInt("Coins", 0), 3);
    store->EndFrame();

    switch (c.expect) {
      case Expect::Fine:
        EXPECT_EQ(store->GetMode(), Mode::File);
        EXPECT_EQ(log.Count(LogLevel::Error), 0u);
        EXPECT_TRUE(copies.empty());
        break;
      case Expect::SetAside: {
        EXPECT_EQ(store->GetMode(), Mode::File);
        EXPECT_EQ(store->GetInt("Money", 0), 0) << "starts on defaults";
        ASSERT_EQ(copies.size(), 1u);
        const std::string name = copies[0].filename().string();
        // The name ends in eight digits, T, six digits and Z. Each case has a folder of its own,
        // so no second copy can compete for the name.
        EXPECT_TRUE(std::regex_match(name, std::regex(R"(prefs\.db\.damaged-\d{8}T\d{6}Z)"))) << name;
        if (wasFolder)
          EXPECT_EQ(ReadFile(copies[0] / "inside"), "kept");
        else
          EXPECT_TRUE(ReadFile(copies[0]) == before) << "the damaged file is kept as it was";
        // Skipped for cases that had no WAL beside the file.
        if (!walBefore.empty()) {
          EXPECT_TRUE(ReadFile(copies[0].string() + "-wal") == walBefore) << "its WAL goes with it";
        }
        EXPECT_TRUE(AnyMessageContains(log, LogLevel::Error, copies[0].string()));
        break;
      }
      case Expect::ReadOnly:
        EXPECT_EQ(store->GetMode(), Mode::ReadOnlyCopy);
        // The 1234 comes from healthy, so it proves that the file was read and not just tolerated.
        EXPECT_EQ(store->GetInt("Money", 0), 1234) << "the saved values stay readable";
        EXPECT_TRUE(copies.empty()) << "a healthy file is never set aside";
        break;
      case Expect::MemoryOnly:
        EXPECT_EQ(store->GetMode(), Mode::Memory);
        EXPECT_TRUE(copies.empty());
        break;
      case Expect::Foreign:
        EXPECT_EQ(store->GetMode(), Mode::Memory);
        EXPECT_TRUE(copies.empty()) << "another application's file is not damage of ours";
        EXPECT_TRUE(AnyMessageContains(log, LogLevel::Error, "a database of another application"));
        break;
      case Expect::LeftAlone:
        EXPECT_EQ(store->GetMode(), Mode::Memory);
        EXPECT_TRUE(copies.empty()) << "only a regular file is ever set aside";
        // The entry itself must be what it was: a link still a link, a pipe still a pipe.
        EXPECT_EQ(fs::symlink_status(file).type(), typeBefore);
        if (wasFolder) {
          EXPECT_EQ(ReadFile(file / "inside"), "kept");
        }
        break;
    }
    if (c.expect != Expect::Fine) {
      // One problem gives one error. It must name the store's path, which for a file set aside is
      // also the beginning of the copy's path.
      EXPECT_EQ(log.Count(LogLevel::Error), 1u);
      EXPECT_TRUE(AnyMessageContains(log, LogLevel::Error, file.string()));
    }

    // Closed before the files are compared, so that a write made during closing would be noticed
    // too.
    store.reset();
    if (c.expect == Expect::ReadOnly || c.expect == Expect::MemoryOnly || c.expect == Expect::LeftAlone ||
        c.expect == Expect::Foreign) {
      // Empty means that there was no regular file to compare, or none at all.
      if (!wasFolder && !before.empty()) {
        EXPECT_TRUE(ReadFile(file) == before) << "the file is left untouched";
      }
      if (c.expect == Expect::Foreign) {
        // When there was no WAL both sides are empty, so creating one with content fails as well.
        EXPECT_EQ(ReadFile(file.string() + "-wal"), walBefore) << "no WAL made or changed beside it";
      }
    } else {
      // What was written after opening is saved, and the store opens cleanly from now on.
      LogCapture reopenLog;
      SqlitePrefsStore again(At(file.string()));
      EXPECT_EQ(again.GetMode(), Mode::File);
      EXPECT_EQ(again.GetInt("Coins", 0), 3);
      EXPECT_EQ(reopenLog.Count(LogLevel::Error), 0u);
    }
  }
}

// Two copies made within one second would get the same time in their names, and the second must
// not replace the first.
TEST(SqlitePrefsStoreTest, DamageTwiceInOneSecondKeepsBothCopies) {
  TempDir dir;
  const std::string path = dir / "prefs.db";
  WriteFile(path, "first damaged file");
  { SqlitePrefsStore s(At(path)); }
  // Overwrites the healthy store that was made after the first damage, which gives the same path a
  // second damaged file.
  WriteFile(path, "second damaged file");
  { SqlitePrefsStore s(At(path)); }
  std::vector<std::string> contents;
  for (const auto& p : DamagedCopies(dir.Path(), "prefs.db")) contents.push_back(ReadFile(p));
  // Directory order is unspecified, so the contents are sorted before the comparison.
  std::sort(contents.begin(), contents.end());
  EXPECT_EQ(contents, (std::vector<std::string>{"first damaged file", "second damaged file"}));
}

// A file that cannot be used because another store holds it is not damaged. Moving it away would
// take it from under the first store.
TEST(SqlitePrefsStoreTest, AFileInUseByAnotherStoreIsNeverSetAside) {
  TempDir dir;
  const std::string path = dir / "prefs.db";
  SqlitePrefsStore first(At(path));
  first.SetInt("Money", 10);
  first.EndFrame();
  {
    LogCapture log;
    SqlitePrefsStore second(At(path));
    EXPECT_EQ(second.GetMode(), Mode::Memory);
    EXPECT_TRUE(AnyMessageContains(log, LogLevel::Error, path));
    // Stays in the second store's memory; the first store must still read 10 at the end.
    second.SetInt("Money", 99);
  }
  EXPECT_TRUE(DamagedCopies(dir.Path(), "prefs.db").empty());
  first.SetInt("Coins", 1);
  first.EndFrame();
  // Also shows that the second store left no lock behind that would block commits.
  EXPECT_EQ(first.PendingWrites(), 0u) << "the first store still saves";
  EXPECT_EQ(first.GetInt("Money", 0), 10);
}

// ---------------------------------------------------------------------------------------------
// A disk that fills up: a VFS that fails every write while `full` is set, as ENOSPC does.

namespace {
namespace fullDisk {
// Shared by all files opened through this VFS, so setting it fails writes to the database and to
// its WAL alike.
std::atomic<bool> full{false};
sqlite3_vfs* real = nullptr;
sqlite3_vfs vfs;
// One table serves all open files, as its functions find the real file through their argument.
sqlite3_io_methods methods;

// Each file object is this wrapper's sqlite3_file with the real VFS's object directly behind it; f
// + 1 steps over the first to reach the second.
sqlite3_file* Inner(sqlite3_file* f) { return reinterpret_cast<sqlite3_file*>(f + 1); }
// Calls the same method on the real file and returns its result. __VA_OPT__ leaves out the comma
// when the method takes no further arguments.
#define FORWARD(name, ...) return Inner(f)->pMethods->name(Inner(f) __VA_OPT__(, ) __VA_ARGS__)
int Close(sqlite3_file* f) { FORWARD(xClose); }
int Read(sqlite3_file* f, void* b, int n, sqlite3_int64 o) { FORWARD(xRead, b, n, o); }
int Write(sqlite3_file* f, const void* b, int n, sqlite3_int64 o) {
  // Fails before anything reaches the real file, so no part of the data is written. Reads, locks
  // and syncs still work, as on a real full disk.
  if (full) return SQLITE_FULL;
  FORWARD(xWrite, b, n, o);
}
int Truncate(sqlite3_file* f, sqlite3_int64 size) { FORWARD(xTruncate, size); }
int Sync(sqlite3_file* f, int flags) { FORWARD(xSync, flags); }
int FileSize(sqlite3_file* f, sqlite3_int64* size) { FORWARD(xFileSize, size); }
int Lock(sqlite3_file* f, int level) { FORWARD(xLock, level); }
int Unlock(sqlite3_file* f, int level) { FORWARD(xUnlock, level); }
int CheckReservedLock(sqlite3_file* f, int* out) { FORWARD(xCheckReservedLock, out); }
int FileControl(sqlite3_file* f, int op, void* arg) { FORWARD(xFileControl, op, arg); }
int SectorSize(sqlite3_file* f) { FORWARD(xSectorSize); }
int DeviceCharacteristics(sqlite3_file* f) { FORWARD(xDeviceCharacteristics); }
// SQLite keeps the index of the WAL in shared memory, so the store's WAL mode needs these four
// methods forwarded.
int ShmMap(sqlite3_file* f, int page, int size, int extend, void volatile** out) {
  FORWARD(xShmMap, page, size, extend, out);
}
int ShmLock(sqlite3_file* f, int offset, int n, int flags) { FORWARD(xShmLock, offset, n, flags); }
void ShmBarrier(sqlite3_file* f) { FORWARD(xShmBarrier); }
int ShmUnmap(sqlite3_file* f, int del) { FORWARD(xShmUnmap, del); }
int Fetch(sqlite3_file* f, sqlite3_int64 offset, int n, void** out) { FORWARD(xFetch, offset, n, out); }
int Unfetch(sqlite3_file* f, sqlite3_int64 offset, void* p) { FORWARD(xUnfetch, offset, p); }
#undef FORWARD

int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
  // Passes the real VFS and the inner file, so the real code finds the objects it expects.
  int rc = real->xOpen(real, name, Inner(f), flags, outFlags);
  // SQLite calls xClose whenever pMethods is set, even after a failed open. With no real methods
  // there is nothing to forward to, so the wrapper's must be null as well.
  if (!Inner(f)->pMethods) {
    f->pMethods = nullptr;
    return rc;
  }
  // Takes over the real version number, because SQLite uses it to decide which of the later
  // methods it may call.
  methods = {Inner(f)->pMethods->iVersion,
             Close,
             Read,
             Write,
             Truncate,
             Sync,
             FileSize,
             Lock,
             Unlock,
             CheckReservedLock,
             FileControl,
             SectorSize,
             DeviceCharacteristics,
             ShmMap,
             ShmLock,
             ShmBarrier,
             ShmUnmap,
             Fetch,
             Unfetch};
  f->pMethods = &methods;
  return rc;
}

const char* Register() {
  // A static initialiser runs once in the process, so later tests reuse the registered VFS.
  static const bool registered = [] {
    real = sqlite3_vfs_find(nullptr);
    // Copies the default VFS, so deleting files, checking access and the like keep going straight
    // to the real functions; just the name, the size and xOpen change.
    vfs = *real;
    vfs.zName = "prefs-full-disk";
    // SQLite allocates this many bytes for each file, so it must cover both the wrapper and the
    // real object that Inner finds behind it.
    vfs.szOsFile = static_cast<int>(sizeof(sqlite3_file)) + real->szOsFile;
    vfs.xOpen = Open;
    // The 0 leaves the default VFS in place, so stores that do not name this one never see a full
    // disk.
    return sqlite3_vfs_register(&vfs, 0) == SQLITE_OK;
  }();
  EXPECT_TRUE(registered);
  return vfs.zName;
}
}  // namespace fullDisk
}  // namespace

class SqlitePrefsFullDiskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    options.path = dir / "prefs.db";
    options.vfs = fullDisk::Register();
  }
  // The flag outlives a test, so it is cleared here in case a failed ASSERT left it set.
  void TearDown() override { fullDisk::full = false; }
  TempDir dir;
  SqlitePrefsOptions options;
};

TEST_F(SqlitePrefsFullDiskTest, CommitRollsBackKeepsValuesAndRetriesEachFrame) {
  {
    LogCapture log;
    SqlitePrefsStore store(options);
    ASSERT_EQ(store.GetMode(), Mode::File);
    store.SetInt("Money", 1);
    store.EndFrame();

    fullDisk::full = true;
    store.SetInt("Money", 2);
    store.SetInt("Coins", 3);
    // Each call tries the commit again and fails, which gives three failures for the single error
    // expected below.
    for (int frame = 0; frame < 3; ++frame) store.EndFrame();
    EXPECT_EQ(store.GetInt("Money", 0), 2) << "the game goes on with its values";
    // Both keys stay pending: a failed commit must not mark part of its writes as saved.
    EXPECT_EQ(store.PendingWrites(), 2u);
    EXPECT_EQ(log.Count(LogLevel::Error), 1u) << "reported once, not every frame";
    EXPECT_TRUE(AnyMessageContains(log, LogLevel::Error, options.path));

    fullDisk::full = false;
    // No new SetInt is needed; the two keys still pending are enough to make this frame commit.
    store.EndFrame();
    EXPECT_EQ(store.PendingWrites(), 0u) << "the next frame saves what failed";
  }
  // Read after the store has closed and through the default VFS, so the values come from the file.
  EXPECT_EQ(RawValue(options.path, "Money"), 2);
  EXPECT_EQ(RawValue(options.path, "Coins"), 3);
}

TEST_F(SqlitePrefsFullDiskTest, AFailedCommitLeavesTheLastGoodFrameOnDisk) {
  {
    SqlitePrefsStore store(options);
    store.SetInt("Money", 1);
    store.SetInt("Coins", 1);
    store.EndFrame();
    // From here neither the second frame nor the commit at closing can be written.
    fullDisk::full = true;
    store.SetInt("Money", 2);
    store.SetInt("Coins", 2);
    store.EndFrame();
  }  // closes while the disk is still full
  fullDisk::full = false;

  LogCapture log;
  // At sets just the path, so this store uses the default VFS and sees the file as a later run of
  // the game would.
  SqlitePrefsStore store(At(options.path));
  EXPECT_EQ(store.GetMode(), Mode::File);
  EXPECT_EQ(log.Count(LogLevel::Error), 0u) << "the file is not damaged";
  // Both keys must be from the first frame; a 1 beside a 2 would mean that half a frame was saved.
  EXPECT_EQ(store.GetInt("Money", 0), 1);
  EXPECT_EQ(store.GetInt("Coins", 0), 1);
}

// ---------------------------------------------------------------------------------------------
// Where the store lives.

TEST(PrefsDataPathsTest, EachFolderFollowsTheXdgRules) {
  using Folder = std::string (*)(const EnvLookup&);
  struct Case {
    Folder folder;
    std::map<std::string, std::string> env;
    std::string expected;
  };
  // Plain function pointers let one table check all four folders.
  const Folder store = DefaultPrefsPath, cache = GameCacheFolder, config = UserConfigFolder, state = UserStateFolder;
  // A relative or empty XDG variable is ignored and HOME is used instead; a trailing slash is not
  // doubled; with no absolute HOME either, the result is empty. The store and cache paths add
  // citygame, while the config and state folders are returned as they are.
  const std::vector<Case> cases = {
      {store, {{"XDG_DATA_HOME", "/x/data"}, {"HOME", "/home/u"}}, "/x/data/citygame/prefs.db"},
      {store, {{"XDG_DATA_HOME", "/x/data/"}}, "/x/data/citygame/prefs.db"},
      {store, {{"XDG_DATA_HOME", "relative/data"}, {"HOME", "/home/u"}}, "/home/u/.local/share/citygame/prefs.db"},
      {store, {{"XDG_DATA_HOME", ""}, {"HOME", "/home/u"}}, "/home/u/.local/share/citygame/prefs.db"},
      {store, {{"HOME", "/home/u/"}}, "/home/u/.local/share/citygame/prefs.db"},
      {store, {{"HOME", "/"}}, "/.local/share/citygame/prefs.db"},
      {store, {{"HOME", "home/u"}}, ""},
      {store, {}, ""},
      {cache, {{"XDG_CACHE_HOME", "/x/cache"}, {"HOME", "/home/u"}}, "/x/cache/citygame"},
      {cache, {{"XDG_CACHE_HOME", "/x/cache/"}}, "/x/cache/citygame"},
      {cache, {{"XDG_CACHE_HOME", "relative/cache"}, {"HOME", "/home/u"}}, "/home/u/.cache/citygame"},
      {cache, {{"XDG_CACHE_HOME", ""}, {"HOME", "/home/u"}}, "/home/u/.cache/citygame"},
      {cache, {{"HOME", "home/u"}}, ""},
      {cache, {}, ""},
      {config, {{"XDG_CONFIG_HOME", "/x/config"}, {"HOME", "/home/u"}}, "/x/config"},
      {config, {{"XDG_CONFIG_HOME", "relative"}, {"HOME", "/home/u"}}, "/home/u/.config"},
      {config, {}, ""},
      {state, {{"XDG_STATE_HOME", "/x/state"}, {"HOME", "/home/u"}}, "/x/state"},
      {state, {{"HOME", "/home/u"}}, "/home/u/.local/state"},
      {state, {{"HOME", "home/u"}}, ""},
  };
  for (const Case& c : cases) {
    // Looks in the case's map alone, so the real environment has no influence. An unset variable
    // gives nullopt, which is different from one set to an empty string.
    EnvLookup env = [&](std::string_view name) -> std::optional<std::string> {
      auto it = c.env.find(std::string(name));
      if (it == c.env.end()) return std::nullopt;
      return it->second;
    };
    EXPECT_EQ(c.folder(env), c.expected) << "expected " << c.expected;
  }
}

TEST(PrefsDataPathsTest, StoreWithoutAPathUsesTheUsersDataFolder) {
  TempDir dir;
  const char* old = std::getenv("XDG_DATA_HOME");
  // Copied into a string, because the pointer from getenv may no longer be valid after setenv.
  const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
  setenv("XDG_DATA_HOME", dir.Path().c_str(), 1);
  {
    // Must run after setenv, since the path is worked out from the environment when no option
    // gives one.
    SqlitePrefsStore store;
    EXPECT_EQ(store.Path(), (dir.Path() / "citygame" / "prefs.db").string());
    EXPECT_EQ(store.GetMode(), Mode::File);
  }
  EXPECT_TRUE(fs::is_regular_file(dir.Path() / "citygame" / "prefs.db"));
  // A variable that was unset is removed again and not set to an empty string, so later tests see
  // the environment as it was.
  if (saved)
    setenv("XDG_DATA_HOME", saved->c_str(), 1);
  else
    unsetenv("XDG_DATA_HOME");
}
