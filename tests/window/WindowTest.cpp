// The window on a real X server (Xvfb) with Mesa's software GL: the autopilot plays the shipped
// scenes while each test checks what reaches the screen and the map textures.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include "app/GameSetup.h"
#include "platform/Application.h"
#include "platform/character/Animator.h"
#include "platform/physics/Camera.h"
#include "platform/render/Render.h"
#include "platform/traffic/TrafficPopulation.h"
#include "platform/traffic/Vehicle.h"
#include "platform/traffic/VehicleEntry.h"
#include "presentation/GameUI.h"
#include "presentation/ModelPoses.h"
#include "runtime/render/FrameGather.h"
#include "runtime/render/GlProgram.h"
#include "runtime/render/ModelPass.h"
#include "runtime/render/RenderMath.h"
#include "tests/window/VirtualDisplay.h"
#include "tests/window/WindowHarness.h"

namespace {

}  // namespace

TEST(WindowTest, AutopilotGoesFromTheMenuIntoTheCityAndTheStreetIsDrawn) {
  bool menuSeen = false;
  long long frames = 0;
  int cityFrames = 0;
  const int status = RunWindowed(TestWindowOptions(TempFolder("menu")), [&](WindowSession& s) {
    ++frames;
    if (s.GetWorld().ActiveSceneIndex() == 0 && frames == 3) {
      // The menu has no 3D view: the scene pass leaves the sky for the menu screens.
      Picture p = ReadScreen(s);
      SaveScreenshot(p, "menu");
      EXPECT_GT(p.CountNear(kSkyColor[0], kSkyColor[1], kSkyColor[2], 3), p.width * p.height * 9 / 10);
      menuSeen = true;
    }
    if (s.GetWorld().ActiveSceneIndex() != kGameScene) return frames < 3000;
    ++cityFrames;
    if (cityFrames == 30) {
      // The swing-bubble intro shows the city from above first.
      Picture p = ReadScreen(s);
      SaveScreenshot(p, "city_from_above");
      ExpectDrawn(p, "the city from above");
      EXPECT_EQ(Camera::Main()->gameObject().name, "Bubble Intro Camera");
    }
    if (cityFrames < 200) return true;
    Picture p = ReadScreen(s);
    SaveScreenshot(p, "city_on_foot");
    ExpectDrawn(p, "the street on foot");
    const RenderStats& stats = s.Renderer().Stats();
    EXPECT_GT(stats.instances, 50);
    EXPECT_LE(stats.drawCalls, 200);
    EXPECT_GT(stats.culled, 0) << "nothing was culled behind the camera";
    EXPECT_EQ(Camera::Main()->gameObject().name, "Main Camera");
    return false;
  });
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(menuSeen);
  EXPECT_GE(cityFrames, 200);
}

// A marker placed on a viewport ray shows at the pixel that ray leaves through.
TEST(WindowTest, AMarkerOnAViewportRayShowsAtThatPixel) {
  struct Case {
    float vx, vy, distance;
    Color color;
  };
  const Case cases[] = {
      {0.25f, 0.7f, 4, {1, 0, 1, 1}},
      {0.8f, 0.35f, 6, {0, 1, 1, 1}},
      {0.5f, 0.85f, 10, {1, 1, 0, 1}},
  };
  PlayIntoCity("marker", 160, [&](WindowSession& s, int) {
    World& world = s.GetWorld();
    Camera* camera = Camera::Main();
    EXPECT_NE(camera, nullptr);
    if (camera == nullptr) return false;
    int w = 0, h = 0;
    s.Window().DrawableSize(w, h);
    // Wherever the autopilot left the player (a wall may stand a metre behind it), the rays are
    // taken from high above the streets, where nothing stands between the camera and 10 m.
    Transform& view = camera->gameObject().transform();
    view.SetPositionAndRotation(view.GetPosition() + Vec3{0, 120, 0}, Quat::Euler(30, view.GetEulerAngles().y, 0));
    for (size_t i = 0; i < std::size(cases); ++i) {
      const Case& c = cases[i];
      GameObject* go = world.CreateObject("TestMarker" + std::to_string(i));
      auto* r = go->AddComponent<MeshRenderer>();
      r->shape = MeshShape::Sphere;
      r->size = Vec3::One() * (0.08f * c.distance);
      r->SetMaterial(AddFlatMaterial(world, "test_marker_" + std::to_string(i), c.color));
      const Ray ray = camera->ViewportPointToRay({c.vx, c.vy, 0});
      go->transform().SetPosition(ray.origin + ray.direction * c.distance);
    }
    // Drawn again with the camera exactly where the rays were taken.
    s.Renderer().Render(world, w, h);
    Picture p = ReadScreen(s);
    SaveScreenshot(p, "markers_on_rays");
    for (const Case& c : cases) {
      const int x = static_cast<int>(c.vx * static_cast<float>(w)), y = static_cast<int>(c.vy * static_cast<float>(h));
      EXPECT_TRUE(p.Near(x, y, c.color.r, c.color.g, c.color.b, 40))
          << "pixel (" << x << ", " << y << ") is " << int(p.At(x, y)[0]) << "," << int(p.At(x, y)[1]) << ","
          << int(p.At(x, y)[2]);
    }
    return false;
  });
}

