#pragma once
// The game-scene parts the collectables talk to: the game manager (awake for its money, not
// started), the audio manager with a coin clip, and a kinematic stand-in for the player that
// tests move onto trigger volumes.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/GameManager.h"
#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioSource.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/ui/UiText.h"
#include "presentation/AudioManager.h"
#include "tests/support/GameTestWorld.h"
#include "traversal/TraversalTypes.h"

class CollectablesFixture : public ::testing::Test {
 protected:
  static constexpr int kGameScene = 1;

  CollectablesFixture() {
    RegisterTraversalTypes(t.world());
    auto clip = std::make_unique<AudioClip>();
    clip->name = "coin";
    clip->length = 0.2f;
    coin = static_cast<AudioClip*>(t.world().AddAsset(AudioClip::AssetKind, std::move(clip)));
  }

  /// The managers every collectable reaches through their slots.
  void Managers(World& w) {
    GameObject* audio = w.CreateObject("AudioManager");
    audio->AddComponent<AudioSource>();
    audio->AddComponent<AudioManager>()->coinEarnedClip = coin;
    w.CreateObject("GameManager")->AddComponent<GameManager>()->SetEnabled(false);
  }

  /// A body standing in for a collider of the player (or of anything else).
  GameObject* Toucher(World& w, const std::string& name, const std::string& tag, Vec3 at) {
    GameObject* go = w.CreateObject(name);
    go->tag = tag;
    go->transform().SetPosition(at);
    go->AddComponent<Rigidbody>()->isKinematic = true;
    go->AddComponent<BoxCollider>()->size = {0.5f, 1.8f, 0.5f};
    return go;
  }

  static GameObject* Trigger(World& w, const std::string& name, Vec3 at, Transform* parent = nullptr) {
    GameObject* go = w.CreateObject(name);
    if (parent) go->transform().SetParent(parent);
    go->transform().SetPosition(at);
    auto* box = go->AddComponent<BoxCollider>();
    box->isTrigger = true;
    return go;
  }

  /// Coin sounds played so far.
  int CoinSounds() {
    int n = 0;
    for (const AudioPlayRecord& p : t.audio().Plays()) n += p.clip == coin;
    return n;
  }

  static std::string Text(const Ref<UiText>& text) { return text->text; }

  GameTestWorld t;
  AudioClip* coin = nullptr;
};
