// The shipped city as a player sees it in the window: facades, street markings, the sky and
// its sun, each effect frozen at its peak, the maps' street plan round the player's arrow, the
// big map's zoom, the map textures' lower rate and drawing on demand, the buildings' shadows on the
// street, and the frame-time governor. Screenshots are
// kept in build/dev/screens/ for people to look at.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "platform/Application.h"
#include "platform/character/PlayerAttack.h"
#include "platform/city/CityGenerator.h"
#include "platform/physics/Camera.h"
#include "platform/render/Render.h"
#include "presentation/GameUI.h"
#include "runtime/render/EffectLooks.h"
#include "runtime/render/FrameGather.h"
#include "runtime/render/FrameGovernor.h"
#include "tests/window/WindowHarness.h"
#include "traversal/Rope.h"

namespace {

/// Pixels whose colour is within `tolerance` of `c` (0-255 per channel) inside a square.
int CountNearIn(const Picture& p, const uint8_t c[3], int tolerance, int cx, int cy, int radius) {
  int n = 0;
  for (int y = std::max(0, cy - radius); y < std::min(p.height, cy + radius); ++y)
    for (int x = std::max(0, cx - radius); x < std::min(p.width, cx + radius); ++x) {
      const uint8_t* q = p.At(x, y);
      if (std::abs(q[0] - c[0]) <= tolerance && std::abs(q[1] - c[1]) <= tolerance && std::abs(q[2] - c[2]) <= tolerance) ++n;
    }
  return n;
}

/// Pixels that differ from `base` by more than `threshold` (summed over the channels).
int ChangedPixels(const Picture& a, const Picture& base, int threshold) {
  int n = 0;
  for (size_t i = 0; i + 3 < a.rgba.size() && i + 3 < base.rgba.size(); i += 4) {
    const int d = std::abs(a.rgba[i] - base.rgba[i]) + std::abs(a.rgba[i + 1] - base.rgba[i + 1]) +
                  std::abs(a.rgba[i + 2] - base.rgba[i + 2]);
    if (d > threshold) ++n;
  }
  return n;
}

/// The centre of the pixels near a colour (false when there are none).
bool CentreOf(const Picture& p, Color c, int tolerance, int& cx, int& cy) {
  long long sx = 0, sy = 0, n = 0;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x)
      if (p.Near(x, y, c.r, c.g, c.b, tolerance)) sx += x, sy += y, ++n;
  if (n == 0) return false;
  cx = static_cast<int>(sx / n);
  cy = static_cast<int>(sy / n);
  return true;
}

CityGenerator* TheCity(World& world) {
  std::vector<CityGenerator*> cities;
  world.FindAll(cities);
  return cities.empty() ? nullptr : cities.front();
}

/// Points the main camera, draws one frame with it and reads it back; the camera goes back.
Picture ViewFrom(WindowSession& s, Vec3 at, Quat look) {
  Transform& t = Camera::Main()->transform();
  const Vec3 p = t.GetPosition();
  const Quat r = t.GetRotation();
  t.SetPositionAndRotation(at, look);
  int w = 0, h = 0;
  s.Window().DrawableSize(w, h);
  s.Renderer().Render(s.GetWorld(), w, h);
  Picture pic = ReadScreen(s);
  t.SetPositionAndRotation(p, r);
  return pic;
}

}  // namespace

