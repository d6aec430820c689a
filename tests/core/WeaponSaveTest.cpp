// The kept weapon list in the preference store: its keys, its write order and its guarded reads.

#include "core/WeaponSave.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "core/SaveKeys.h"
#include "platform/Prefs.h"
#include "runtime/LogCapture.h"
#include "runtime/prefs/MemoryPrefsStore.h"

namespace {

// Keeps values in memory and records every write in order.
class RecordingStore final : public PrefsStore {
 public:
  int32_t GetInt(std::string_view key, int32_t def) override { return values.GetInt(key, def); }
  // Logs the write before passing it on, so the log holds calls in order, repeats included. The
  // key is copied into a string because a string_view doesn't own its characters.
  void SetInt(std::string_view key, int32_t value) override {
    writes.emplace_back(std::string(key), value);
    values.SetInt(key, value);
  }
  // Seeding through this member bypasses the log, so a test can prepare values and still check
  // that the code under test wrote nothing.
  MemoryPrefsStore values;
  std::vector<std::pair<std::string, int32_t>> writes;
};

// Default for a missing key. Zero would not do, since 0 is a valid list entry.
constexpr int32_t kAbsent = std::numeric_limits<int32_t>::min();

// Points the global Prefs at a recording store for the length of one test. The old store is put
// back in TearDown, before the member store is destroyed, so Prefs is not left holding a pointer
// to a dead object.
class WeaponSaveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = Prefs::Store();
    Prefs::SetStore(&store);
  }
  void TearDown() override { Prefs::SetStore(previous_); }
  int32_t Stored(const std::string& key) { return store.GetInt(key, kAbsent); }

  RecordingStore store;

 private:
  PrefsStore* previous_ = nullptr;
};

}  // namespace

TEST_F(WeaponSaveTest, ThreeWeaponsAreStoredUnderNumberedKeysWithCountAndFlag) {
  SaveWeapons({1, 3, 1}, SaveKeys::Weapons);
  EXPECT_EQ(Stored("Weapons0"), 1);
  EXPECT_EQ(Stored("Weapons1"), 3);
  EXPECT_EQ(Stored("Weapons2"), 1);
  EXPECT_EQ(Stored("WeaponsTotalLength"), 3);
  EXPECT_EQ(Stored("SavedWeapons"), 1);
  EXPECT_EQ(Stored("Weapons3"), kAbsent);
  EXPECT_EQ(GetSavedWeapons(SaveKeys::Weapons), (std::vector<int>{1, 3, 1}));
}

TEST_F(WeaponSaveTest, EachEntryIsFollowedByTheCountAndTheFlagComesLast) {
  const std::vector<std::pair<std::string, std::vector<int>>> cases = {
      {"Weapons", {1, 3, 1}},
      {"Weapons", {2}},
      {"Weapons", {0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3}},
      {"Kept", {3, 3}},
  };
  for (const auto& [base, list] : cases) {
    SCOPED_TRACE(base + " of " + std::to_string(list.size()));
    // The cases share one store, so the log is emptied to make the indices below start at 0. The
    // stored values stay: {2} is saved over the entries of {1, 3, 1}.
    store.writes.clear();
    SaveWeapons(list, base);
    const auto n = static_cast<int32_t>(list.size());
    // Two writes per entry plus one for the flag. {1, 3, 1} gives 7: Weapons0, WeaponsTotalLength,
    // Weapons1, WeaponsTotalLength, Weapons2, WeaponsTotalLength, SavedWeapons.
    ASSERT_EQ(store.writes.size(), 2 * list.size() + 1);
    for (size_t i = 0; i < list.size(); ++i) {
      EXPECT_EQ(store.writes[2 * i], std::make_pair(base + std::to_string(i), list[i]));
      // The count is the full size from the first entry on, not a running number: for three
      // entries it is 3 each time.
      EXPECT_EQ(store.writes[2 * i + 1], std::make_pair(base + "TotalLength", n));
    }
    // The flag key does not depend on the base, so the "Kept" list raises the same SavedWeapons
    // flag.
    EXPECT_EQ(store.writes.back(), std::make_pair(std::string("SavedWeapons"), 1));
    EXPECT_EQ(GetSavedWeapons(base), list);
  }
}

