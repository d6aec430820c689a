// A writer killed at random moments (SIGKILL) must leave a store that opens cleanly, holds every
// frame it finished, and holds exactly one frame's values (never half of a frame).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "runtime/LogCapture.h"
#include "runtime/prefs/SqlitePrefsStore.h"

namespace fs = std::filesystem;

namespace {

constexpr int kKeysPerFrame = 6;
constexpr const char* kFrameKey = "frame";

std::string KeyName(int k) { return "crash.value" + std::to_string(k); }

// Every key's value tells which frame wrote it.
int32_t ValueOf(int64_t frame, int k) { return static_cast<int32_t>((frame * 7919 + k * 104729) % 2000000011); }

// The child: frame after frame, writes every key and ends the frame, then reports the frame.
[[noreturn]] void RunWriter(const std::string& path, int reportFd) {
  SqlitePrefsOptions options;
  options.path = path;
  SqlitePrefsStore store(options);
  if (store.GetMode() != SqlitePrefsStore::Mode::File) _exit(2);
  for (int64_t frame = store.GetInt(kFrameKey, 0) + 1;; ++frame) {
    store.SetInt(kFrameKey, static_cast<int32_t>(frame));
    for (int k = 0; k < kKeysPerFrame; ++k) store.SetInt(KeyName(k), ValueOf(frame, k));
    store.EndFrame();
    if (store.PendingWrites() != 0) _exit(3);
    if (write(reportFd, &frame, sizeof frame) != static_cast<ssize_t>(sizeof frame)) _exit(4);
  }
}

using Clock = std::chrono::steady_clock;

// Reads frame reports until the deadline, EOF, or (firstOnly) the first read; returns the last
// frame reported, or `last` when none was.
int64_t ReadReports(int fd, int64_t last, Clock::time_point deadline, bool firstOnly = false) {
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(std::max<int64_t>(left, 0))) <= 0) return last;
    int64_t frames[512];
    ssize_t n = read(fd, frames, sizeof frames);
    if (n <= 0) return last;
    last = frames[n / static_cast<ssize_t>(sizeof(int64_t)) - 1];
    if (firstOnly) return last;
  }
}

std::string QuickCheck(const std::string& path) {
  sqlite3* db = nullptr;
  std::string out = "cannot open";
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
      out = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    sqlite3_finalize(s);
  }
  sqlite3_close(db);
  return out;
}

}  // namespace

TEST(PrefsCrashTest, AKilledWriterKeepsEveryEndedFrameAndNoHalfFrame) {
  const char* seedText = std::getenv("PREFS_CRASH_SEED");
  const unsigned seed = seedText ? static_cast<unsigned>(std::stoul(seedText)) : 20240611u;
  SCOPED_TRACE("PREFS_CRASH_SEED=" + std::to_string(seed));
  std::mt19937 rng(seed);

  std::string pattern = (fs::temp_directory_path() / "prefs-crash-XXXXXX").string();
  const fs::path dir = mkdtemp(pattern.data());
  const std::unique_ptr<const fs::path, void (*)(const fs::path*)> removeDir(&dir, [](const fs::path* d) {
    std::error_code ec;
    fs::remove_all(*d, ec);
  });
  const std::string path = (dir / "prefs.db").string();

  const int rounds = std::uniform_int_distribution<int>(20, 40)(rng);
  int64_t stored = 0;  // the frame the store held after the previous round
  int roundsThatProgressed = 0;
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(fds[0]);
      RunWriter(path, fds[1]);
    }
    close(fds[1]);

    // Most rounds kill a running writer; every fourth may also hit it while it opens the store.
    const auto delay = std::chrono::milliseconds(std::uniform_int_distribution<int>(2, 30)(rng));
    int64_t reported = stored;
    if (round % 4 != 0) reported = ReadReports(fds[0], reported, Clock::now() + std::chrono::seconds(10), true);
    reported = ReadReports(fds[0], reported, Clock::now() + delay);
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself with status " << WEXITSTATUS(status);
    reported = ReadReports(fds[0], reported, Clock::now() + std::chrono::seconds(1));
    close(fds[0]);

    LogCapture log;
    int64_t frame = 0;
    {
      SqlitePrefsOptions options;
      options.path = path;
      SqlitePrefsStore store(options);
      ASSERT_EQ(store.GetMode(), SqlitePrefsStore::Mode::File);
      frame = store.GetInt(kFrameKey, 0);
      EXPECT_GE(frame, reported) << "a frame reported as ended was lost";
      EXPECT_LE(frame, reported + 1) << "only the frame in progress may be there beyond the last report";
      for (int k = 0; k < kKeysPerFrame; ++k)
        ASSERT_EQ(store.GetInt(KeyName(k), -1), frame == 0 ? -1 : ValueOf(frame, k))
            << KeyName(k) << " is not from frame " << frame;
    }
    EXPECT_EQ(log.Count(LogLevel::Error), 0u);
    EXPECT_EQ(log.Count(LogLevel::Warning), 0u);
    for (const auto& e : fs::directory_iterator(dir))
      EXPECT_EQ(e.path().filename().string().find(".damaged-"), std::string::npos) << e.path();
    ASSERT_EQ(QuickCheck(path), "ok");

    if (frame > stored) ++roundsThatProgressed;
    stored = frame;
  }
  // The kills must have landed in running writers, or the test proves nothing.
  EXPECT_GE(roundsThatProgressed, rounds / 2);
}
