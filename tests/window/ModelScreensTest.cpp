// The people and vehicles as a player sees them, in the shipped city: a line-up of every kind of
// person standing and walking, a police car with its light bar, an ambulance, a civilian car
// and a wreck. Screenshots stay in build/dev/screens/models_*.png for people to open.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "combat/AICharacterControl.h"
#include "combat/Enemy.h"
#include "platform/Application.h"
#include "platform/character/Animator.h"
#include "platform/character/CharacterLocomotion.h"
#include "platform/character/PlayerCharacter.h"
#include "platform/navigation/NavMeshAgent.h"
#include "platform/physics/Camera.h"
#include "platform/physics/Rigidbody.h"
#include "platform/traffic/TrafficCameras.h"
#include "platform/traffic/Vehicle.h"
#include "presentation/ModelPoses.h"
#include "runtime/render/ModelPass.h"
#include "runtime/render/SceneRenderer.h"
#include "tests/window/WindowHarness.h"

namespace {


const std::vector<std::string> kPeople = {"templates/pedestrian.json",    "templates/pedestrian.json",   "templates/pedestrian.json",
                                          "templates/police.json",        "templates/swat.json",         "templates/mafia.json",
                                          "templates/mission_police.json", "templates/mission_swat.json", "templates/mission_mafia.json"};

/// Pixels that differ by more than a little between two pictures, inside a rectangle.
int Differing(const Picture& a, const Picture& b, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const uint8_t *p = a.At(x, y), *q = b.At(x, y);
      if (std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 40) ++n;
    }
  return n;
}

int Matching(const Picture& p, bool (*test)(const uint8_t*)) {
  int n = 0;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) n += test(p.At(x, y)) ? 1 : 0;
  return n;
}

/// Stops a spawned person from walking off: its behaviour is switched off, its animator stays.
void Hold(GameObject& g) {
  if (auto* c = g.GetComponent<AICharacterControl>()) c->SetEnabled(false);
  if (auto* c = g.GetComponent<NavMeshAgent>()) c->SetEnabled(false);
  if (auto* c = g.GetComponent<CharacterLocomotion>()) c->SetEnabled(false);
  if (auto* c = g.GetComponent<Enemy>()) c->SetEnabled(false);
}

void HoldVehicle(GameObject& g) {
  if (auto* c = g.GetComponent<TrafficDriver>()) c->SetEnabled(false);
  if (auto* c = g.GetComponent<VehicleDriveControl>()) c->SetTargetSpeed(0, 0);
  if (auto* b = g.GetComponent<Rigidbody>()) b->SetKinematic(true);
}