// From the street, a wall shows rows of windows, the street shows lane markings and crossings,
// and looking toward the light the sun stands in a blue sky; at every graphics level.
TEST(CityLookTest, TheCityFromTheStreetAndFromAboveAtEveryLevel) {
  const char* names[] = {"LowQuality", "MediumQuality", "HighQuality", "UltraQuality"};
  size_t level = 0;
  bool waiting = false;
  PlayIntoCity("city-look", 60, [&](WindowSession& s, int) {
    World& world = s.GetWorld();
    world.SetTimeScale(0);
    if (!waiting) {
      // The level set now is applied by the session's next frame.
      auto* preset = static_cast<RenderQualityPreset*>(world.FindAsset(RenderQualityPreset::AssetKind, names[level]));
      EXPECT_NE(preset, nullptr) << names[level];
      if (preset == nullptr) return false;
      Application::SetActiveQualityPreset(preset);
      waiting = true;
      return true;
    }
    waiting = false;
    CityGenerator* city = TheCity(world);
    EXPECT_NE(city, nullptr);
    if (city == nullptr) return false;
    const std::string tag = names[level];
    // A wall from across the street: the tallest building of the first block that is not a
    // park, on the south side of block row 3, seen from the street's middle at its third floor.
    int bx = 0;
    while (bx < city->BlockCount() && city->IsPark(bx, 3)) ++bx;
    const CityRect block = city->BlockRect(bx, 3);
    const float street = block.minZ - city->roadWidth / 2;
    GameObject* building = nullptr;
    float tallest = 0;
    for (int i = 0; i < 16; ++i) {
      GameObject* b = world.Find("City/Blocks/Block_" + std::to_string(bx) + "_3/Building_" + std::to_string(i));
      auto* r = b ? b->GetComponent<MeshRenderer>() : nullptr;
      if (r && r->size.y > tallest && b->transform().GetPosition().z - r->size.z / 2 < block.minZ + 12) {
        tallest = r->size.y;
        building = b;
      }
    }
    EXPECT_NE(building, nullptr);
    if (building == nullptr) return false;
    const float x = building->transform().GetPosition().x;
    Picture wall = ViewFrom(s, {x, 8, street}, Quat::Euler(0, 0, 0));
    SaveScreenshot(wall, "city_wall_" + tag);
    ExpectDrawn(wall, "a wall " + tag);
    // Window glass: darker than the sky and blue-grey; the wall round it another colour.
    int glass = 0, sampled = 0;
    for (int y = wall.height / 3; y < wall.height; y += 2)
      for (int x2 = wall.width / 4; x2 < wall.width * 3 / 4; x2 += 2, ++sampled) {
        const uint8_t* q = wall.At(x2, y);
        if (q[2] > q[0] + 12 && q[2] < q[0] + 75 && q[0] + q[1] + q[2] < 3 * 150) ++glass;
      }
    EXPECT_GT(glass, sampled / 20) << tag << ": no windows on the wall";
    EXPECT_LT(glass, sampled * 3 / 4) << tag << ": the wall is all glass";

    // Straight down on the crossing and the street beside it: white paint on dark asphalt.
    const float crossingX = block.minX + city->crossingWidth / 2;
    Picture down = ViewFrom(s, {crossingX + 6, 16, street}, Quat::Euler(90, 0, 0));
    SaveScreenshot(down, "city_street_from_above_" + tag);
    // Within the street's middle band (clear of the kerbs), paint is far brighter than the
    // asphalt round it, in sun or in shadow.
    std::vector<int> band;
    for (int y = down.height / 2 - down.height / 3; y < down.height / 2 + down.height / 3; ++y)
      for (int x = down.width / 3; x < down.width; ++x) {
        const uint8_t* q = down.At(x, y);
        band.push_back(q[0] + q[1] + q[2]);
      }
    std::vector<int> sorted = band;
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<long>(sorted.size() / 2), sorted.end());
    const int median = sorted[sorted.size() / 2];
    const auto white = std::count_if(band.begin(), band.end(), [&](int v) { return v > 2 * median + 30; });
    EXPECT_GT(white, static_cast<long>(band.size() / 100)) << tag << ": no crossing or lane markings";
    EXPECT_LT(white, static_cast<long>(band.size() / 3)) << tag << ": the street is all paint";

    // Toward the sun: its disc at the centre, blue sky above the haze.
    const Vec3 toSun = Vec3{0.5f, 0.62f, 0.6f}.Normalized();
    const float yaw = std::atan2(toSun.x, toSun.z) * Mathf::Rad2Deg, pitch = -std::asin(toSun.y) * Mathf::Rad2Deg;
    Picture sky = ViewFrom(s, {0, 80, 0}, Quat::Euler(pitch, yaw, 0));
    SaveScreenshot(sky, "city_sky_" + tag);
    const uint8_t* sun = sky.At(sky.width / 2, sky.height / 2);
    EXPECT_GT(std::min({sun[0], sun[1], sun[2]}), 220) << tag << ": no sun where the light comes from";
    const uint8_t* high = sky.At(sky.width / 4, sky.height - 4);
    EXPECT_GT(high[2], high[0] + 50) << tag << ": the sky overhead is not blue";

    // The city from above, as from a helicopter.
    Picture above = ViewFrom(s, {0, 90, -150}, Quat::Euler(32, 0, 0));
    SaveScreenshot(above, "city_from_above_" + tag);
    ExpectDrawn(above, "the city from above " + tag);
    return ++level < std::size(names);
  }, true);
  EXPECT_EQ(level, std::size(names));
  Application::SetActiveQualityPreset(nullptr);
}

