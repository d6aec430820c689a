// The menu scene: the graphics selection on a first launch, a stored level applied, the four
// levels' stored numbers and presets, the reward offer and the reward video's results.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/SaveKeys.h"
#include "kits/ads/AdsSystem.h"
#include "monetisation/MonetisationSettings.h"
#include "platform/Prefs.h"
#include "platform/ui/Ui.h"
#include "presentation/MainMenu.h"
#include "runtime/app/ApplicationServices.h"
#include "tests/support/TestWorld.h"

namespace {

/// A store that keeps the order of writes.
class RecordingStore final : public PrefsStore {
 public:
  // Reads leave no trace in writes, so a test can demand an empty list even though the menu has
  // looked up its level.
  int32_t GetInt(std::string_view key, int32_t def) override {
    auto it = values.find(std::string(key));
    return it == values.end() ? def : it->second;
  }
  // Each call is appended, a repeated key too, so writes shows order and repetition while values
  // holds just the latest number.
  void SetInt(std::string_view key, int32_t value) override {
    values[std::string(key)] = value;
    writes.emplace_back(key, value);
  }
  // Tests seed stored values here directly, which keeps their own preparation out of writes.
  std::map<std::string, int32_t> values;
  std::vector<std::pair<std::string, int32_t>> writes;
};

// Stands for "store no key at all". It has to differ from the numbers tested as stored values, and
// -1 is one of those.
constexpr int kAbsent = -99;

class MainMenuTest : public ::testing::Test {
 protected:
  MainMenuTest() {
    // Replaces the store after the members are built, so the menu's reads and writes go to the
    // recording one.
    Prefs::SetStore(&store);
    for (int i = 0; i < 4; ++i) {
      auto preset = std::make_unique<RenderQualityPreset>();
      preset->name = "preset" + std::to_string(i);
      // The world takes over the preset; the array keeps a plain pointer for comparing with the
      // active one.
      presets[i] =
          static_cast<RenderQualityPreset*>(t.world().AddAsset(RenderQualityPreset::AssetKind, std::move(preset)));
    }
    // Scene 0 is built anew at each load, so a test can visit the menu repeatedly. Scene 1 holds a
    // single object that shows the game scene was reached.
    t.world().RegisterScene(0, [this](World& w) { BuildMenu(w); });
    t.world().RegisterScene(1, [](World& w) { w.CreateObject("GameSceneRoot"); });
    // The cursor starts hidden so that a visible one later must be the menu's doing.
    app.SetCursorVisible(false);
  }
  // Prefs must not go on pointing at this store once the fixture is destroyed, so the world's own
  // store goes back first.
  ~MainMenuTest() override { Prefs::SetStore(&t.prefs()); }

  void BuildMenu(World& w) {
    for (const char* screen : {"Graphics Selection", "Main Menu", "LoadingMainMenu", "Rewarded Weapon"}) {
      GameObject* o = w.CreateObject(screen);
      o->AddComponent<UiElement>();
      // Only the graphics selection starts out visible, as a first launch needs it; any other
      // screen that shows up was opened by the menu.
      o->SetActive(std::string(screen) == "Graphics Selection");
    }
    auto* title = w.CreateObject("Title")->AddComponent<UiText>();
    auto* offer = w.CreateObject("Offer")->AddComponent<UiText>();
    auto* image = w.CreateObject("RewardImage")->AddComponent<UiImage>();
    // Points to the menu of the latest load. Its fields can be filled after the component is added
    // because it starts in the frame that Open runs afterwards.
    menu = w.CreateObject("Menu")->AddComponent<MainMenu>();
    menu->lowGraphics = presets[0];
    menu->mediumGraphics = presets[1];
    menu->highGraphics = presets[2];
    menu->ultraGraphics = presets[3];
    for (size_t i = 0; i < std::size(weapons); ++i)
      menu->weapons.push_back({icons[i].get(), weapons[i].first, weapons[i].second});
    menu->gameTitleText = title;
    menu->rewardedWeaponText = offer;
    menu->rewardImage = image;
  }

