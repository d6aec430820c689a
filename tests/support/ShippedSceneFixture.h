#pragma once
// A test fixture for rules that meet content: the shipped scenes (assets/scenes/Menu.json as
// scene 0, Game.json as scene 1) with every system, files served in the frame they are asked
// for, and on-screen controls pressed by name through the input kit as a finger would.

#include <filesystem>
#include <string>

#include "platform/Random.h"
#include "platform/character/KitObjectNames.h"
#include "tests/support/GameSceneFixture.h"
#include "tests/support/SameFrameHttp.h"

class ShippedSceneFixture : public GameSceneFixture {
 protected:
  static constexpr int kMenu = 0;
  static constexpr int kGame = 1;

  ShippedSceneFixture() {
    Random::SetSeed(1);
    Http::SetClient(&http);
    World& w = t.world();
    w.SetAssetsFolder((std::filesystem::path(GAME_SOURCE_DIR) / "assets").string());
    w.RegisterScene(kMenu, std::string("scenes/Menu.json"));
    w.RegisterScene(kGame, std::string("scenes/Game.json"));
  }
  ~ShippedSceneFixture() override {
    if (Http::Client() == &http) Http::SetClient(nullptr);
  }

  /// Loads a shipped scene afresh and runs its first frame (every Awake and Start). The kits'
  /// objects kept across loads are destroyed first, as the game does before its own loads.
  void Open(int scene) {
    for (std::string_view name : {KitObjectNames::GameController, KitObjectNames::Player, KitObjectNames::Inventory})
      if (GameObject* kept = t.world().Find(name)) t.world().Destroy(kept);
    t.Frames(1);
    t.world().LoadSceneNow(scene);
    t.Frames(1);
  }
  /// Presses the on-screen control of that name in the next frame, and runs that frame.
  void Press(const std::string& control) {
    t.input().PressButton(t.world().FrameCount(), control);
    t.Frames(1);
  }

  /// Closes the house interstitial when it is up, as a player would before using the controls.
  void CloseInterstitial() {
    for (GameObject* g : t.world().AllObjects())
      if (g->name == "HouseInterstitial" && !g->IsDestroying() && g->ActiveSelf()) return Press("HouseAdClose");
  }

  SameFrameHttp http;
};