// Each effect frozen at its peak in front of the camera, next to the same view without it.
TEST(CityLookTest, EachEffectAtItsPeak) {
  struct Case {
    const char* name;
    /// One of the player's shot effects (the field naming it), or a template to instantiate.
    const char* object;
    const char* templateFile;
    float distance;
    /// Pixels the effect must change at least.
    int changed;
  };
  const Case cases[] = {
      {"muzzle_flash_and_tracer", "muzzleFlash", nullptr, 4, 600},
      {"hit_sparks", "impact", nullptr, 4, 400},
      {"explosion", nullptr, "templates/explosion.json", 0, 6000},
      {"barrel_explosion", nullptr, "templates/prop_explosion.json", 0, 6000},
      {"tornado", nullptr, "templates/tornado.json", 0, 8000},
      {"vehicle_smoke", nullptr, "templates/vehicle_smoke.json", 0, 1500},
  };
  size_t next = 0;
  int phase = 0;
  Picture before;
  ParticleSystem* effect = nullptr;
  GameObject* spawned = nullptr;
  Vec3 eye, ahead;
  Quat look;
  PlayIntoCity("effects", 60, [&](WindowSession& s, int) {
    World& world = s.GetWorld();
    const Case& c = cases[next];
    if (phase == 0) {
      // Along a street from 12 m up, looking down the street at a slant: the effects stand on it.
      CityGenerator* city = TheCity(world);
      EXPECT_NE(city, nullptr);
      if (city == nullptr) return false;
      const CityRect block = city->BlockRect(3, 3);
      eye = {block.minX - city->roadWidth / 2, 12, block.minZ - city->roadWidth / 2};
      look = Quat::Euler(25, 90, 0);
      const float distance = c.object ? c.distance : 12 / std::sin(25 * Mathf::Deg2Rad);
      ahead = eye + look * Vec3::Forward() * distance;
      world.SetTimeScale(0);
      before = ViewFrom(s, eye, look);
      if (c.object != nullptr) {
        std::vector<PlayerAttack*> attacks;
        world.FindAll(attacks);
        EXPECT_FALSE(attacks.empty());
        if (attacks.empty()) return false;
        effect = std::string(c.object) == "muzzleFlash" ? attacks.front()->muzzleFlash.Get() : attacks.front()->impact.Get();
      } else {
        spawned = world.Instantiate(world.GetTemplate(c.templateFile), ahead, Quat::Identity());
        effect = spawned ? spawned->GetComponent<ParticleSystem>() : nullptr;
      }
      EXPECT_NE(effect, nullptr) << c.name;
      if (effect == nullptr) return false;
      world.SetTimeScale(1);
      if (c.object != nullptr) {
        effect->transform().SetPosition(ahead - look * Vec3::Right() * 1.2f);
        effect->PlayToward(ahead + look * Vec3::Forward() * 20.0f);
      } else if (!effect->IsPlaying()) {
        effect->Play();
      }
      phase = 1;
      return true;
    }
    if (phase == 1) {
      const double peak = effect->StartedAt() + (effect->loop ? 1.0 : EffectPeak(*effect) * effect->duration);
      if (world.GameTime() + 1e-6 < peak - 1.0 / 30.0) return true;
      world.SetTimeScale(0);  // frozen: the same moment is drawn from now on
      phase = 2;
      return true;
    }
    Picture at = ViewFrom(s, eye, look);
    Picture again = ViewFrom(s, eye, look);
    SaveScreenshot(at, std::string("effect_") + c.name);
    EXPECT_TRUE(effect->IsPlaying()) << c.name << " ended before its peak";
    EXPECT_GT(ChangedPixels(at, before, 60), c.changed) << c.name << " barely shows";
    EXPECT_EQ(ChangedPixels(again, at, 0), 0) << c.name << " moves while the game is paused";
    if (spawned != nullptr) world.Destroy(spawned);
    spawned = nullptr;
    effect = nullptr;
    phase = 0;
    world.SetTimeScale(1);
    if (++next < std::size(cases)) return true;
    // Last, the rope: a twisted cord from above the street down to it.
    std::vector<Rope*> ropes;
    world.FindAll(ropes);
    LineRenderer* line = ropes.empty() ? nullptr : ropes.front()->line.Get();
    EXPECT_NE(line, nullptr) << "the player's rope has no line";
    if (line == nullptr) return false;
    GameObject* rope = &line->gameObject();
    rope->SetActive(true);
    line->SetPositionCount(2);
    line->SetPosition(0, eye + look * Vec3{-1.5f, 2.0f, 5.0f});
    line->SetPosition(1, eye + look * Vec3{1.0f, -2.5f, 7.0f});
    Picture cord = ViewFrom(s, eye, look);
    SaveScreenshot(cord, "effect_rope_cord");
    EXPECT_GT(ChangedPixels(cord, before, 40), 800) << "the rope barely shows";
    rope->SetActive(false);
    return false;
  }, true);
  EXPECT_EQ(next, std::size(cases));
}