TEST(ModelScreensTest, EveryKindOfPersonAndVehicleReadsAtAGlance) {
  int cityFrames = -1, step = 0;
  std::vector<Ref<GameObject>> line;
  Ref<GameObject> police, ambulance, civilian, wreck, stage;
  Vec3 base;
  Picture idleA, idleB, walkA, walkB, smokingWreck, unposedWreck;
  const float dt = 1.0f / 30;
  long long frames = 0;
  const int status = RunWindowed(TestWindowOptions(TempFolder("models")), [&](WindowSession& s) {
    World& world = s.GetWorld();
    if (++frames > 4000) {
      ADD_FAILURE() << "the autopilot did not reach the city, or the line-up never finished";
      return false;
    }
    if (world.ActiveSceneIndex() != kGameScene) return true;
    if (++cityFrames < 120) return true;
    s.SetAutopilotPaused(true);
    Camera* camera = Camera::Main();
    if (camera == nullptr) return true;
    // The follow camera frames a stand-in the test moves: it snaps behind it, looking along it.
    auto* follow = camera->gameObject().GetComponent<PlayerCamera>();
    EXPECT_NE(follow, nullptr);
    if (follow == nullptr) return false;
    ++step;
    if (step == 1) {
      stage = world.CreateObject("TestStage");
      follow->target = &stage->transform();
      follow->followSharpness = 0;
      follow->heightSharpness = 0;
      follow->collisionRadius = 0;  // the stand-in sits inside the car it frames
      // The line-up stands on the street where the player stands; the player joins it.
      GameObject& player = PlayerCharacter::Instance()->gameObject();
      base = player.transform().GetPosition();
      for (size_t i = 0; i < kPeople.size(); ++i) {
        const Vec3 at = base + Vec3{(static_cast<float>(i) - 4.0f) * 1.05f, 0, 0};
        GameObject* g = world.Instantiate(world.GetTemplate(kPeople[i]), at, Quat::Euler(0, 180, 0));
        Hold(*g);
        line.push_back(g);
      }
      player.transform().SetPosition(base + Vec3{5 * 1.05f, 0, 0});
      player.transform().SetRotation(Quat::Euler(0, 180, 0));
      line.push_back(&player);
      return true;
    }
    auto lookAtLine = [&]() {
      stage->transform().SetPosition(line[4]->transform().GetPosition() + Vec3{0.5f, 0, 0});
      stage->transform().SetRotation(Quat::Identity());
      follow->distance = 7.5f;
      follow->lookHeight = 1.3f;
    };
    // Standing: two frames a few apart.
    if (step < 40) {
      lookAtLine();
      if (step == 30) idleA = ReadScreen(s);
      if (step == 38) {
        idleB = ReadScreen(s);
        SaveScreenshot(idleB, "models_lineup_idle");
      }
      return true;
    }
    // Walking toward the camera, which backs away as fast, so the figures stay where they are.
    if (step < 80) {
      for (const Ref<GameObject>& g : line) {
        if (!g) continue;
        g->transform().SetPosition(g->transform().GetPosition() + Vec3{0, 0, -1.4f * dt});
        if (auto* a = g->GetComponentInChildren<Animator>()) a->SetFloat("Forward", 0.35f);
      }
      lookAtLine();
      if (step == 70) walkA = ReadScreen(s);
      if (step == 78) {
        walkB = ReadScreen(s);
        SaveScreenshot(walkA, "models_lineup_walk_a");
        SaveScreenshot(walkB, "models_lineup_walk_b");
      }
      return true;
    }
    if (step == 80) {
      for (const Ref<GameObject>& g : line)
        if (g && g->GetComponent<PlayerCharacter>() == nullptr) world.Destroy(g.Get());
      const Vec3 road = base + Vec3{0, 0, 12};
      police = world.Instantiate(world.GetTemplate("templates/police_car.json"), road, Quat::Euler(0, 90, 0));
      ambulance = world.Instantiate(world.GetTemplate("templates/ambulance.json"), road + Vec3{0, 0, 12}, Quat::Euler(0, 90, 0));
      civilian = world.Instantiate(world.GetTemplate("templates/traffic_car.json"), road + Vec3{0, 0, 24}, Quat::Euler(0, 90, 0));
      wreck = world.Instantiate(world.GetTemplate("templates/traffic_car.json"), road + Vec3{0, 0, 36}, Quat::Euler(0, 90, 0));
      for (GameObject* v : {police.Get(), ambulance.Get(), civilian.Get(), wreck.Get()}) HoldVehicle(*v);
      wreck->GetComponent<Enemy>()->TakeDamage(10000);
      return true;
    }
    struct Shot {
      Ref<GameObject>* vehicle;
      const char* name;
    };
    const Shot shots[] = {{&police, "models_police_car"}, {&ambulance, "models_ambulance"}, {&civilian, "models_civilian_car"}, {&wreck, "models_wreck"}};
    if (step == 121) {
      // The same view a frame later, drawn without poses: no wreck look, so no plume.
      unposedWreck = ReadScreen(s);
      SaveScreenshot(unposedWreck, "models_wreck_unposed");
      static const GameModelPoses poses;
      s.Renderer().SetModelPoses(&poses);
      return false;
    }
    const int shot = (step - 81) / 10;
    if (shot >= 4) return false;
    GameObject* v = shots[shot].vehicle->Get();
    EXPECT_NE(v, nullptr) << shots[shot].name;
    if (v == nullptr) return false;
    // From ahead and to the right, on the sunny side.
    stage->transform().SetPosition(v->transform().GetPosition());
    stage->transform().SetRotation(Quat::LookRotation(Vec3{-4.5f, 0, -5.5f}));
    follow->distance = 7.1f;
    follow->lookHeight = 1.7f;
    if ((step - 81) % 10 == 9) {
      const Picture p = ReadScreen(s);
      SaveScreenshot(p, shots[shot].name);
      if (shot == 0) {
        // The light bar: both lamps lit, a red one and a blue one.
        EXPECT_GT(Matching(p, [](const uint8_t* c) { return c[0] > 200 && c[1] < 70 && c[2] < 70; }), 30) << "no red lamp";
        EXPECT_GT(Matching(p, [](const uint8_t* c) { return c[2] > 200 && c[0] < 90 && c[1] < 120; }), 30) << "no blue lamp";
      }
      if (shot == 1) {
        EXPECT_GT(Matching(p, [](const uint8_t* c) { return c[0] > 170 && c[1] > 170 && c[2] > 170 && std::abs(c[0] - c[2]) < 25; }), 3000)
            << "no white body";
        EXPECT_GT(Matching(p, [](const uint8_t* c) { return c[0] > 120 && c[1] < 60 && c[2] < 60; }), 300) << "no red cross or band";
      }
      if (shot == 3) {
        EXPECT_GT(Matching(p, [](const uint8_t* c) { return c[0] < 45 && c[1] < 45 && c[2] < 45; }), 8000) << "the wreck is not blackened";
        smokingWreck = p;
        s.Renderer().SetModelPoses(nullptr);
      }
    }
    return true;
  });
  EXPECT_EQ(status, 0);
  ASSERT_FALSE(walkB.rgba.empty()) << "never reached the city";
  // The figures fill the middle of the picture; their limbs move while walking, far more than
  // standing figures breathe.
  const int w = walkA.width, h = walkA.height;
  const int walking = Differing(walkA, walkB, w / 8, h / 5, w * 7 / 8, h * 4 / 5);
  const int standing = Differing(idleA, idleB, w / 8, h / 5, w * 7 / 8, h * 4 / 5);
  EXPECT_GT(walking, 1500) << "the walkers' limbs do not move";
  EXPECT_GT(walking, 3 * standing) << "walking changes the picture no more than standing (" << standing << " pixels)";
  // Smoke rises from the wreck: above its roof, the smoking picture is darker than the one
  // drawn without the wreck's pose.
  ASSERT_FALSE(unposedWreck.rgba.empty()) << "the wreck was not drawn without its pose";
  const int sw = smokingWreck.width, sh = smokingWreck.height;
  int darker = 0;
  for (int y = sh * 3 / 5; y < sh; ++y)
    for (int x = sw / 4; x < sw * 3 / 4; ++x) {
      const uint8_t *p = smokingWreck.At(x, y), *q = unposedWreck.At(x, y);
      if ((q[0] + q[1] + q[2]) - (p[0] + p[1] + p[2]) > 45) ++darker;
    }
  EXPECT_GT(darker, sw * sh / 40) << "no smoke above the wreck";
}