TEST_F(WeaponSaveTest, TheTwelfthEntryIsWeapons11WithoutALeadingZero) {
  std::vector<int> twelve(12, 0);
  twelve[9] = 1;
  twelve[10] = 2;
  twelve[11] = 3;
  SaveWeapons(twelve, SaveKeys::Weapons);
  EXPECT_EQ(Stored("Weapons9"), 1);
  EXPECT_EQ(Stored("Weapons10"), 2);
  EXPECT_EQ(Stored("Weapons11"), 3);
  EXPECT_EQ(Stored("Weapons09"), kAbsent);
  EXPECT_EQ(Stored("Weapons011"), kAbsent);
}

TEST_F(WeaponSaveTest, AShorterListLeavesOldEntriesButReadsOnlyItsOwn) {
  SaveWeapons({0, 1, 2, 3, 2}, SaveKeys::Weapons);
  SaveWeapons({3, 0}, SaveKeys::Weapons);
  // Entries 2 to 4 are left over from the five-item list. Only the new count of 2 keeps them out
  // of the result.
  EXPECT_EQ(Stored("Weapons2"), 2);
  EXPECT_EQ(Stored("Weapons3"), 3);
  EXPECT_EQ(Stored("Weapons4"), 2);
  EXPECT_EQ(GetSavedWeapons(SaveKeys::Weapons), (std::vector<int>{3, 0}));
}

TEST_F(WeaponSaveTest, AnEmptyListWritesOnlyTheFlagAndKeepsTheEarlierList) {
  SaveWeapons({2, 1}, SaveKeys::Weapons);
  // Lowered so that the flag can be seen to change from 0 to 1 for an empty list.
  Prefs::SetInt(SaveKeys::SavedWeapons, 0);
  store.writes.clear();
  SaveWeapons({}, SaveKeys::Weapons);
  EXPECT_EQ(store.writes, (std::vector<std::pair<std::string, int32_t>>{{"SavedWeapons", 1}}));
  // The count is written only alongside an entry, so an empty list leaves it at 2 and the earlier
  // list stays readable.
  EXPECT_EQ(GetSavedWeapons(SaveKeys::Weapons), (std::vector<int>{2, 1}));
}

TEST_F(WeaponSaveTest, ReadingFollowsTheCountAndNeverClears) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, int32_t>> stored;
    std::vector<int> expected;
    bool warns;
  };
  const std::vector<Case> cases = {
      {"nothing stored", {}, {}, false},
      {"entries without a count", {{"Weapons0", 2}}, {}, false},
      {"missing entries read 0", {{"WeaponsTotalLength", 3}, {"Weapons0", 2}, {"Weapons2", 3}}, {2, 0, 3}, false},
      {"negative count", {{"WeaponsTotalLength", -1}, {"Weapons0", 2}}, {}, true},
      {"most negative count", {{"WeaponsTotalLength", std::numeric_limits<int32_t>::min()}}, {}, true},
      {"impossibly large count", {{"WeaponsTotalLength", std::numeric_limits<int32_t>::max()}}, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new store for each case, so that no count or entry carries over from the case before.
    RecordingStore fresh;
    Prefs::SetStore(&fresh);
    for (const auto& [key, value] : c.stored) fresh.values.SetInt(key, value);
    LogCapture log;
    // Counts of -1, the int32 minimum and the int32 maximum all give an empty list with exactly
    // one warning. A missing entry within a valid count reads as 0 without one.
    EXPECT_EQ(GetSavedWeapons(SaveKeys::Weapons), c.expected);
    EXPECT_TRUE(fresh.writes.empty()) << "reading writes nothing";
    EXPECT_EQ(log.Count(LogLevel::Warning), c.warns ? 1u : 0u);
    // Must come before the end of the iteration, where the local store is destroyed.
    Prefs::SetStore(&store);
  }
}