// The minimap shows the street plan round the player's arrow; the big map shows the player,
// the mission marker and the streets between them, and its zoom buttons change the picture.
TEST(CityLookTest, TheMapsDrawTheStreetsAroundThePlayerAndTheMarkers) {
  int stage = 0, wait = 0;
  Picture bigBefore;
  GameUI* ui = nullptr;
  PlayIntoCity("city-maps", 30, [&](WindowSession& s, int) {
    World& world = s.GetWorld();
    auto* arrow = static_cast<Material*>(world.FindAsset(Material::AssetKind, "marker_player"));
    auto* mission = static_cast<Material*>(world.FindAsset(Material::AssetKind, "marker_mission"));
    EXPECT_TRUE(arrow && mission);
    if (!arrow || !mission) return false;
    if (ui == nullptr) {
      std::vector<GameUI*> uis;
      world.FindAll(uis);
      EXPECT_FALSE(uis.empty());
      if (uis.empty()) return false;
      ui = uis.front();
    }
    if (stage == 0) {
      Picture mini = ReadCameraTexture(s, "MiniMap");
      EXPECT_GT(mini.width, 0);
      if (mini.width == 0) return false;
      SaveScreenshot(mini, "minimap_streets");
      int ax = 0, ay = 0;
      EXPECT_TRUE(CentreOf(mini, arrow->color, 12, ax, ay)) << "no player arrow on the minimap";
      // Streets are a tenth of the map's width away at most: round the arrow, street pixels.
      const int streets = CountNearIn(mini, CityGenerator::kPlanStreet, 10, ax, ay, mini.width / 6);
      EXPECT_GT(streets, 400) << "no street round the arrow";
      const int buildings = CountNearIn(mini, CityGenerator::kPlanBuilding, 10, mini.width / 2, mini.height / 2, mini.width / 2);
      EXPECT_GT(buildings, 2000) << "no buildings on the minimap";
      // The arrow is a chevron, not a square: fewer pixels than its bounding box.
      int arrowPixels = 0, x0 = mini.width, x1 = -1, y0 = mini.height, y1 = -1;
      for (int y = 0; y < mini.height; ++y)
        for (int x = 0; x < mini.width; ++x)
          if (mini.Near(x, y, arrow->color.r, arrow->color.g, arrow->color.b, 12))
            ++arrowPixels, x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
      EXPECT_GT(arrowPixels, 60);
      EXPECT_LT(arrowPixels, (x1 - x0 + 1) * (y1 - y0 + 1) * 3 / 4) << "the player marker is not an arrow";
      ui->ShowBigMap(true);
      stage = 1;
      return true;
    }
    if (++wait < 2 * kMapTextureEveryFrames) return true;
    wait = 0;
    Picture big = ReadCameraTexture(s, "BigMap");
    EXPECT_GT(big.width, 0);
    if (big.width == 0) return false;
    if (stage == 1) {
      SaveScreenshot(big, "bigmap_player_and_mission");
      SaveScreenshot(ReadScreen(s), "bigmap_open_screen");
      int px = 0, py = 0, mx = 0, my = 0;
      EXPECT_TRUE(CentreOf(big, arrow->color, 12, px, py)) << "no player arrow on the big map";
      EXPECT_TRUE(CentreOf(big, mission->color, 12, mx, my)) << "no mission marker on the big map";
      EXPECT_GT(big.CountNear(arrow->color.r, arrow->color.g, arrow->color.b, 12), 40);
      // Streets run between them: along the straight line most samples are street or sidewalk.
      int street = 0;
      for (int k = 1; k < 20; ++k) {
        const int x = px + (mx - px) * k / 20, y = py + (my - py) * k / 20;
        if (CountNearIn(big, CityGenerator::kPlanStreet, 12, x, y, 6) > 0) ++street;
      }
      EXPECT_GT(street, 0) << "no street between the player and the mission marker";
      bigBefore = big;
      ui->MapSize(300);  // zoom in (the sizes are negative: mirrored, as the scene has them)
      stage = 2;
      return true;
    }
    SaveScreenshot(big, "bigmap_zoomed_in");
    const int wide = bigBefore.CountNear(CityGenerator::kPlanStreet[0] / 255.0f, CityGenerator::kPlanStreet[1] / 255.0f,
                                         CityGenerator::kPlanStreet[2] / 255.0f, 10);
    const int near = big.CountNear(CityGenerator::kPlanStreet[0] / 255.0f, CityGenerator::kPlanStreet[1] / 255.0f,
                                   CityGenerator::kPlanStreet[2] / 255.0f, 10);
    EXPECT_GT(ChangedPixels(big, bigBefore, 60), big.width * big.height / 4) << "the zoom did not change the map";
    EXPECT_NE(wide, near);
    ui->ShowBigMap(false);
    return false;
  }, true);
  EXPECT_EQ(stage, 2);
}

