#pragma once
// Keeps the window near the display's rate on a weak GPU without touching the graphics level
// the player chose: when a second of frames misses the rate, it takes a step down (first the
// level's multisampling gives way to a post-process edge-smoothing pass, then the resolution
// scale falls step by step); when frames run well within the rate for a while, it takes a
// step back up. A step up that misses at once makes the next try wait twice as long, so the
// picture does not pump between two steps. It reads only the frame times it is fed.

#include <cstddef>

class FrameGovernor {
 public:
  /// Factors on the chosen resolution scale, one per step (after multisampling is dropped).
  static constexpr float kScales[] = {1.0f, 0.85f, 0.72f, 0.6f, 0.5f, 0.42f, 0.36f};
  static constexpr size_t kScaleSteps = sizeof(kScales) / sizeof(kScales[0]);

  /// Frames per second to keep (the display's rate); values under 1 mean 60.
  void SetTargetRate(double fps);
  double TargetRate() const { return target_; }
  /// Whether the chosen level multisamples (its first step is then to smooth edges instead).
  void SetMultisampled(bool multisampled);
  /// Feeds one frame's real duration in seconds (a hitch over a quarter second counts as one).
  void Frame(double seconds);
  /// Back to the chosen level, forgetting what was measured.
  void Reset();

  /// 0: the level as chosen; each step lower is cheaper.
  int Step() const { return step_; }
  /// The factor on the chosen resolution scale at this step.
  float ScaleFactor() const;
  /// True when multisampling has given way to the edge-smoothing pass.
  bool SmoothsEdges() const { return multisampled_ && step_ >= 1; }
  /// Frames per second over the last whole second measured (0 before one has passed).
  double AverageFps() const { return averageFps_; }

 private:
  int MaxStep() const { return static_cast<int>(kScaleSteps) - 1 + (multisampled_ ? 1 : 0); }

  double target_ = 60;
  bool multisampled_ = false;
  int step_ = 0;
  double windowSeconds_ = 0;
  int windowFrames_ = 0;
  double averageFps_ = 0;
  /// Whole seconds in a row with room to spare, and how many a step up waits for.
  int roomySeconds_ = 0;
  int upAfterSeconds_ = 2;
  bool justRaised_ = false;
};
