// Clips on the shipped person model as the renderer plays them: cycles keep the planted foot
// on the ground at the speed the figure moves, a change of clip blends instead of popping,
// one-shots play once per trigger, and death ends lying down.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "presentation/ModelPoses.h"
#include "runtime/render/ModelCache.h"
#include "runtime/render/Skinning.h"

namespace {

const std::filesystem::path kAssets = std::filesystem::path(GAME_SOURCE_DIR) / "assets";

struct Figure {
  CachedModel model;
  PosePlayer player;
  Affine joints[GltfLimits::kMaxJoints], palette[GltfLimits::kMaxJoints];
  Vec3 position;
  float blend = 0.2f;

  explicit Figure(const char* file) {
    std::string error;
    EXPECT_TRUE(LoadGltfModel((kAssets / file).string(), model.data, error)) << error;
    PrepareModel(model);
  }
  /// One frame of dt seconds walking `moved` metres forward.
  void Step(const ModelPose& pose, float dt, float moved = 0) {
    position.z += moved;
    ClipSample samples[PosePlayer::kMaxSamples];
    const int n = player.Advance(model.data, pose, dt, moved, blend, samples);
    EvaluatePose(model.data, model.inverseBind.data(), samples, n, Affine::Trs(position, Quat::Identity(), Vec3::One()), joints, palette);
  }
  Vec3 At(const char* joint) const {
    const Affine& a = joints[model.data.Joint(joint)];
    return {a.m[3], a.m[7], a.m[11]};
  }
};

ModelPose Base(std::string_view clip, bool byDistance = false) {
  ModelPose p;
  p.layers[0].clip = clip;
  p.layers[0].byDistance = byDistance;
  return p;
}

// Walking and running: a foot on the ground (within 3 cm of the lowest a foot gets) does not
// slide while the figure moves on.
TEST(PosePlayerTest, APlantedFootStaysPutWhileTheFigureWalksOrRuns) {
  struct Case {
    std::string_view clip;
    float speed;
  };
  // At the speeds the game walks and runs them: a pedestrian's and the player's walk, a jog and
  // the player's run.
  for (const Case& c : {Case{ModelClips::kWalk, 1.2f}, Case{ModelClips::kWalk, 2.5f}, Case{ModelClips::kRun, 3.5f}, Case{ModelClips::kRun, 5.5f}}) {
    const std::string_view clip = c.clip;
    const float speed = c.speed;
    {
      SCOPED_TRACE(std::string(clip) + " at " + std::to_string(speed));
      Figure f("models/human_civilian.glb");
      const float dt = 1.0f / 60;
      std::vector<Vec3> feet[2];
      for (int i = 0; i < 240; ++i) {
        f.Step(Base(clip, true), dt, speed * dt);
        feet[0].push_back(f.At("Foot.L"));
        feet[1].push_back(f.At("Foot.R"));
      }
      float lowest = 1e9f;
      for (const auto& foot : feet)
        for (const Vec3& p : foot) lowest = std::min(lowest, p.y);
      float slide = 0;
      int planted = 0;
      for (const auto& foot : feet)
        for (size_t i = 1; i < foot.size(); ++i) {
          if (foot[i].y > lowest + 0.03f || foot[i - 1].y > lowest + 0.03f) continue;
          ++planted;
          const Vec3 d = foot[i] - foot[i - 1];
          slide += std::sqrt(d.x * d.x + d.z * d.z);
        }
      const float travelled = 240 * speed * dt;
      EXPECT_GT(planted, 60) << "a foot is hardly ever on the ground";
      EXPECT_LT(slide, 0.1f * travelled) << "planted feet slide " << slide << " m over " << travelled << " m";
    }
  }
}

float LargestJointStep(Figure& f, const ModelPose& from, const ModelPose& to) {
  const float dt = 1.0f / 60;
  for (int i = 0; i < 60; ++i) f.Step(from, dt);
  Vec3 last[GltfLimits::kMaxJoints];
  for (size_t j = 0; j < f.model.data.joints.size(); ++j) last[j] = {f.joints[j].m[3], f.joints[j].m[7], f.joints[j].m[11]};
  float largest = 0;
  for (int i = 0; i < 30; ++i) {
    f.Step(to, dt);
    for (size_t j = 0; j < f.model.data.joints.size(); ++j) {
      const Vec3 p{f.joints[j].m[3], f.joints[j].m[7], f.joints[j].m[11]};
      largest = std::max(largest, (p - last[j]).Magnitude());
      last[j] = p;
    }
  }
  return largest;
}

TEST(PosePlayerTest, AChangeOfClipBlendsInsteadOfPopping) {
  struct Case {
    std::string_view from, to;
  };
  for (const Case& c : {Case{ModelClips::kIdle, ModelClips::kClimb}, Case{ModelClips::kIdle, ModelClips::kHang}, Case{ModelClips::kClimb, ModelClips::kDrive}}) {
    SCOPED_TRACE(std::string(c.from) + " to " + std::string(c.to));
    Figure blended("models/human_police.glb");
    Figure popped("models/human_police.glb");
    popped.blend = 0;
    const float smooth = LargestJointStep(blended, Base(c.from), Base(c.to));
    const float jump = LargestJointStep(popped, Base(c.from), Base(c.to));
    // A hand raised over the head in a fifth of a second moves fast, but never all at once.
    EXPECT_LT(smooth, 0.25f) << "a joint jumps " << smooth << " m in one frame";
    EXPECT_GT(jump, 3 * smooth) << "the case does not show a pop without the blend";
  }
}

TEST(PosePlayerTest, AOneShotPlaysOncePerTriggerAndNotForOneThatCameBefore) {
  Figure f("models/human_mafia.glb");
  ModelPose pose = Base(ModelClips::kIdle);
  ClipPlay& strike = pose.layers[2];
  strike.clip = ModelClips::kPunch;
  strike.once = true;
  strike.serial = 3;  // three punches before the figure was first drawn
  const float dt = 1.0f / 60;
  float reach = 0;
  for (int i = 0; i < 60; ++i) {
    f.Step(pose, dt);
    reach = std::max(reach, f.At("Hand.R").z - f.position.z);
  }
  EXPECT_LT(reach, 0.2f) << "an old punch played when the figure came into view";
  strike.serial = 4;
  reach = 0;
  for (int i = 0; i < 30; ++i) {
    f.Step(pose, dt);
    reach = std::max(reach, f.At("Hand.R").z - f.position.z);
  }
  EXPECT_GT(reach, 0.45f) << "the punch does not reach forward";
  for (int i = 0; i < 60; ++i) f.Step(pose, dt);
  EXPECT_LT(f.At("Hand.R").z - f.position.z, 0.2f) << "the fist stays out after the punch";
}

TEST(PosePlayerTest, DeathFallsAndStaysLyingDown) {
  Figure f("models/human_swat.glb");
  ModelPose pose = Base(ModelClips::kDeath);
  pose.layers[0].loop = false;
  pose.layers[0].serial = 1;
  f.Step(Base(ModelClips::kIdle), 0.1f);
  EXPECT_GT(f.At("Head").y, 1.5f);
  for (int i = 0; i < 600; ++i) f.Step(pose, 1.0f / 60);
  EXPECT_LT(f.At("Head").y, 0.4f);
  EXPECT_LT(f.At("Hips").y, 0.4f);
}

}  // namespace