// Pickups lying near the player show on both maps as icons of their kind's colour, where they
// lie (drawn from the pickups' places by the map pass: no map objects of their own).
TEST(CityLookTest, PickupsShowOnBothMapsWhereTheyLie) {
  struct Case {
    const char* pickup;
    const char* material;
    Vec3 offset;
  };
  const Case cases[] = {{"templates/coin_pickup.json", "marker_coin", {18, 0, 12}},
                        {"templates/cash_pickup.json", "marker_cash", {-20, 0, 9}},
                        {"templates/rifle_pickup.json", "marker_weapon", {6, 0, -22}}};
  int stage = 0, wait = 0;
  std::vector<Ref<GameObject>> items;
  GameUI* ui = nullptr;
  PlayIntoCity("city-pickup-icons", 30, [&](WindowSession& s, int) {
    World& world = s.GetWorld();
    if (ui == nullptr) {
      std::vector<GameUI*> uis;
      world.FindAll(uis);
      EXPECT_FALSE(uis.empty());
      if (uis.empty()) return false;
      ui = uis.front();
    }
    const Vec3 player = ui->player->GetPosition();
    if (stage == 0) {
      for (const Case& c : cases) items.push_back(world.Instantiate(world.GetTemplate(c.pickup), player + c.offset + Vec3{0, 0.5f, 0}, Quat::Identity()));
      stage = 1;
      return true;
    }
    if (++wait < 2 * kMapTextureEveryFrames) return true;
    wait = 0;
    const char* texture = stage == 1 ? "MiniMap" : "BigMap";
    Camera* camera = stage == 1 ? ui->mapUI.miniMapView.Get() : ui->mapUI.bigMapView.Get();
    EXPECT_NE(camera, nullptr);
    if (camera == nullptr) return false;
    const Picture map = ReadCameraTexture(s, texture);
    EXPECT_GT(map.width, 0);
    if (map.width == 0) return false;
    SaveScreenshot(map, stage == 1 ? "minimap_pickups" : "bigmap_pickups");
    const Mat4 vp = CameraView::Of(*camera, 1.0f).viewProjection;
    const float mapHeight = ui->mapUI.mapPlane->GetPosition().y;
    for (size_t i = 0; i < items.size(); ++i) {
      GameObject* item = items[i].Get();
      EXPECT_NE(item, nullptr) << cases[i].pickup << " was collected or went";
      if (item == nullptr) continue;
      const Vec3 at = item->transform().GetPosition();
      float clip[4];
      vp.TransformPoint(Vec3{at.x, mapHeight + 4, at.z}, clip);
      const int x = static_cast<int>((clip[0] / clip[3] * 0.5f + 0.5f) * static_cast<float>(map.width));
      const int y = static_cast<int>((clip[1] / clip[3] * 0.5f + 0.5f) * static_cast<float>(map.height));
      const auto* m = static_cast<const Material*>(world.FindAsset(Material::AssetKind, cases[i].material));
      EXPECT_NE(m, nullptr) << cases[i].material;
      if (m == nullptr) continue;
      const uint8_t colour[3] = {static_cast<uint8_t>(m->color.r * 255), static_cast<uint8_t>(m->color.g * 255),
                                 static_cast<uint8_t>(m->color.b * 255)};
      EXPECT_GT(CountNearIn(map, colour, 14, x, y, 10), 12)
          << texture << ": no " << cases[i].material << " icon at (" << x << ", " << y << ") for " << cases[i].pickup;
    }
    if (stage == 1) {
      ui->ShowBigMap(true);
      stage = 2;
      return true;
    }
    ui->ShowBigMap(false);
    stage = 3;
    return false;
  }, true);
  EXPECT_EQ(stage, 3);
}

