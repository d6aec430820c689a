// The sushi challenge: progress and completed challenges on the HUD and in the store, six
// pieces to a challenge across scene loads, pieces back at every load, who may take a piece,
// the spin of a piece, and the menu's label.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/SaveKeys.h"
#include "platform/Prefs.h"
#include "tests/traversal/CollectablesFixture.h"
#include "traversal/SushiChallenge.h"
#include "traversal/SushiMenuText.h"
#include "traversal/SushiPiece.h"

namespace {

// Loads a small game scene through the world's own scene loader and plays it: the constructor
// registers Build, each Open reruns it and one frame, and Take walks the player onto a piece. The
// tests then compare the HUD texts, the saved prefs and the pieces' active flags. Prefs outlive a
// reload within a test while the objects are built anew, which is how carried-over progress is
// checked. Seven pieces are one more than a challenge needs, so one remains after six are taken.
constexpr int kPieces = 7;

class SushiChallengeTest : public CollectablesFixture {
 protected:
  SushiChallengeTest() {
    // Build runs at each load, not here, so a test can change piecesOffInScene between two loads.
    t.world().RegisterScene(kGameScene, [this](World& w) { Build(w); });
  }

  void Build(World& w) {
    Managers(w);
    completedText = w.CreateObject("SushiText")->AddComponent<UiText>();
    progressText = w.CreateObject("ProgressText")->AddComponent<UiText>();
    GameObject* container = w.CreateObject("Sushi");
    // Drops the refs to the previous scene's pieces, so index i means piece i of the current
    // scene.
    pieces.clear();
    for (int i = 0; i < kPieces; ++i) {
      // Piece i stands at x = 10 * i, so piece 3 is at x = 30; the gaps let Take reach one piece
      // at a time.
      GameObject* piece = Trigger(w, "Piece" + std::to_string(i), {i * 10.0f, 1, 30}, &container->transform());
      piece->AddComponent<SushiPiece>();
      piece->SetActive(!piecesOffInScene);
      pieces.emplace_back(piece);
    }
    auto* challenge = w.CreateObject("SushiChallenge")->AddComponent<SushiChallenge>();
    challenge->SushiContainer = &container->transform();
    challenge->sushiChallengeText = completedText;
    challenge->currentChallengeText = progressText;
    // The player starts at z = -50, 80 units short of the row of pieces, so nothing is taken
    // before a test moves it.
    hero = Toucher(w, "Hero", "Player", {0, 1, -50});
  }

  void Open() {
    t.world().LoadSceneNow(kGameScene);
    t.Frames(1);
  }
  /// Walks the player onto piece i.
  void Take(int i) {
    // The player jumps straight there, and the frames that follow let the touch be noticed and
    // handled. An index outside the list makes at() throw.
    hero->transform().SetPosition(pieces.at(static_cast<size_t>(i))->transform().GetPosition());
    t.Frames(2);
  }
  // The -1 default tells a key that was never written from a saved 0.
  int Saved(std::string_view key) { return t.prefs().GetInt(key, -1); }
  int ActivePieces() {
    int n = 0;
    // Taken pieces are switched off but still exist, so each ref can be followed; the flag adds 0
    // or 1.
    for (const Ref<GameObject>& p : pieces) n += p->ActiveSelf();
    return n;
  }

  Ref<UiText> completedText, progressText;
  std::vector<Ref<GameObject>> pieces;
  Ref<GameObject> hero;
  /// The scene as saved with its pieces switched off: only the challenge brings them back.
  bool piecesOffInScene = false;
};

TEST_F(SushiChallengeTest, TheHudShowsTheSavedCounters) {
  struct Case {
    const char* what;
    std::optional<int> progress, completed;
    const char* completedLine;
    const char* progressLine;
  } cases[] = {
      {"nothing saved", {}, {}, "Sushi Challenges: 0", "Progress: 0/6"},
      {"saved", 4, 12, "Sushi Challenges: 12", "Progress: 4/6"},
  };
  // The order matters: both rounds share the same prefs, so the round with nothing saved has to
  // come first.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.progress) t.prefs().SetInt(SaveKeys::SushiCurrentProgress, *c.progress);
    if (c.completed) t.prefs().SetInt(SaveKeys::SushiCompletedChallenges, *c.completed);
    Open();
    EXPECT_EQ(Text(completedText), c.completedLine);
    EXPECT_EQ(Text(progressText), c.progressLine);
  }
}

TEST_F(SushiChallengeTest, TheSixthPieceCompletesAChallengeAndEveryPieceIsSavedAtOnce) {
  Open();
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i + 1);
    Take(i);
    const bool completes = i == 5;
    // Taking i = 3 gives 4/6 and no completed challenge; i = 5 is the sixth piece, which sets
    // progress back to 0 and completed to 1.
    const int progress = completes ? 0 : i + 1;
    EXPECT_EQ(Text(progressText), "Progress: " + std::to_string(progress) + "/6");
    EXPECT_EQ(Text(completedText), completes ? "Sushi Challenges: 1" : "Sushi Challenges: 0");
    EXPECT_EQ(Saved(SaveKeys::SushiCurrentProgress), progress);
    // Expecting 0 instead of Saved's -1 shows that this key is written from the first piece on,
    // before a challenge is complete.
    EXPECT_EQ(Saved(SaveKeys::SushiCompletedChallenges), completes ? 1 : 0);
    EXPECT_EQ(CoinSounds(), i + 1);
    EXPECT_FALSE(pieces[static_cast<size_t>(i)]->ActiveSelf()) << "taken pieces are switched off, not destroyed";
  }
  EXPECT_EQ(ActivePieces(), kPieces - 6);
}