// People playing the same clip at about the same point share one evaluation per model file; a
// shared pose is the figure's own pose (in model space, as the drawn copy then places it), and
// nothing is shared across clips, points, weights or model files.
TEST(PosePlayerTest, FiguresAtTheSamePointOfAClipShareOnePose) {
  Figure civilian("models/human_civilian.glb"), police("models/human_police.glb");
  const int walk = civilian.model.data.Clip(ModelClips::kWalk), run = civilian.model.data.Clip(ModelClips::kRun),
            idle = civilian.model.data.Clip(ModelClips::kIdle);
  ASSERT_GE(walk, 0);
  ASSERT_GE(run, 0);
  ASSERT_GE(idle, 0);
  const float frame = 1.0f / static_cast<float>(civilian.model.data.clips[static_cast<size_t>(walk)].samples - 1);
  struct Case {
    const char* what;
    Figure* first;
    std::vector<ClipSample> a;
    Figure* second;
    std::vector<ClipSample> b;
    bool shared;
  };
  const std::vector<Case> cases = {
      {"the same point of the walk", &civilian, {{walk, 0.3f, 1}}, &civilian, {{walk, 0.3f + frame * 0.1f, 1}}, true},
      {"two frames apart", &civilian, {{walk, 0.3f, 1}}, &civilian, {{walk, 0.3f + 2 * frame, 1}}, false},
      {"walk and idle", &civilian, {{walk, 0.3f, 1}}, &civilian, {{idle, 0.3f, 1}}, false},
      {"a blend and its first clip alone", &civilian, {{walk, 0.3f, 1}, {run, 0.3f, 0.5f}}, &civilian, {{walk, 0.3f, 1}}, false},
      {"the same blend", &civilian, {{walk, 0.3f, 1}, {run, 0.6f, 0.5f}}, &civilian, {{walk, 0.3f, 1}, {run, 0.6f, 0.5f}}, true},
      {"another weight", &civilian, {{walk, 0.3f, 1}, {run, 0.6f, 0.5f}}, &civilian, {{walk, 0.3f, 1}, {run, 0.6f, 0.8f}}, false},
      {"another model file", &civilian, {{walk, 0.3f, 1}}, &police, {{walk, 0.3f, 1}}, false},
  };
  SharedPoses shared;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    shared.Clear();
    const size_t n = c.first->model.data.joints.size();
    Affine first[2 * GltfLimits::kMaxJoints];
    const Affine* got = shared.Get(c.first->model.data, c.first->model.inverseBind.data(), c.a.data(), static_cast<int>(c.a.size()));
    std::copy(got, got + 2 * n, first);
    shared.Get(c.second->model.data, c.second->model.inverseBind.data(), c.b.data(), static_cast<int>(c.b.size()));
    EXPECT_EQ(shared.Evaluated(), c.shared ? 1 : 2);
    // Each figure's own pose, evaluated alone where it stands: the shared one placed there.
    const Affine place = Affine::Trs(Vec3{3, 0, -7}, Quat::Euler(0, 40, 0), Vec3::One());
    EvaluatePose(c.first->model.data, c.first->model.inverseBind.data(), c.a.data(), static_cast<int>(c.a.size()), place,
                 c.first->joints, c.first->palette);
    for (size_t j = 0; j < n; ++j) {
      const Affine joint = place * first[j], skin = place * first[n + j];
      for (int k = 0; k < 12; ++k) {
        EXPECT_NEAR(joint.m[k], c.first->joints[j].m[k], 0.03f) << c.first->model.data.joints[j].name;
        EXPECT_NEAR(skin.m[k], c.first->palette[j].m[k], 0.03f) << c.first->model.data.joints[j].name;
      }
    }
  }
}