// Each graphics level's texture quality picks the size the model pictures upload at, and its
// level-of-detail bias how far away people switch to the simpler model.
TEST(ModelScreensTest, EachGraphicsLevelPicksTheTextureSizeAndTheDistanceOfTheSimplerModels) {
  struct Level {
    const char* preset;
    int textureQuality = -1;
    bool farOnesSimplified = false;
    bool checked = false;
  };
  std::vector<Level> levels = {{"LowQuality"}, {"MediumQuality"}, {"HighQuality"}, {"UltraQuality"}};
  int cityFrames = -1, step = 0;
  size_t at = 0;
  long long frames = 0;
  std::vector<Ref<GameObject>> far;
  const int status = RunWindowed(TestWindowOptions(TempFolder("model_levels")), [&](WindowSession& s) {
    World& world = s.GetWorld();
    if (++frames > 4000) {
      ADD_FAILURE() << "the autopilot did not reach the city";
      return false;
    }
    if (world.ActiveSceneIndex() != kGameScene || ++cityFrames < 120) return true;
    s.SetAutopilotPaused(true);
    Camera* camera = Camera::Main();
    if (camera == nullptr) return true;
    if (step++ == 0) {
      // Pedestrians 40 m ahead of the camera: past the simpler model's distance at the low
      // level (45 m times 0.5), short of it at ultra (times 1.5).
      const Transform& eye = camera->transform();
      Vec3 ahead = eye.Forward();
      ahead.y = 0;
      ahead = ahead.Normalized();
      for (int i = 0; i < 5; ++i) {
        const Vec3 p = eye.GetPosition() + ahead * 40.0f + Vec3{ahead.z, 0, -ahead.x} * static_cast<float>(i - 2);
        GameObject* g = world.Instantiate(world.GetTemplate("templates/pedestrian.json"), Vec3{p.x, 0, p.z}, Quat::Identity());
        Hold(*g);
        far.push_back(g);
      }
      return true;
    }
    if (at >= levels.size()) return false;
    Level& level = levels[at];
    const auto* preset = static_cast<const RenderQualityPreset*>(world.FindAsset(RenderQualityPreset::AssetKind, level.preset));
    EXPECT_NE(preset, nullptr) << level.preset;
    if (preset == nullptr) return false;
    if (Application::ActiveQualityPreset() != preset) {
      Application::SetActiveQualityPreset(preset);
      return true;  // the next frame draws at this level
    }
    ModelPass& models = s.Renderer().Models();
    // Every model drawn at this level has its picture at the level's size.
    for (const ModelPass::Drawn& d : models.DrawnModels()) {
      if (!d.lit || d.model->data.image.empty()) continue;
      EXPECT_EQ(d.model->textureLevel, preset->textureQuality) << level.preset << ": " << d.model->file;
      EXPECT_EQ(d.model->textureWidth, d.model->data.imageWidth >> preset->textureQuality) << level.preset << ": " << d.model->file;
      level.textureQuality = d.model->textureLevel;
    }
    int simplified = 0, full = 0;
    for (const ModelPass::Drawn& d : models.DrawnModels())
      for (const Ref<GameObject>& g : far)
        if (g && d.renderer->transform().IsChildOf(g->transform())) (d.model->file == "models/human_lod.glb" ? simplified : full)++;
    EXPECT_EQ(simplified + full, static_cast<int>(far.size())) << level.preset << ": the far pedestrians were not drawn";
    level.farOnesSimplified = simplified == static_cast<int>(far.size());
    level.checked = true;
    ++at;
    return true;
  });
  EXPECT_EQ(status, 0);
  ASSERT_TRUE(levels.front().checked && levels.back().checked);
  EXPECT_TRUE(levels.front().farOnesSimplified) << "the low level draws far people in full";
  EXPECT_FALSE(levels.back().farOnesSimplified) << "the ultra level simplifies people at 40 m";
  EXPECT_GT(levels.front().textureQuality, levels.back().textureQuality);
}