// The map textures are redrawn every few frames while the main view is drawn every frame.
TEST(CityLookTest, MapTexturesAreDrawnAtALowerRateThanTheView) {
  std::vector<int> drawn;
  PlayIntoCity("map-rate", 30, [&](WindowSession& s, int frame) {
    drawn.push_back(s.Renderer().Stats().cameraTextures);
    EXPECT_GT(s.Renderer().Stats().instances, 0);
    return frame < 4 * kMapTextureEveryFrames;
  });
  ASSERT_GT(drawn.size(), static_cast<size_t>(3 * kMapTextureEveryFrames));
  int framesWithMaps = 0;
  for (size_t i = 0; i < drawn.size(); ++i) {
    if (drawn[i] == 0) continue;
    ++framesWithMaps;
    for (size_t k = i + 1; k < std::min(drawn.size(), i + kMapTextureEveryFrames); ++k)
      EXPECT_EQ(drawn[k], 0) << "a map texture redrawn " << k - i << " frames after the last";
  }
  EXPECT_GE(framesWithMaps, static_cast<int>(drawn.size()) / kMapTextureEveryFrames - 1) << "the minimap stopped";
}

// Frames that miss the display's rate for a second lower the resolution scale; a level that
// multisamples first gives that up for the edge-smoothing pass, and the picture stays drawn.
TEST(CityLookTest, TheGovernorLowersTheScaleWhenFramesMiss) {
  PlayIntoCity("governor", 30, [&](WindowSession& s, int) {
    World& world = s.GetWorld();
    auto* ultra = static_cast<RenderQualityPreset*>(world.FindAsset(RenderQualityPreset::AssetKind, "UltraQuality"));
    EXPECT_NE(ultra, nullptr);
    if (ultra == nullptr) return false;
    SceneRenderer& r = s.Renderer();
    RenderSettings settings;
    settings.resolutionScale = ultra->resolutionScale;
    settings.samples = ultra->antiAliasing;
    settings.shadows = ultra->shadows;
    settings.shadowDistance = ultra->shadowDistance;
    settings.governor = true;
    settings.targetFps = 60;
    r.SetSettings(settings);
    r.ResetGovernor();
    int w = 0, h = 0;
    s.Window().DrawableSize(w, h);
    r.Render(world, w, h);
    EXPECT_GT(ultra->antiAliasing, 0) << "the ultra level should multisample";
    EXPECT_EQ(r.Stats().governorStep, 0);
    // Two seconds of 10 fps: two steps down.
    for (int i = 0; i < 20; ++i) r.FeedGovernor(0.1);
    r.Render(world, w, h);
    const RenderStats& stats = r.Stats();
    EXPECT_GE(stats.governorStep, 2);
    EXPECT_TRUE(stats.edgeSmoothing);
    EXPECT_EQ(stats.samples, 0);
    EXPECT_LT(stats.scale, ultra->resolutionScale);
    EXPECT_EQ(stats.targetWidth, static_cast<int>(std::lround(static_cast<float>(w) * stats.scale)));
    EXPECT_TRUE(stats.framebufferProblem.empty()) << stats.framebufferProblem;
    Picture p = ReadScreen(s);
    SaveScreenshot(p, "governor_lowered_ultra");
    ExpectDrawn(p, "the lowered ultra level");
    return false;
  });
}