// The minimap and the big map draw the map layer into textures that hold the player's marker.
TEST(WindowTest, TheMapTexturesShowThePlayerMarker) {
  Material* marker = nullptr;
  int opened = -1;
  PlayIntoCity("maps", 20, [&](WindowSession& s, int frame) {
    World& world = s.GetWorld();
    if (marker == nullptr) marker = static_cast<Material*>(world.FindAsset(Material::AssetKind, "marker_player"));
    EXPECT_NE(marker, nullptr);
    if (marker == nullptr) return false;
    const Color c = marker->color;
    if (frame == 0) {
      Picture mini = ReadCameraTexture(s, "MiniMap");
      EXPECT_GT(mini.width, 0) << "no minimap texture";
      if (mini.width == 0) return false;
      SaveScreenshot(mini, "minimap_texture");
      EXPECT_GT(mini.CountNear(c.r, c.g, c.b, 12), 100) << "the minimap lacks the player marker";
      std::vector<GameUI*> uis;
      world.FindAll(uis);
      EXPECT_EQ(uis.size(), 1u);
      if (uis.empty()) return false;
      uis.front()->ShowBigMap(true);
      opened = frame;
      return true;
    }
    if (frame < opened + 5) return true;
    Picture big = ReadCameraTexture(s, "BigMap");
    EXPECT_GT(big.width, 0) << "no big-map texture";
    if (big.width == 0) return false;
    SaveScreenshot(big, "bigmap_texture");
    EXPECT_GT(big.CountNear(c.r, c.g, c.b, 12), 4) << "the big map lacks the player marker";
    SaveScreenshot(ReadScreen(s), "bigmap_open");
    return false;
  });
}

// Getting into a car hands the view to the vehicle camera (the autopilot's hands are off the
// controls once in the city, so it does not get out again).
TEST(WindowTest, DrivingShowsTheStreetFromTheVehicleCamera) {
  bool inside = false;
  PlayIntoCity("drive", 160, [&](WindowSession& s, int frame) {
    World& world = s.GetWorld();
    if (!inside) {
      std::vector<VehicleEntryControl*> entries;
      world.FindAll(entries);
      std::vector<VehicleFittings*> vehicles;
      world.FindAll(vehicles);
      EXPECT_FALSE(entries.empty());
      if (entries.empty()) return false;
      const Vec3 at = entries.front()->transform().GetPosition();
      std::sort(vehicles.begin(), vehicles.end(), [&](VehicleFittings* a, VehicleFittings* b) {
        return Vec3::Distance(a->transform().GetPosition(), at) < Vec3::Distance(b->transform().GetPosition(), at);
      });
      for (VehicleFittings* v : vehicles)
        if (v->IsActiveAndEnabled() && entries.front()->GetIn(*v)) {
          inside = true;
          break;
        }
      EXPECT_TRUE(inside) << "no vehicle could be entered";
      return inside && frame < 400;
    }
    if (frame < 60) return true;
    Camera* main = Camera::Main();
    EXPECT_NE(main, nullptr);
    if (main != nullptr) {
      EXPECT_EQ(main->gameObject().name, "Vehicle Camera");
    }
    Picture p = ReadScreen(s);
    SaveScreenshot(p, "driving");
    ExpectDrawn(p, "the street from the vehicle camera");
    return false;
  }, true);
  EXPECT_TRUE(inside);
}

