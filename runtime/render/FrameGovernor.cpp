#include "runtime/render/FrameGovernor.h"

#include <algorithm>

namespace {

/// A second is missed when its frames average this much over the budget, and has room when
/// they average under this share of it (a step up costs about 1.4 times the pixels).
constexpr double kMissed = 1.08;
constexpr double kRoom = 0.68;
constexpr int kLongestWait = 16;

}  // namespace

void FrameGovernor::SetTargetRate(double fps) { target_ = fps >= 1 ? fps : 60; }

void FrameGovernor::SetMultisampled(bool multisampled) {
  if (multisampled == multisampled_) return;
  multisampled_ = multisampled;
  Reset();
}

void FrameGovernor::Reset() {
  step_ = 0;
  windowSeconds_ = 0;
  windowFrames_ = 0;
  roomySeconds_ = 0;
  upAfterSeconds_ = 2;
  justRaised_ = false;
}

float FrameGovernor::ScaleFactor() const {
  const int index = multisampled_ ? std::max(0, step_ - 1) : step_;
  return kScales[std::clamp(index, 0, static_cast<int>(kScaleSteps) - 1)];
}

void FrameGovernor::Frame(double seconds) {
  windowSeconds_ += std::clamp(seconds, 0.0, 0.25);
  ++windowFrames_;
  if (windowSeconds_ < 1.0) return;
  const double frame = windowSeconds_ / windowFrames_, budget = 1.0 / target_;
  averageFps_ = windowFrames_ / windowSeconds_;
  windowSeconds_ = 0;
  windowFrames_ = 0;
  if (frame > budget * kMissed) {
    if (justRaised_) upAfterSeconds_ = std::min(kLongestWait, upAfterSeconds_ * 2);
    step_ = std::min(step_ + 1, MaxStep());
    roomySeconds_ = 0;
    justRaised_ = false;
    return;
  }
  justRaised_ = false;
  if (frame < budget * kRoom && step_ > 0) {
    if (++roomySeconds_ >= upAfterSeconds_) {
      --step_;
      roomySeconds_ = 0;
      justRaised_ = true;
    }
  } else {
    roomySeconds_ = 0;
  }
}