// A walking person near the camera is posed every frame; one far enough to be drawn simplified
// holds its clip point for a few frames between re-poses, and still walks on.
TEST(ModelScreensTest, FarPeopleArePosedEveryFewFramesAndNearOnesEveryFrame) {
  struct Case {
    const char* what;
    float lodBias;
    int minChanges, maxChanges;
  };
  const Case cases[] = {{"near", 1, 9, 9}, {"far", 0.001f, 2, 4}};
  ModelPass pass;
  const GameModelPoses poses;
  pass.SetPoseSource(&poses);
  Ref<GameObject> walker, eye;
  size_t which = 0;
  int frame = 0, changes = 0, simplified = 0;
  Vec3 last;
  PlayIntoCity("model-rates", 30, [&](WindowSession& s, int) {
    World& world = s.GetWorld();
    if (!walker) {
      pass.Cache().SetAssetsFolder(world.AssetsFolder());
      const Vec3 at = PlayerCharacter::Instance()->transform().GetPosition() + Vec3{2, 0, 0};
      walker = world.Instantiate(world.GetTemplate("templates/pedestrian.json"), at, Quat::Identity());
      Hold(*walker);
      eye = world.CreateObject("TestEye");
      eye->AddComponent<Camera>();
      return true;
    }
    const Case& c = cases[which];
    // Walks straight on at a walker's pace, the camera 6 m behind.
    Transform& t = walker->transform();
    t.SetPosition(t.GetPosition() + Vec3{0, 0, 0.05f});
    if (auto* a = walker->GetComponentInChildren<Animator>()) a->SetFloat("Forward", 0.35f);
    eye->transform().SetPosition(t.GetPosition() + Vec3{0, 1.5f, -6});
    eye->transform().SetRotation(Quat::Identity());
    pass.Gather(world, CameraView::Of(*eye->GetComponent<Camera>(), 16.0f / 9.0f), ModelGatherSettings{c.lodBias, 0});
    Vec3 hand{-1000, 0, 0};
    for (const ModelPass::Drawn& d : pass.DrawnModels())
      if (d.renderer->transform().IsChildOf(t) && d.model->data.Joint("Hand.L") >= 0) {
        const Affine j = pass.JointOf(d, d.model->data.Joint("Hand.L"));
        hand = Vec3{j.m[3] - d.object.m[3], j.m[7] - d.object.m[7], j.m[11] - d.object.m[11]};
        simplified += d.model->file == d.renderer->lodModel ? 1 : 0;
      }
    EXPECT_GT(hand.x, -999) << c.what << ": the walker was not gathered";
    if (hand.x < -999) return false;
    // The first frames of a case settle (its level of detail changes); then nine are counted.
    if (frame >= 3 && Vec3::Distance(hand, last) > 1e-4f) ++changes;
    last = hand;
    if (++frame < 12) return true;
    EXPECT_GE(changes, c.minChanges) << c.what;
    EXPECT_LE(changes, c.maxChanges) << c.what;
    EXPECT_EQ(simplified > 0, c.lodBias < 1) << c.what;
    frame = changes = simplified = 0;
    if (++which < std::size(cases)) return true;
    world.Destroy(walker.Get());
    world.Destroy(eye.Get());
    return false;
  }, true);
  EXPECT_EQ(which, std::size(cases));
}

}  // namespace
