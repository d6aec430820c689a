/*
 * Turns one playing effect, or a wreck's plume, into camera-facing triangles for a given moment.
 * AddEffect works out the seconds since the start and the share of the play gone by, then hands
 * what is needed to one function per style. Those functions compute each piece's place, size and
 * colour by formula, take their scatter from Hash and Spray, and write through the sink's Quad and
 * Ribbon into its vertex list. Bursts run on the time since their start, while puffs, smoke and
 * funnels run on game time itself.
 */
#include "runtime/render/EffectLooks.h"

#include <algorithm>
#include <cmath>

#include "platform/render/ParticleSystem.h"

namespace {

/// A stable per-object number for effects that scatter their pieces.
float Hash(const void* p, int i) {
  // The address only stands for the object and is not read through, so null works too. Its low
  // bits are dropped because alignment tends to make them alike. The mixing spreads neighbouring
  // indices apart, and the low 16 bits become a number from 0 to 1, both ends included.
  auto v = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p) >> 4) * 2654435761u + static_cast<uint32_t>(i) * 40503u;
  v ^= v >> 13;
  v *= 0x5bd1e995u;
  v ^= v >> 15;
  return static_cast<float>(v & 0xffffu) / 65535.0f;
}

/// A direction on the upper half of the sphere (more up than sideways with `lift` > 0).
Vec3 Spray(const void* p, int i, float lift) {
  // The height lies between `lift` and 1, so a lift of 0.2 gives 0.2 to 1. The offset 7919 keeps
  // the height's draw apart from the angle's.
  const float a = Hash(p, i) * 2 * Mathf::Pi, up = lift + (1 - lift) * Hash(p, i + 7919);
  // The sideways part completes a unit vector; the floor at 0 keeps rounding from putting a
  // negative number under the root.
  const float side = std::sqrt(std::max(0.0f, 1 - up * up));
  return {std::cos(a) * side, up, std::sin(a) * side};
}

// Scales the colour's own alpha. The factor is clamped, so callers pass values above 1 to hold
// full strength for a while before a fade sets in.
Color Faded(Color c, float alpha) {
  c.a *= std::clamp(alpha, 0.0f, 1.0f);
  return c;
}

