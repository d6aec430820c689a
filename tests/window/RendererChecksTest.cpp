// The renderer's own checks and its frame-time governor: a framebuffer GL cannot complete is
// named with the reason, uniform locations are asked once, a rebuilt program frees the old one;
// the governor steps down after a missed second and back up when there is room, without pumping.

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <vector>

#include "runtime/render/FrameGovernor.h"
#include "runtime/render/GlChecks.h"
#include "runtime/render/GlProgram.h"
#include "runtime/window/GameWindow.h"
#include "tests/window/VirtualDisplay.h"
#include "tests/window/WindowHarness.h"

namespace {

// Tests three things apart from any game scene. The GL checks each open a small window first,
// because its context must be current for the framebuffer and program calls, and they compare GL's
// own state with what the helpers report. The governor checks need no window: they feed frame
// times straight into it and read back the step, the render scale and the edge smoothing. Time
// there is only the sum of the frame times fed, so the results don't depend on the machine's
// speed.
constexpr const char* kVertex = "#version 330 core\nuniform vec4 uShift;\nvoid main() { gl_Position = uShift; }\n";
// Both uniforms feed a shader output, so the linker keeps them active; an unused one could be
// dropped and its location would be -1.
constexpr const char* kFragment = "#version 330 core\nuniform vec4 uTint;\nout vec4 c;\nvoid main() { c = uTint; }\n";

}  // namespace