  /// Opens the menu scene and runs the frame in which it starts.
  void Open() {
    t.world().LoadSceneNow(0);
    t.Frames(1);
  }

  static bool Shown(const char* screen) { return UiElements::IsShown(screen, "My UI"); }
  std::string OfferText() { return t.world().Find("Offer")->GetComponent<UiText>()->text; }

  /// Index of the offered weapon, read from what the offer shows.
  int Offered() {
    // Rebuilds the full sentence for each weapon and compares it whole, so a change of wording
    // counts as an unexpected offer and returns -1.
    for (size_t i = 0; i < std::size(weapons); ++i)
      if (OfferText() == "Start the game with " + std::string(weapons[i].first) + " by watching a short video?")
        return static_cast<int>(i);
    ADD_FAILURE() << "unexpected offer: " << OfferText();
    return -1;
  }

  /// Runs frames until the reward video has reported its result.
  void UntilVideoEnds() {
    // The bound of 600 frames turns a video that never reports into a failure instead of an
    // endless loop.
    for (int i = 0; i < 600 && ads.Shows().empty(); ++i) t.Frames(1);
    ASSERT_FALSE(ads.Shows().empty());
  }

  RecordingStore store;
  TestWorld t;
  ApplicationServices app;
  // Declared after the world because its construction uses it.
  AdsSystem ads{t.world(), [] {
                  AdsSettings s;
                  s.placements = {{std::string(RewardedPlacementId), {true, ShowResult::Finished, 1.0}}};
                  return s;
                }()};
  RenderQualityPreset* presets[4] = {};
  // The numbers differ from the positions in the array, so storing a weapon's index instead of its
  // number would be noticed: Sniper is at 0 but stores 2.
  const std::pair<const char*, int> weapons[3] = {{"Sniper", 2}, {"Shotgun", 3}, {"Riffle", 1}};
  std::shared_ptr<Sprite> icons[3] = {Sprite::Create(Texture::Create(1, 1), {}, {}),
                                      Sprite::Create(Texture::Create(2, 1), {}, {}),
                                      Sprite::Create(Texture::Create(3, 1), {}, {})};
  MainMenu* menu = nullptr;
};

class MainMenuNoLevelTest : public MainMenuTest, public ::testing::WithParamInterface<int> {};

TEST_P(MainMenuNoLevelTest, WithoutAStoredLevelTheSelectionStays) {
  // The value goes straight into the map, so the check for no writes still holds.
  if (GetParam() != kAbsent) store.values[std::string(SaveKeys::Graphics)] = GetParam();
  Open();
  t.Seconds(1);

  EXPECT_TRUE(Shown("Graphics Selection"));
  EXPECT_FALSE(Shown("Main Menu"));
  EXPECT_EQ(Application::ActiveQualityPreset(), nullptr);
  EXPECT_TRUE(store.writes.empty()) << "nothing is stored before the player chooses";
  EXPECT_EQ(t.log().Count(LogLevel::Error), 0u);
  EXPECT_TRUE(Application::CursorVisible());
  EXPECT_EQ(t.world().Find("Title")->GetComponent<UiText>()->text, app.Settings().productName);
}

// Besides the missing key, these are numbers outside the four levels 0 to 3, with -1 and 4
// directly at the edges.
INSTANTIATE_TEST_SUITE_P(StoredValues, MainMenuNoLevelTest, ::testing::Values(kAbsent, 10, 7, 4, -1));

class MainMenuStoredLevelTest : public MainMenuTest, public ::testing::WithParamInterface<int> {};

TEST_P(MainMenuStoredLevelTest, AStoredLevelActivatesItsPresetAndShowsTheMainMenuAFifthOfASecondLater) {
  const int level = GetParam();
  store.values[std::string(SaveKeys::Graphics)] = level;
  Open();

  EXPECT_EQ(Application::ActiveQualityPreset(), presets[level]);
  EXPECT_FALSE(Shown("Graphics Selection"));
  // 0.18 s is still short of the 0.2 s delay, and the further 0.04 s passes it. Until then neither
  // the selection nor the main menu is shown.
  t.Seconds(0.18);
  EXPECT_FALSE(Shown("Main Menu"));
  t.Seconds(0.04);
  EXPECT_TRUE(Shown("Main Menu"));
  // Applying a stored level must not write it again.
  EXPECT_TRUE(store.writes.empty());
}

INSTANTIATE_TEST_SUITE_P(Levels, MainMenuStoredLevelTest, ::testing::Values(0, 1, 2, 3));

struct LevelCase {
  const char* method;
  int level;
  int vehicles;
  int humans;
  int viewDistance;
  friend void PrintTo(const LevelCase& c, std::ostream* os) { *os << c.method; }
};

class MainMenuChoiceTest : public MainMenuTest, public ::testing::WithParamInterface<LevelCase> {};

TEST_P(MainMenuChoiceTest, ChoosingALevelStoresItsNumbersInOrderAndActivatesItsPreset) {
  const LevelCase c = GetParam();
  Open();
  ASSERT_TRUE(menu->CallMethod(c.method)) << "bound to an on-screen control by name";

  // The comparison covers order and number of writes, so an extra or repeated write fails as well.
  const std::vector<std::pair<std::string, int32_t>> expected = {{std::string(SaveKeys::Graphics), c.level},
                                                                 {std::string(SaveKeys::VehicleCount), c.vehicles},
                                                                 {std::string(SaveKeys::HumanCount), c.humans},
                                                                 {std::string(SaveKeys::ViewDistance), c.viewDistance}};
  EXPECT_EQ(store.writes, expected);
  EXPECT_EQ(Application::ActiveQualityPreset(), presets[c.level]);
  t.Seconds(0.5);
  EXPECT_TRUE(Shown("Graphics Selection")) << "choosing changes no screen by itself";
  EXPECT_FALSE(Shown("Main Menu"));

  store.writes.clear();
  // The reload creates a new menu, which finds the level in the store that outlived the old one
  // and so skips the selection.
  Open();
  EXPECT_EQ(Application::ActiveQualityPreset(), presets[c.level]) << "the next visit applies the choice";
  EXPECT_FALSE(Shown("Graphics Selection"));
}

INSTANTIATE_TEST_SUITE_P(Levels, MainMenuChoiceTest,
                         ::testing::Values(LevelCase{"SetLowGraphics", 0, 5, 4, 150},
                                           LevelCase{"SetMediumGraphics", 1, 8, 7, 180},
                                           LevelCase{"SetHighGraphics", 2, 10, 9, 230},
                                           LevelCase{"SetUltraGraphics", 3, 12, 10, 360}),
                         [](const auto& info) { return std::string(info.param.method); });

TEST_F(MainMenuTest, EveryVisitOffersOneOfTheWeaponsWithItsIcon) {
  std::set<int> offered;
  // If the three weapons are drawn independently with equal odds, the chance that one is missing
  // after 60 visits is about 3 * (2/3)^60, less than one in ten billion.
  for (int visit = 0; visit < 60; ++visit) {
    Open();
    const int i = Offered();
    ASSERT_GE(i, 0);
    offered.insert(i);
    EXPECT_EQ(t.world().Find("RewardImage")->GetComponent<UiImage>()->sprite, icons[i].get());
  }
  EXPECT_EQ(offered.size(), std::size(weapons)) << "each weapon comes up over 60 visits";
}

TEST_F(MainMenuTest, AFinishedVideoStoresTheOfferedWeaponAndLoadsTheGameSceneAfter04Seconds) {
  // With a level stored the menu passes the selection by itself, and the 0.3 s below outlast the
  // 0.2 s before the main menu appears. Opening the offer then has a visible screen to replace.
  store.values[std::string(SaveKeys::Graphics)] = 1;
  Open();
  t.Seconds(0.3);
  // Remembered before the video, because the reward must match what the player was offered.
  const int offered = Offered();
  ASSERT_TRUE(menu->CallMethod("ShowRewardPanel"));
  EXPECT_TRUE(Shown("Rewarded Weapon"));
  EXPECT_FALSE(Shown("Main Menu"));

  ASSERT_TRUE(menu->CallMethod("WatchVideo"));
  UntilVideoEnds();
  EXPECT_EQ(ads.Shows()[0].placementId, RewardedPlacementId);
  EXPECT_EQ(t.log().Messages(LogLevel::Info), std::vector<std::string>{"The ad was successfully shown."});
  EXPECT_EQ(store.values[std::string(SaveKeys::Reward)], weapons[offered].second);
  EXPECT_EQ(store.values[std::string(SaveKeys::VideoWatched)], 1);
  EXPECT_TRUE(Shown("LoadingMainMenu"));

  // 0.35 s is short of the 0.4 s delay; another 0.1 s passes it.
  t.Seconds(0.35);
  EXPECT_EQ(t.world().ActiveSceneIndex(), 0);
  t.Seconds(0.1);
  EXPECT_EQ(t.world().ActiveSceneIndex(), 1);
  EXPECT_NE(t.world().Find("GameSceneRoot"), nullptr);
}

struct UnfinishedCase {
  ShowResult result;
  LogLevel level;
  const char* line;
};

class MainMenuUnfinishedTest : public MainMenuTest, public ::testing::WithParamInterface<UnfinishedCase> {};

TEST_P(MainMenuUnfinishedTest, AFailedOrSkippedVideoOnlyLogsItsLine) {
  const UnfinishedCase c = GetParam();
  // Changes the outcome of the rewarded placement before the video is started; the rest of the
  // flow is the same as for a finished one.
  ads.Settings().placements[std::string(RewardedPlacementId)].result = c.result;
  Open();
  menu->ShowRewardPanel();
  menu->WatchVideo();
  UntilVideoEnds();
  // Waits longer than the 0.4 s after which a finished video would load the game scene, so a
  // wrongly started load would show.
  t.Seconds(1);

  EXPECT_EQ(t.log().Messages(c.level), std::vector<std::string>{c.line});
  // The line must appear at its own level alone: a failure logs no info, and a skipped video logs
  // no error.
  EXPECT_EQ(t.log().Count(c.level == LogLevel::Error ? LogLevel::Info : LogLevel::Error), 0u);
  EXPECT_TRUE(store.writes.empty());
  EXPECT_TRUE(Shown("Rewarded Weapon")) << "the offer stays";
  EXPECT_FALSE(Shown("LoadingMainMenu"));
  EXPECT_EQ(t.world().ActiveSceneIndex(), 0);
}

INSTANTIATE_TEST_SUITE_P(Results, MainMenuUnfinishedTest,
                         ::testing::Values(UnfinishedCase{ShowResult::Failed, LogLevel::Error,
                                                          "The ad failed to be shown."},
                                           UnfinishedCase{ShowResult::Skipped, LogLevel::Info,
                                                          "The ad was skipped before reaching the end."}));

TEST_F(MainMenuTest, AVideoThatIsNotReadyDoesNothing) {
  ads.Settings().placements[std::string(RewardedPlacementId)].ready = false;
  Open();
  menu->WatchVideo();
  // Runs frames for long enough that a show, a log line or a write which came late would still be
  // caught.
  t.Seconds(2);

  EXPECT_TRUE(ads.Shows().empty()) << "not even a refused show";
  EXPECT_TRUE(t.log().Entries().empty());
  EXPECT_TRUE(store.writes.empty());
}

TEST_F(MainMenuTest, AResultArrivingAfterTheMenuIsGoneChangesNothing) {
  Open();
  menu->WatchVideo();
  // The game scene is requested while the video is still pending, so its result arrives when the
  // menu that asked for it no longer exists.
  t.world().LoadScene(1);
  UntilVideoEnds();
  t.Seconds(1);

  EXPECT_EQ(t.world().ActiveSceneIndex(), 1);
  // The fixture's placement finishes successfully, so a menu still present would have stored the
  // weapon and logged its line. Neither may happen here.
  EXPECT_TRUE(store.writes.empty());
  EXPECT_TRUE(t.log().Messages(LogLevel::Info).empty());
  EXPECT_EQ(t.log().Count(LogLevel::Error), 0u);
}

}  // namespace
