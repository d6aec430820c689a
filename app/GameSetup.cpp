/*
 * Builds the systems one world runs on, registers the types its scenes use, and takes both down
 * again. The constructor moves each system's settings out of its own copy of the options, creates
 * the systems, and registers the types last, when the systems already exist. The destructor
 * mirrors this: objects go first, while the systems still stand, then the systems in the reverse
 * of their creation order.
 */
#include "app/GameSetup.h"

#include "combat/EnemyTypes.h"
#include "combat/PropTypes.h"
#include "core/CoreTypes.h"
#include "economy/EconomyTypes.h"
#include "missions/StoryTypes.h"
#include "monetisation/Monetisation.h"
#include "platform/city/CityGenerator.h"
#include "presentation/HudTypes.h"
#include "presentation/SoundTypes.h"
#include "traversal/TraversalTypes.h"
#include "platform/Application.h"
#include "platform/net/Http.h"
#include "platform/audio/Audio.h"
#include "platform/character/CharacterTypes.h"
#include "platform/input/Input.h"
#include "platform/render/Render.h"
#include "platform/traffic/TrafficKit.h"
#include "platform/ui/Ui.h"
#include "presentation/AIContoller.h"
#include "presentation/MainMenu.h"
#include "presentation/MobileOptimization.h"
#include "runtime/prefs/DataPaths.h"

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
  RegisterCityTypes(world);
  // The game's own components.
  world.RegisterComponent<AIContoller>();
  world.RegisterComponent<MobileOptimization>();
  RegisterMainMenuTypes(world);
  RegisterMonetisationTypes(world);
  RegisterCoreTypes(world);
  RegisterSoundTypes(world);
  RegisterEnemyTypes(world);
  RegisterPropTypes(world);
  RegisterStoryTypes(world);
  RegisterEconomyTypes(world);
  RegisterTraversalTypes(world);
  RegisterHudTypes(world);
}

GameSystems::GameSystems(World& w, GameSystemsOptions options) : world(w) {
  application = std::make_unique<ApplicationServices>(std::move(options.application));
  http = std::make_unique<HttpSystem>(std::move(options.http));
  // Passes a raw pointer while the unique_ptr keeps ownership, so the client must be uninstalled
  // before the system's memory goes.
  Http::SetClient(http.get());
  physics = std::make_unique<PhysicsSystem>(world);
  // Built meshes are kept between runs, shared by balance workers, in the user's cache.
  if (options.navigation.cacheFolder.empty()) options.navigation.cacheFolder = GameCacheFolder();
  // The cache folder has to be filled in before this line, because the settings are moved away
  // here.
  navigation = std::make_unique<NavigationSystem>(world, std::move(options.navigation));
  input = std::make_unique<InputSystem>(world, options.input);
  audio = std::make_unique<AudioSystem>(world);
  ads = std::make_unique<AdsSystem>(world, std::move(options.ads));
  RegisterGameTypes(world);
}

GameSystems::~GameSystems() {
  // Must stay ahead of the resets below: each reset leaves its pointer null, and objects destroyed
  // later would find no system.
  world.DestroyAllObjects();
  ads.reset();
  audio.reset();
  input.reset();
  navigation.reset();
  physics.reset();
  http.reset();  // uninstalls itself and joins its worker
  application.reset();
}