TEST_F(SushiChallengeTest, ProgressAndPiecesComeBackWithEverySceneLoad) {
  Open();
  for (int i = 0; i < 5; ++i) Take(i);
  ASSERT_EQ(ActivePieces(), kPieces - 5);

  // Must be set before the next Open, since Build reads it during the load.
  piecesOffInScene = true;
  Open();
  EXPECT_EQ(ActivePieces(), kPieces) << "every piece is back";
  EXPECT_EQ(Text(progressText), "Progress: 5/6");
  Take(0);  // a piece taken before the load counts again
  EXPECT_EQ(Text(completedText), "Sushi Challenges: 1");
  EXPECT_EQ(Text(progressText), "Progress: 0/6");
  EXPECT_EQ(Saved(SaveKeys::SushiCurrentProgress), 0);
  EXPECT_EQ(Saved(SaveKeys::SushiCompletedChallenges), 1);
}

TEST_F(SushiChallengeTest, APieceIsTakenByWhatBelongsToAPlayerTaggedRoot) {
  struct Case {
    const char* what;
    const char* rootTag;
    bool colliderOnChild;
    bool takes;
  } cases[] = {
      {"the player's own collider", "Player", false, true},
      {"an untagged collider below the player's root", "Player", true, true},
      {"an enemy", "Enemy", false, false},
      {"a collider below an untagged root", "Untagged", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Open();
    // With the player gone, only the new toucher, placed exactly on piece 0, can take it.
    Destroy(hero.Get());
    GameObject* toucher = Toucher(t.world(), "Toucher", c.colliderOnChild ? "Untagged" : c.rootTag, {0, 1, 30});
    if (c.colliderOnChild) {
      GameObject* root = t.world().CreateObject("Root");
      root->tag = c.rootTag;
      toucher->transform().SetParent(&root->transform());
    }
    // Progress carries over between the cases (0, then 1, then 2), so each case is measured
    // against its own starting value. Two takes stay well below six, so no completion resets it.
    const int progress = t.prefs().GetInt(SaveKeys::SushiCurrentProgress, 0);
    t.Frames(2);
    EXPECT_EQ(pieces[0]->ActiveSelf(), !c.takes);
    EXPECT_EQ(t.prefs().GetInt(SaveKeys::SushiCurrentProgress, 0), progress + (c.takes ? 1 : 0));
  }
}

TEST_F(SushiChallengeTest, CheckIfCompletedCompletesAtTheRequiredScoreWithoutTheHud) {
  Open();
  // Fetched after Open, because the load creates the challenge.
  SushiChallenge& challenge = *SushiChallenge::instance;
  for (int progress : {5, 6}) {
    SCOPED_TRACE(progress);
    challenge.currentProgress = progress;
    challenge.CheckIfCompleted();
    const bool completes = progress == 6;
    EXPECT_EQ(challenge.currentProgress, completes ? 0 : progress);
    EXPECT_EQ(challenge.completedChallenges, completes ? 1 : 0);
    // At 5 the key is still unwritten, so a check that completes nothing saves nothing here.
    EXPECT_EQ(Saved(SaveKeys::SushiCompletedChallenges), completes ? 1 : -1);
    EXPECT_EQ(Text(completedText), "Sushi Challenges: 0") << "the HUD is left alone";
  }
}

TEST_F(SushiChallengeTest, APieceSpinsAboutItsOwnUpAxisInGameTime) {
  Open();
  Transform& piece = pieces[0]->transform();
  const Quat tilted = Quat::Euler(30, 0, 0);
  piece.SetRotation(tilted);
  t.Seconds(1);
  // With the spin multiplied on the right, the turn is about the piece's own tilted up axis; a
  // turn about the world's up would end elsewhere. One second should give 75 degrees, and the
  // tolerance allows for whole frames.
  EXPECT_LT(Quat::Angle(piece.GetRotation(), tilted * Quat::AngleAxis(75, Vec3::Up())), 0.5f);
  Time::SetTimeScale(0);
  const Quat paused = piece.GetRotation();
  t.Seconds(1);
  EXPECT_EQ(piece.GetRotation(), paused);
}

TEST(SushiMenuTextTest, TheMenuShowsTheSavedNumberOfCompletedChallenges) {
  for (std::optional<int> saved : {std::optional<int>{}, std::optional<int>{7}}) {
    SCOPED_TRACE(saved ? "saved 7" : "nothing saved");
    // A fresh world for each round, with no challenge in it, so the label can only get its number
    // from the prefs.
    GameTestWorld t;
    if (saved) t.prefs().SetInt(SaveKeys::SushiCompletedChallenges, *saved);
    auto* label = t.Object("Label")->AddComponent<UiText>();
    t.Object("MenuSushi")->AddComponent<SushiMenuText>()->sushiText = label;
    t.Frames(1);
    EXPECT_EQ(label->text, saved ? "Sushi Challenges Completed: 7" : "Sushi Challenges Completed: 0");
  }
}

}  // namespace