// Each graphics level of the shipped menu scene sets the off-screen size, the shadow pass and the
// sample count; a screenshot per level is kept.
TEST(WindowTest, EachGraphicsLevelChangesTheOffscreenTargetAndTheShadowPass) {
  std::vector<RenderQualityPreset> levels;
  const char* names[] = {"LowQuality", "MediumQuality", "HighQuality", "UltraQuality"};
  size_t next = 0;
  int wait = 0;
  std::map<std::string, int> instances;
  long long frames = 0;
  const int status = RunWindowed(TestWindowOptions(TempFolder("levels")), [&](WindowSession& s) {
    World& world = s.GetWorld();
    ++frames;
    if (levels.empty()) {
      for (const char* n : names) {
        auto* p = static_cast<RenderQualityPreset*>(world.FindAsset(RenderQualityPreset::AssetKind, n));
        EXPECT_NE(p, nullptr) << n;
        if (p == nullptr) return false;
        levels.push_back(*p);
      }
    }
    if (world.ActiveSceneIndex() != kGameScene) return frames < 3000;
    if (++wait < 160) return true;
    // The city holds still while the levels are compared, so that only the level changes
    // what is drawn (moving traffic would change the counts between two frames).
    world.SetTimeScale(0);
    if (next > 0) {
      // The level set in the previous step has been drawn.
      const RenderQualityPreset& level = levels[next - 1];
      const RenderStats& stats = s.Renderer().Stats();
      int w = 0, h = 0;
      s.Window().DrawableSize(w, h);
      EXPECT_EQ(stats.targetWidth, static_cast<int>(std::lround(static_cast<float>(w) * level.resolutionScale))) << names[next - 1];
      EXPECT_EQ(stats.targetHeight, static_cast<int>(std::lround(static_cast<float>(h) * level.resolutionScale))) << names[next - 1];
      EXPECT_EQ(stats.shadowPass, level.shadows) << names[next - 1];
      EXPECT_EQ(stats.samples > 0, level.antiAliasing > 0) << names[next - 1];
      instances[names[next - 1]] = stats.instances;
      Picture p = ReadScreen(s);
      SaveScreenshot(p, std::string("level_") + names[next - 1]);
      ExpectDrawn(p, names[next - 1]);
    }
    if (next == levels.size()) return false;
    Application::SetActiveQualityPreset(&levels[next]);
    ++next;
    return true;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(next, levels.size());
  // Small props are kept farther out as the level-of-detail bias grows.
  EXPECT_LE(instances["LowQuality"], instances["UltraQuality"]);
  Application::SetActiveQualityPreset(nullptr);
}

// Losing focus in the city pauses the game the way its pause control does.
TEST(WindowTest, LosingFocusPausesTheGame) {
  bool sent = false;
  PlayIntoCity("focus", 160, [&](WindowSession& s, int frame) {
    World& world = s.GetWorld();
    if (!sent) {
      EXPECT_GT(world.TimeScale(), 0.0f);
      SDL_Event e{};
      e.type = SDL_WINDOWEVENT;
      e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
      e.window.windowID = SDL_GetWindowID(s.Window().Handle());
      SDL_PushEvent(&e);
      sent = true;
      return true;
    }
    if (frame < 3) return true;
    EXPECT_EQ(world.TimeScale(), 0.0f);
    GameObject* pause = world.Find("My UI/PauseMenu");
    if (pause == nullptr) pause = world.Find("PauseMenu");
    EXPECT_TRUE(pause != nullptr && pause->ActiveInHierarchy()) << "the pause menu is not shown";
    return false;
  });
}

// A shader that does not compile reports its name and the driver's message.
TEST(WindowTest, AShaderThatFailsToCompileSaysWhichAndWhy) {
  ASSERT_FALSE(VirtualDisplay::Shared().Name().empty()) << VirtualDisplay::Shared().Error();
  auto window = SmallWindow();
  ASSERT_NE(window, nullptr);
  GlProgram program;
  std::string failure;
  EXPECT_FALSE(program.Build("broken sky", "#version 330 core\nvoid main() { gl_Position = vec4(0.0); }\n",
                             "#version 330 core\nout vec4 c;\nvoid main() { c = undeclared; }\n", failure));
  EXPECT_NE(failure.find("broken sky"), std::string::npos) << failure;
  EXPECT_NE(failure.find("fragment"), std::string::npos) << failure;
  EXPECT_NE(failure.find("undeclared"), std::string::npos) << failure;
  std::string ok;
  EXPECT_TRUE(program.Build("fine", "#version 330 core\nvoid main() { gl_Position = vec4(0.0); }\n",
                            "#version 330 core\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n", ok)) << ok;
}

// A traffic vehicle switched off by distance culling stays drawn where it stopped, so it does not
// pop into the street when it is switched on again; one switched off for another reason is gone.
TEST(WindowTest, AVehicleSwitchedOffByDistanceStaysDrawnWhereItStopped) {
  PlayIntoCity("parked", 160, [&](WindowSession& s, int) {
    World& world = s.GetWorld();
    TrafficPopulation* pop = TrafficPopulation::Active();
    EXPECT_NE(pop, nullptr);
    if (pop == nullptr || pop->ActiveVehicles().empty()) {
      ADD_FAILURE() << "no traffic";
      return false;
    }
    GameObject* car = pop->ActiveVehicles().front().Get();
    Camera* camera = Camera::Main();
    const Ray ray = camera->ViewportPointToRay({0.5f, 0.62f, 0});
    car->transform().SetPosition(ray.origin + ray.direction * 14.0f - Vec3{0, 0.7f, 0});
    Material* flat = AddFlatMaterial(world, "test_parked", {1, 0, 1, 1});
    std::vector<MeshRenderer*> renderers;
    car->GetComponentsInChildren(renderers, true);
    for (MeshRenderer* r : renderers) r->SetMaterials(std::vector<Material*>(r->materials.size(), flat));
    std::vector<ModelRenderer*> models;
    car->GetComponentsInChildren(models, true);
    for (ModelRenderer* m : models) m->materialOverride = flat;
    int w = 0, h = 0;
    s.Window().DrawableSize(w, h);
    const int x = w / 2, y = static_cast<int>(0.62f * static_cast<float>(h));
    car->SetActive(false);  // as distance culling does
    s.Renderer().Render(world, w, h);
    Picture parked = ReadScreen(s);
    SaveScreenshot(parked, "parked_vehicle");
    EXPECT_TRUE(parked.Near(x, y, 1, 0, 1, 40)) << "the switched-off car vanished";
    // Taken out of the traffic list, a switched-off car is not drawn.
    auto& listed = pop->ActiveVehicles();
    const Ref<GameObject> ref = listed.front();
    listed.erase(listed.begin());
    s.Renderer().Render(world, w, h);
    EXPECT_FALSE(ReadScreen(s).Near(x, y, 1, 0, 1, 40)) << "a car switched off for another reason is drawn";
    listed.insert(listed.begin(), ref);
    car->SetActive(true);
    return false;
  });
}

// Characters are posed by their animator's state: upright while walking, flat on the ground once
// dead (the death clip falls, then lies still).
TEST(WindowTest, ADeadCharacterIsDrawnLyingDown) {
  ModelPass pass;
  const GameModelPoses poses;
  pass.SetPoseSource(&poses);
  Ref<Animator> walker;
  Ref<GameObject> eye;
  int diedAt = -1;
  PlayIntoCity("pose", 160, [&](WindowSession& s, int frame) {
    World& world = s.GetWorld();
    if (frame == 0) {
      pass.Cache().SetAssetsFolder(world.AssetsFolder());
      std::vector<Animator*> animators;
      world.FindAll(animators);
      for (Animator* a : animators)
        if (a->gameObject().name.find("Pedestrian") != std::string::npos && !a->WasTriggered("Die")) walker = a;
      eye = world.CreateObject("TestEye");
      eye->AddComponent<Camera>();
    }
    EXPECT_TRUE(walker) << "no pedestrian in the city";
    if (!walker) return false;
    // A camera looking at the pedestrian from 6 m, so its model is gathered.
    const Vec3 at = walker->transform().GetPosition();
    eye->transform().SetPosition(at + Vec3{0, 1.5f, -6});
    eye->transform().SetRotation(Quat::LookRotation(at - eye->transform().GetPosition()));
    pass.Gather(world, CameraView::Of(*eye->GetComponent<Camera>(), 16.0f / 9.0f), ModelGatherSettings{});
    float head = -1;
    for (const ModelPass::Drawn& d : pass.DrawnModels())
      if (d.renderer->transform().IsChildOf(walker->transform()) && d.model->data.Joint("Head") >= 0)
        head = pass.JointOf(d, d.model->data.Joint("Head")).m[7] - at.y;
    EXPECT_GE(head, 0) << "the pedestrian's model was not gathered";
    if (head < 0) return false;
    if (diedAt < 0) {
      EXPECT_GT(head, 1.4f) << "a walking pedestrian is not upright";
      if (frame < 10) return true;
      walker->SetTrigger("Die");
      diedAt = frame;
      return true;
    }
    if (frame < diedAt + 75) return true;  // two and a half seconds of game time
    EXPECT_LT(head, 0.5f) << "a dead pedestrian is not lying down";
    world.Destroy(eye.Get());
    return false;
  });
}
