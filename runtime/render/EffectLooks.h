#pragma once
// The looks of particle effects and lines as camera-facing billboards: each effect style drawn
// at a moment of its play from its start time alone (no particle state is kept, so a paused
// game holds every effect still and the same moment always looks the same).

#include <vector>

#include "platform/Math.h"
#include "runtime/render/FrameGather.h"

class ParticleSystem;

/// Appends quads facing a camera with the given right and up axes.
struct BillboardSink {
  std::vector<BillboardVertex>& out;
  Vec3 right, up, eye;

  /// A square of `size` metres centred on `c`.
  void Quad(Vec3 c, float size, const Color& col, BillboardShape shape, float glow);
  /// A strip from a to b, `width` across (at least a few millimetres per metre of distance, so
  /// that a thin rope stays visible far away); u runs from u0 at a to u1 at b.
  void Ribbon(Vec3 a, Vec3 b, float width, const Color& col, BillboardShape shape, float glow, float u0 = 0,
              float u1 = 1);
};

/// The billboards of one playing effect at game time `now`.
void AddEffect(BillboardSink& sink, const ParticleSystem& effect, double now);

/// Where in its play an effect draws biggest (its "peak"), as a share of its duration.
float EffectPeak(const ParticleSystem& effect);

/// A burnt-out wreck's plume: where it rises from and what scatters its puffs.
struct WreckSmoke {
  Vec3 top;
  const void* seed = nullptr;
};

/// The plume rising from a wreck at game time `now`.
void AddWreckSmoke(BillboardSink& sink, const WreckSmoke& wreck, double now);
