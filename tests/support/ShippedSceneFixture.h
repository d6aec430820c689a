#pragma once
// A test fixture for rules that meet content: the shipped scenes (assets/scenes/Menu.json as
// scene 0, Game.json as scene 1) with every system, files served in the frame they are asked
// for, and on-screen controls pressed by name through the input kit as a finger would.

#include <filesystem>
#include <string>

#include "platform/Random.h"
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
    w.SetAssetsFolder((std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "assets").string());
    w.RegisterScene(kMenu, std::string("scenes/Menu.json"));
    w.RegisterScene(kGame, std::string("scenes/Game.json"));
  }
  ~ShippedSceneFixture() override {
    if (Http::Client() == &http) Http::SetClient(nullptr);
  }

  /// Loads a shipped scene and runs its first frame (every Awake and Start).
  void Open(int scene) {
    t.world().LoadSceneNow(scene);
    t.Frames(1);
  }
  /// Presses the on-screen control of that name in the next frame, and runs that frame.
  void Press(const std::string& control) {
    t.input().PressButton(t.world().FrameCount(), control);
    t.Frames(1);
  }

  /// Closes the house interstitial when it is up (it covers every control of the game scene).
  void CloseInterstitial() {
    if (Named("HouseInterstitial").ActiveSelf()) Press("HouseAdClose");
  }

  SameFrameHttp http;
};