// The sun's shadows fall from the buildings onto the street at every level that casts them,
// also when the governor has taken its last step (a smaller map over a shorter distance), and
// not at a level without them: the same view looking down on a street beside a tall block,
// drawn with and without shadows, differs by the darker street where the walls shade it.
TEST(CityLookTest, BuildingsShadeTheStreetAtEveryLevelThatCastsShadows) {
  struct Case {
    const char* level;
    bool governorAtLastStep;
  };
  const Case cases[] = {{"LowQuality", false}, {"MediumQuality", false}, {"HighQuality", false},
                        {"UltraQuality", false}, {"UltraQuality", true}};
  PlayIntoCity("shadows", 30, [&](WindowSession& s, int) {
    World& world = s.GetWorld();
    world.SetTimeScale(0);
    CityGenerator* city = TheCity(world);
    EXPECT_NE(city, nullptr);
    if (city == nullptr) return false;
    int bx = 0;
    while (bx < city->BlockCount() && city->IsPark(bx, 3)) ++bx;
    const CityRect block = city->BlockRect(bx, 3);
    // The street south of the block; the sun shines from the north-east, so the block's walls
    // shade it.
    const Vec3 above{(block.minX + block.maxX) / 2, 22, block.minZ - city->roadWidth / 2};
    SceneRenderer& r = s.Renderer();
    for (const Case& c : cases) {
      auto* preset = static_cast<RenderQualityPreset*>(world.FindAsset(RenderQualityPreset::AssetKind, c.level));
      EXPECT_NE(preset, nullptr) << c.level;
      if (preset == nullptr) return false;
      const std::string tag = std::string(c.level) + (c.governorAtLastStep ? " at the governor's last step" : "");
      RenderSettings settings = RenderSettingsFor(preset);
      settings.governor = c.governorAtLastStep;
      r.SetSettings(settings);
      r.ResetGovernor();
      if (c.governorAtLastStep) {
        ViewFrom(s, above, Quat::Euler(90, 0, 0));  // the governor hears the level's sampling
        for (int i = 0; i < 200; ++i) r.FeedGovernor(0.1);
      }
      Picture shaded = ViewFrom(s, above, Quat::Euler(90, 0, 0));
      if (c.governorAtLastStep) {
        EXPECT_GE(r.Stats().governorStep, static_cast<int>(FrameGovernor::kScaleSteps) - 1) << tag;
      }
      SaveScreenshot(shaded, "street_shadows_" + std::string(c.level) + (c.governorAtLastStep ? "_governed" : ""));
      settings.shadows = false;
      r.SetSettings(settings);
      Picture lit = ViewFrom(s, above, Quat::Euler(90, 0, 0));
      int darker = 0;
      for (int y = 0; y < shaded.height; y += 2)
        for (int x = 0; x < shaded.width; x += 2) {
          const uint8_t *a = shaded.At(x, y), *b = lit.At(x, y);
          if ((a[0] + a[1] + a[2]) * 10 < (b[0] + b[1] + b[2]) * 8) ++darker;
        }
      const int sampled = (shaded.width / 2) * (shaded.height / 2);
      if (preset->shadows) {
        EXPECT_GT(darker, sampled / 20) << tag << ": no shadow on the street";
      } else {
        EXPECT_EQ(darker, 0) << tag << ": shadows at a level without them";
      }
    }
    r.SetSettings(RenderSettings{});
    return false;
  }, true);
}