Color Mix(const Color& a, const Color& b, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

constexpr float kGravity = 9.81f;

/// The old soft puffs: each rises and grows over a cycle of its own length.
void Puffs(BillboardSink& s, const ParticleSystem& e, Vec3 p, float t) {
  const int puffs = e.loop ? 24 : 12;
  for (int i = 0; i < puffs; ++i) {
    const float period = 0.6f + Hash(&e, i) * 1.2f;
    // The random offset keeps puffs out of step with one another. Adding 100, 200 or 300 to the
    // index gives each property its own draw, clear of the puff indices themselves.
    const float phase = std::fmod(t / period + Hash(&e, i + 100), 1.0f);
    const float angle = Hash(&e, i + 200) * 2 * Mathf::Pi + (e.loop ? t * 3.0f : 0.0f);
    const float spread = (e.loop ? 1.5f + 2.5f * phase : 0.3f + 2.0f * phase) * (0.5f + Hash(&e, i + 300));
    const Vec3 at = p + Vec3{std::cos(angle) * spread, (e.loop ? 8.0f : 2.5f) * phase, std::sin(angle) * spread};
    s.Quad(at, (e.loop ? 1.5f : 0.8f) + 2.0f * phase, Faded(e.color, (1 - phase) * 0.85f), BillboardShape::SoftDisc, 0);
  }
}

/// A star of light at the muzzle and a tracer running out to where the shot went.
void MuzzleFlash(BillboardSink& s, const ParticleSystem& e, Vec3 p, float phase) {
  const float fade = 1 - phase;
  s.Quad(p, 0.9f * (0.6f + 0.4f * fade), Faded(e.color, fade), BillboardShape::Flash, 1);
  s.Quad(p, 1.6f, Faded(Color{1, 0.75f, 0.35f, 1}, 0.35f * fade), BillboardShape::SoftDisc, 1);
  if (!e.Aimed()) return;
  const Vec3 end = e.AimedAt();
  const Vec3 dir = (end - p).Normalized();
  const float length = Vec3::Distance(p, end);
  // The head starts 35% of the way out and arrives at phase 0.65; the tail trails it by 7 m, or by
  // 60% of a short path. For a 20 m shot the streak spans 0 to 7 m at first and 13 to 20 m at the
  // end.
  const float head = std::min(length, length * (0.35f + phase));
  const float tail = std::max(0.0f, head - std::min(7.0f, length * 0.6f));
  s.Ribbon(p + dir * tail, p + dir * head, 0.14f, Color{1, 0.95f, 0.7f, 0.6f + 0.4f * fade}, BillboardShape::Streak, 1);
}

/// Sparks flying from a hit with a puff of dust.
void Sparks(BillboardSink& s, const ParticleSystem& e, Vec3 p, float phase, float t) {
  for (int i = 0; i < 14; ++i) {
    const Vec3 v = Spray(&e, i, 0.2f) * (4 + 5 * Hash(&e, i + 50));
    // The place follows from the launch velocity and the elapsed seconds in closed form, so no
    // step depends on the frame before.
    const Vec3 at = p + v * t + Vec3{0, -0.5f * kGravity * t * t, 0};
    // The streak covers the last 0.035 s of travel at the present velocity, gravity included, so
    // it points along the flight and lengthens with speed: about 0.3 m at 9 m/s.
    const Vec3 back = at - (v + Vec3{0, -kGravity * t, 0}) * 0.035f;
    s.Ribbon(back, at, 0.06f, Faded(Mix(Color{1, 0.88f, 0.45f, 1}, e.color, 1.5f * phase), 1 - phase), BillboardShape::Streak, 1);
  }
  for (int i = 0; i < 5; ++i) {
    const Vec3 at = p + Spray(&e, i + 100, 0.4f) * (0.3f + 0.8f * phase);
    s.Quad(at, 0.5f + 1.2f * phase, Faded(Color{0.55f, 0.52f, 0.48f, 0.7f}, 1 - phase), BillboardShape::SoftDisc, 0);
  }
}

/// A fireball that swells and darkens, debris thrown out and falling, smoke rising after.
void Explosion(BillboardSink& s, const ParticleSystem& e, Vec3 p, float phase, float t) {
  const Color white{1, 0.96f, 0.8f, 1}, dark{0.35f, 0.08f, 0.02f, 1};
  // The fire takes the first 60% of the play and has faded to nothing when `fire` reaches 1, so
  // its loop is skipped from then on.
  const float fire = std::clamp(phase / 0.6f, 0.0f, 1.0f);
  if (fire < 1)
    for (int i = 0; i < 16; ++i) {
      // The square root makes the ball swell fast and then slow down: at a quarter of the fire's
      // time it already has half its final spread.
      const Vec3 at = p + Vec3{0, 1.5f, 0} + Spray(&e, i, 0.1f) * (4.8f * std::sqrt(fire) * (0.5f + 0.5f * Hash(&e, i + 20)));
      // Near white turns to the effect's colour by 0.4, then darkens. At phase 0.3 `fire` is 0.5,
      // which is one sixth of the way to dark, with an alpha factor of 0.8.
      const Color c = fire < 0.4f ? Mix(white, e.color, fire / 0.4f) : Mix(e.color, dark, (fire - 0.4f) / 0.6f);
      s.Quad(at, 3.2f + 4.0f * fire, Faded(c, 1.6f * (1 - fire)), BillboardShape::Flame, 1 - 0.5f * fire);
    }
  for (int i = 0; i < 18; ++i) {
    const Vec3 v = Spray(&e, i + 40, 0.35f) * (7 + 7 * Hash(&e, i + 60));
    Vec3 at = p + v * t + Vec3{0, 0.5f - 0.5f * kGravity * t * t, 0};
    // Falling chunks stop just above the effect's own height, which stands in for the ground; they
    // go on sliding outwards.
    at.y = std::max(at.y, p.y + 0.1f);
    s.Quad(at, 0.25f + 0.25f * Hash(&e, i + 80), Faded(Color{0.12f, 0.1f, 0.09f, 1}, 1.5f * (1 - phase)),
           BillboardShape::Chunk, 0);
  }
  // Smoke starts at phase 0.1, while the fire still burns. It fades in over its first quarter, so
  // it is thickest near phase 0.325, and thins to nothing at the end.
  const float smoke = std::clamp((phase - 0.1f) / 0.9f, 0.0f, 1.0f);
  if (smoke > 0)
    for (int i = 0; i < 14; ++i) {
      const Vec3 at = p + Vec3{0, 1.5f + 6 * smoke * (0.6f + 0.4f * Hash(&e, i + 120)), 0} +
                      Spray(&e, i + 140, 0) * (1.5f + 2.5f * smoke);
      s.Quad(at, 2.5f + 4 * smoke, Faded(Color{0.22f, 0.21f, 0.2f, 0.75f}, std::min(1.0f, 4 * smoke) * (1 - smoke)),
             BillboardShape::SoftDisc, 0);
    }
}

/// A column of smoke: puffs rise, grow and thin out, each on its own cycle.
void Smoke(BillboardSink& s, const ParticleSystem& e, Vec3 p, float t) {
  for (int i = 0; i < 16; ++i) {
    const float period = 1.6f + Hash(&e, i) * 1.4f;
    const float phase = std::fmod(t / period + Hash(&e, i + 100), 1.0f);
    const Vec3 drift = Spray(&e, i + 200, 0) * (0.3f + 1.6f * phase);
    // The alpha is zero at both ends of the cycle, so a puff jumping from the top back to the
    // bottom is not seen. It peaks at phase 0.2.
    s.Quad(p + drift + Vec3{0, 0.8f + 8 * phase, 0}, 1.2f + 3.6f * phase, Faded(e.color, (1 - phase) * std::min(1.0f, 5 * phase)),
           BillboardShape::SoftDisc, 0);
  }
}

/// A funnel of dust turning about its axis, wider at the top, with debris whirled round it.
void Funnel(BillboardSink& s, const ParticleSystem& e, Vec3 p, float t) {
  constexpr int kRings = 12, kPerRing = 7;
  for (int k = 0; k < kRings; ++k) {
    const float h = 1.3f * static_cast<float>(k);
    const float radius = 0.7f + 0.32f * h;
    for (int m = 0; m < kPerRing; ++m) {
      // Higher rings turn more slowly, from 5 rad/s at the foot to about 2.9 at the top, and each
      // ring starts 0.45 rad further round, which twists the funnel.
      const float a = t * (5.0f - 0.15f * h) + 0.45f * static_cast<float>(k) + 2 * Mathf::Pi * static_cast<float>(m) / kPerRing;
      const Vec3 at = p + Vec3{std::cos(a) * radius, h, std::sin(a) * radius};
      const float shade = 0.8f + 0.35f * Hash(&e, k * kPerRing + m);
      Color c{e.color.r * shade, e.color.g * shade, e.color.b * shade, 0.55f * e.color.a};
      s.Quad(at, 1.1f + 0.3f * h, c, BillboardShape::SoftDisc, 0);
    }
  }
  for (int i = 0; i < 10; ++i) {
    const float h = 1 + 12 * Hash(&e, i + 300);
    const float a = t * 6 + 2 * Mathf::Pi * Hash(&e, i + 310);
    const float radius = 1.5f + 0.4f * h;
    s.Quad(p + Vec3{std::cos(a) * radius, h, std::sin(a) * radius}, 0.3f, Color{0.2f, 0.17f, 0.14f, 1}, BillboardShape::Chunk, 0);
  }
}

}  // namespace