TEST(RendererChecksTest, AnIncompleteFramebufferIsNamedWithTheReason) {
  ASSERT_FALSE(VirtualDisplay::Shared().Name().empty()) << VirtualDisplay::Shared().Error();
  auto window = SmallWindow();
  ASSERT_NE(window, nullptr);
  struct Case {
    // Null means the framebuffer must be reported complete, with an empty problem text.
    const char* what;
    bool attachColour;
    const char* reason;
  };
  const Case cases[] = {
      {"nothing attached", false, "MISSING_ATTACHMENT"},
      {"a colour texture", true, nullptr},
  };
  for (const Case& c : cases) {
    GLuint fbo = 0, texture = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    if (c.attachColour) {
      glGenTextures(1, &texture);
      glBindTexture(GL_TEXTURE_2D, texture);
      // The null data still allocates 16x16 storage; a texture without storage would leave the
      // attachment incomplete.
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 16, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
      glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    }
    // Only a label is passed, so the framebuffer under test must still be bound here.
    const std::string problem = FramebufferProblem("'test target'");
    if (c.reason == nullptr) {
      EXPECT_TRUE(problem.empty()) << c.what << ": " << problem;
    } else {
      EXPECT_NE(problem.find("'test target'"), std::string::npos) << problem;
      EXPECT_NE(problem.find(c.reason), std::string::npos) << c.what << ": " << problem;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
    if (texture) glDeleteTextures(1, &texture);
  }
}

TEST(RendererChecksTest, UniformsAreLookedUpOnceAndARebuiltProgramFreesTheOldOne) {
  ASSERT_FALSE(VirtualDisplay::Shared().Name().empty()) << VirtualDisplay::Shared().Error();
  auto window = SmallWindow();
  ASSERT_NE(window, nullptr);
  // Declared after the window, so it is destroyed first, while the GL context still exists.
  GlProgram program;
  std::string error;
  ASSERT_TRUE(program.Build("first", kVertex, kFragment, error)) << error;
  const unsigned first = program.Id();
  const int tint = program.Uniform("uTint");
  EXPECT_GE(tint, 0);
  EXPECT_EQ(program.Uniform("uTint"), tint);
  EXPECT_EQ(program.Uniform("uMissing"), -1);
  EXPECT_EQ(program.Uniform("uMissing"), -1);
  // Four lookups of two names leave two entries: the -1 of a missing name is remembered too.
  EXPECT_EQ(program.CachedUniforms(), 2u) << "a location was asked of the driver twice";
  // A failed build keeps the working program; a good one replaces it and frees the old one.
  EXPECT_FALSE(program.Build("broken", kVertex, "#version 330 core\nvoid main() { nope; }\n", error));
  EXPECT_EQ(program.Id(), first);
  EXPECT_TRUE(glIsProgram(first));
  ASSERT_TRUE(program.Build("second", kVertex, kFragment, error)) << error;
  // GL may reuse a freed name, so the ids differ only if the new program is created before the old
  // one is deleted.
  EXPECT_NE(program.Id(), first);
  EXPECT_FALSE(glIsProgram(first)) << "the old program was not freed";
  EXPECT_EQ(program.CachedUniforms(), 0u) << "locations of the old program were kept";
  EXPECT_GE(program.Uniform("uShift"), 0);
}

TEST(FrameGovernorTest, StepsFollowTheMeasuredSeconds) {
  struct Case {
    const char* what;
    bool multisampled;
    /// Seconds of frames fed, each at this frame time (60 fps target).
    std::vector<std::pair<int, double>> seconds;
    // Steps down from full quality, which is 0. With multisampling the first step keeps the scale
    // at 1 and turns on smoothing, so step 2 there uses kScales[1], where without it step 2 uses
    // kScales[2].
    int step;
    float factor;
    bool smoothing;
  };
  const double slow = 1.0 / 30, fast = 1.0 / 200, fine = 1.0 / 60;
  const Case cases[] = {
      {"steady at the rate", false, {{5, fine}}, 0, 1.0f, false},
      {"one missed second", false, {{1, slow}}, 1, FrameGovernor::kScales[1], false},
      {"a missed second with multisampling", true, {{1, slow}}, 1, 1.0f, true},
      {"two missed seconds with multisampling", true, {{2, slow}}, 2, FrameGovernor::kScales[1], true},
      {"no lower than the last step", false, {{30, slow}}, static_cast<int>(FrameGovernor::kScaleSteps) - 1,
       FrameGovernor::kScales[FrameGovernor::kScaleSteps - 1], false},
      {"room for two seconds: one step up", false, {{2, slow}, {2, fast}}, 1, FrameGovernor::kScales[1], false},
      {"room for long: back to the level", true, {{3, slow}, {20, fast}}, 0, 1.0f, false},
      {"at the rate: no step either way", false, {{2, slow}, {10, fine}}, 2, FrameGovernor::kScales[2], false},
  };
  for (const Case& c : cases) {
    FrameGovernor g;
    g.SetTargetRate(60);
    g.SetMultisampled(c.multisampled);
    // The extra frame carries the sum past a full second despite rounding: 1/30 s gives 31 frames,
    // 1/200 s gives 201.
    for (const auto& [count, frame] : c.seconds)
      for (int second = 0; second < count; ++second)
        for (int i = 0; i < static_cast<int>(std::ceil(1.0 / frame)) + 1; ++i) g.Frame(frame);
    EXPECT_EQ(g.Step(), c.step) << c.what;
    EXPECT_FLOAT_EQ(g.ScaleFactor(), c.factor) << c.what;
    EXPECT_EQ(g.SmoothsEdges(), c.smoothing) << c.what;
  }
}

TEST(FrameGovernorTest, AStepUpThatMissesWaitsLongerBeforeTheNextTry) {
  FrameGovernor g;
  g.SetTargetRate(60);
  auto second = [&](double frame) {
    for (int i = 0; i < static_cast<int>(std::ceil(1.0 / frame)) + 1; ++i) g.Frame(frame);
  };
  second(1.0 / 30);  // down to 1
  int ups = 0, last = g.Step();
  // A scene that fits at step 1 and misses at step 0: it must not flip every other second.
  for (int s = 0; s < 40; ++s) {
    // The step reached so far sets the cost of the next second: 40 fps misses the target of 60 at
    // step 0, while 200 fps leaves room at any other step.
    second(g.Step() == 0 ? 1.0 / 40 : 1.0 / 200);
    if (g.Step() < last) ++ups;
    last = g.Step();
  }
  // With a fixed wait of two roomy seconds and one missed, a cycle would last three seconds and
  // give about 13 tries in 40, so at most 5 requires the wait to grow.
  EXPECT_LE(ups, 5) << "the governor pumps between two steps";
  EXPECT_GE(ups, 2) << "the governor never tries the higher step again";
  EXPECT_GT(g.AverageFps(), 30);
}