// Once the HUD's pictures ask for the map textures, the one no picture shows (the big map while
// it is closed) keeps its last drawing even when its camera moves, and it is drawn in the first
// frame after a picture asks for it again; the minimap, asked for every frame, goes on.
TEST(CityLookTest, AMapTextureNoPictureShowsIsNotRedrawn) {
  constexpr int kMoved = 2 * kMapTextureEveryFrames, kAskedAgain = kMoved + 5 * kMapTextureEveryFrames;
  Picture before, hidden, shownAgain;
  int minimapFrames = 0;
  PlayIntoCity("map-demand", 30, [&](WindowSession& s, int frame) {
    SceneRenderer& r = s.Renderer();
    EXPECT_NE(r.CameraTexture("MiniMap"), 0u);
    if (frame > 0 && frame < kAskedAgain) minimapFrames += r.Stats().cameraTextures;
    if (frame == kMoved) {
      before = ReadCameraTexture(s, "BigMap");
      GameObject* camera = s.GetWorld().Find("BigMap Camera");
      EXPECT_NE(camera, nullptr);
      if (camera == nullptr) return false;
      camera->transform().SetPosition(camera->transform().GetPosition() + Vec3{150, 0, 150});
    }
    if (frame == kAskedAgain) {
      hidden = ReadCameraTexture(s, "BigMap");
      EXPECT_NE(r.CameraTexture("BigMap"), 0u);
    }
    if (frame == kAskedAgain + 1) shownAgain = ReadCameraTexture(s, "BigMap");
    return frame <= kAskedAgain;
  });
  ASSERT_GT(before.width, 0);
  ASSERT_EQ(hidden.width, before.width);
  ASSERT_EQ(shownAgain.width, before.width);
  SaveScreenshot(shownAgain, "bigmap_drawn_when_asked_again");
  EXPECT_EQ(ChangedPixels(hidden, before, 30), 0) << "the big map was redrawn while no picture showed it";
  EXPECT_GT(ChangedPixels(shownAgain, before, 30), before.width * before.height / 20)
      << "the big map was not drawn at once when asked for again";
  EXPECT_GE(minimapFrames, kAskedAgain / kMapTextureEveryFrames - 1) << "the minimap stopped";
}