// Appends six vertices, two triangles sharing the diagonal from corner 0 to corner 2, so the list
// draws without indices. Shape and glow are repeated on each vertex.
void BillboardSink::Quad(Vec3 c, float size, const Color& col, BillboardShape shape, float glow) {
  const Vec3 r = right * (0.5f * size), u = up * (0.5f * size);
  const Vec3 corners[4] = {c - r - u, c + r - u, c + r + u, c - r + u};
  const float uvs[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  const float kind = static_cast<float>(shape);
  for (int i : {0, 1, 2, 0, 2, 3})
    out.push_back({{corners[i].x, corners[i].y, corners[i].z}, {uvs[i][0], uvs[i][1]}, {col.r, col.g, col.b, col.a}, {kind, glow}});
}

void BillboardSink::Ribbon(Vec3 a, Vec3 b, float width, const Color& col, BillboardShape shape, float glow, float u0,
                           float u1) {
  // The cross product is at right angles to both the strip and the line of sight, which turns the
  // strip's flat side to the eye. It vanishes when a and b coincide or the strip points straight
  // at the eye; nothing is drawn then, and the division below stays sound.
  Vec3 side = Vec3::Cross(b - a, a - eye);
  const float len = side.Magnitude();
  if (len < 1e-6f) return;
  // The distance is taken at `a` alone, so the strip keeps one width along its length. A 0.06 m
  // spark starts to widen beyond 20 m.
  const float w = std::max(width, 0.003f * (a - eye).Magnitude());
  side = side * (0.5f * w / len);
  const Vec3 q[4] = {a - side, a + side, b + side, b - side};
  const float uv[4][2] = {{u0, 0}, {u0, 1}, {u1, 1}, {u1, 0}};
  const float kind = static_cast<float>(shape);
  for (int k : {0, 1, 2, 0, 2, 3})
    out.push_back({{q[k].x, q[k].y, q[k].z}, {uv[k][0], uv[k][1]}, {col.r, col.g, col.b, col.a}, {kind, glow}});
}

void AddEffect(BillboardSink& sink, const ParticleSystem& e, double now) {
  const Vec3 p = e.transform().GetPosition();
  const auto t = static_cast<float>(std::max(0.0, now - e.StartedAt()));
  // A looping effect has no end to measure against and stays at phase 0. The floor on the duration
  // prevents a division by zero, and a finished burst holds at 1.
  const float phase = e.loop ? 0 : std::clamp(t / std::max(e.duration, 1e-3f), 0.0f, 1.0f);
  switch (e.style) {
    case ParticleStyle::Puff:
      Puffs(sink, e, p, static_cast<float>(now));
      break;
    case ParticleStyle::MuzzleFlash:
      MuzzleFlash(sink, e, p, phase);
      break;
    case ParticleStyle::Sparks:
      Sparks(sink, e, p, phase, t);
      break;
    case ParticleStyle::Explosion:
      Explosion(sink, e, p, phase, t);
      break;
    case ParticleStyle::Smoke:
      Smoke(sink, e, p, static_cast<float>(now));
      break;
    case ParticleStyle::Funnel:
      Funnel(sink, e, p, static_cast<float>(now));
      break;
  }
}

float EffectPeak(const ParticleSystem& effect) {
  switch (effect.style) {
    case ParticleStyle::MuzzleFlash:
      return 0.3f;
    case ParticleStyle::Sparks:
      return 0.2f;
    case ParticleStyle::Explosion:
      return 0.3f;
    default:
      return 0.5f;
  }
}

void AddWreckSmoke(BillboardSink& sink, const WreckSmoke& wreck, double now) {
  // Darker and closer to the body than a burning car's column: what is left smoulders, and a
  // steady breeze leans the plume as it rises.
  const Color soot{0.16f, 0.15f, 0.14f, 0.9f};
  // Time is folded into one hour before it becomes a float, which keeps its steps fine enough for
  // smooth motion in a long game.
  const float t = static_cast<float>(std::fmod(now, 3600.0));
  const Vec3 breeze{0.8f, 0, 0.4f};
  for (int i = 0; i < 20; ++i) {
    const float period = 2.2f + Hash(wreck.seed, i) * 1.2f;
    const float phase = std::fmod(t / period + Hash(wreck.seed, i + 100), 1.0f);
    // The breeze grows with the square of the phase, so the plume leaves the wreck upright and
    // bends over higher up: 0.6 m along x at half the cycle, 2.4 m at the end.
    const Vec3 drift = Spray(wreck.seed, i + 200, 0) * (0.2f + 1.2f * phase) + breeze * (3 * phase * phase);
    sink.Quad(wreck.top + drift + Vec3{0, 0.2f + 6.5f * phase, 0}, 0.9f + 3.0f * phase,
              Faded(soot, (1 - phase) * std::min(1.0f, 8 * phase)), BillboardShape::SoftDisc, 0);
  }
}
