#include "app/GameSetup.h"

#include "platform/Application.h"
#include "platform/audio/Audio.h"
#include "platform/character/CharacterTypes.h"
#include "platform/input/Input.h"
#include "platform/render/Render.h"
#include "platform/traffic/TrafficKit.h"
#include "platform/ui/Ui.h"

void RegisterGameTypes(World& world) {
  RegisterPhysicsTypes(world);
  RegisterNavigationTypes(world);
  RegisterApplicationTypes(world);
  RegisterInputTypes(world);
  RegisterUiTypes(world);
  RegisterRenderTypes(world);
  RegisterAudioTypes(world);
  RegisterCharacterTypes(world);
  RegisterTrafficTypes(world);
}

GameSystems::GameSystems(World& w, GameSystemsOptions options) : world(w) {
  application = std::make_unique<ApplicationServices>(std::move(options.application));
  physics = std::make_unique<PhysicsSystem>(world);
  navigation = std::make_unique<NavigationSystem>(world, std::move(options.navigation));
  input = std::make_unique<InputSystem>(world, options.input);
  audio = std::make_unique<AudioSystem>(world);
  ads = std::make_unique<AdsSystem>(world, std::move(options.ads));
  RegisterGameTypes(world);
}

GameSystems::~GameSystems() {
  world.DestroyAllObjects();
  ads.reset();
  audio.reset();
  input.reset();
  navigation.reset();
  physics.reset();
  application.reset();
}
