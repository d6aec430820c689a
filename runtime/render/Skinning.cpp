/*
 * Turns a model's playing clips into joint matrices for skinning. PosePlayer keeps per-layer phase
 * and fade between calls and writes an ordered list of clip samples. EvaluatePose lays such a list
 * over the rest pose, one sample after another, then walks the joint hierarchy to get joint and
 * palette matrices. SharedPoses keeps evaluated poses in model space until Clear, so requests that
 * round to the same samples can share one result.
 */
#include "runtime/render/Skinning.h"

#include <algorithm>
#include <cmath>

// Scales first, then rotates, then translates: each column of the rotation is multiplied by its
// own axis's scale. Expects a unit quaternion, since nothing here normalises it.
Affine Affine::Trs(Vec3 t, Quat q, Vec3 s) {
  const float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z, xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z, wx = q.w * q.x,
              wy = q.w * q.y, wz = q.w * q.z;
  Affine a;
  a.m[0] = (1 - 2 * (yy + zz)) * s.x;
  a.m[1] = 2 * (xy - wz) * s.y;
  a.m[2] = 2 * (xz + wy) * s.z;
  a.m[3] = t.x;
  a.m[4] = 2 * (xy + wz) * s.x;
  a.m[5] = (1 - 2 * (xx + zz)) * s.y;
  a.m[6] = 2 * (yz - wx) * s.z;
  a.m[7] = t.y;
  a.m[8] = 2 * (xz - wy) * s.x;
  a.m[9] = 2 * (yz + wx) * s.y;
  a.m[10] = (1 - 2 * (xx + yy)) * s.z;
  a.m[11] = t.z;
  return a;
}

// Transposes into three rows of four and drops the source's bottom row, which is taken to be 0 0 0
// 1.
Affine Affine::FromColumnMajor(const float* c) {
  Affine a;
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 4; ++col) a.m[row * 4 + col] = c[col * 4 + row];
  return a;
}

// The product applies b first, then a. The implied bottom row 0 0 0 1 of b is why x[3] is added
// only to the translation column.
Affine operator*(const Affine& a, const Affine& b) {
  Affine r;
  for (int row = 0; row < 3; ++row) {
    const float* x = a.m + row * 4;
    for (int col = 0; col < 3; ++col) r.m[row * 4 + col] = x[0] * b.m[col] + x[1] * b.m[4 + col] + x[2] * b.m[8 + col];
    r.m[row * 4 + 3] = x[0] * b.m[3] + x[1] * b.m[7] + x[2] * b.m[11] + x[3];
  }
  return r;
}

namespace {

Quat Nlerp(Quat a, Quat b, float t) {
  // q and -q are the same rotation, so a negative dot product flips b's sign to blend along the
  // shorter arc.
  const float s = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w < 0 ? -t : t;
  const float u = 1 - t;
  Quat q{a.x * u + b.x * s, a.y * u + b.y * s, a.z * u + b.z * s, a.w * u + b.w * s};
  const float n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
  // Nearly opposite inputs can cancel out; returning a avoids dividing by almost zero.
  if (n < 1e-8f) return a;
  const float k = 1 / n;
  return Quat{q.x * k, q.y * k, q.z * k, q.w * k};
}

Vec3 Mix(Vec3 a, Vec3 b, float t) { return Vec3{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t}; }

}  // namespace

// Blends one sample into the pose already in the arrays, so later samples cover earlier ones by
// their weight. Joints and channels the clip has no track for keep what they had.
void ApplyClip(const ModelData& model, const ClipSample& s, Vec3* translation, Quat* rotation, Vec3* scale) {
  if (s.clip < 0 || static_cast<size_t>(s.clip) >= model.clips.size() || s.weight <= 0) return;
  const ModelClip& clip = model.clips[static_cast<size_t>(s.clip)];
  if (clip.samples <= 0) return;
  const int last = clip.samples - 1;
  // Phase 0 to 1 spans the first to the last sample: with 31 samples, phase 0.25 gives 7.5,
  // halfway between samples 7 and 8. At phase 1 both indices are the last sample.
  const float at = std::clamp(s.phase, 0.0f, 1.0f) * static_cast<float>(last);
  const int i0 = std::min(static_cast<int>(at), last);
  const int i1 = std::min(i0 + 1, last);
  const float f = std::clamp(at - static_cast<float>(i0), 0.0f, 1.0f);
  const float w = std::min(s.weight, 1.0f);
  const auto a = static_cast<size_t>(i0), b = static_cast<size_t>(i1);
  for (const ModelClip::Track& t : clip.tracks) {
    const auto j = static_cast<size_t>(t.joint);
    if (t.hasTranslation) translation[j] = Mix(translation[j], Mix(t.translation[a], t.translation[b], f), w);
    if (t.hasRotation) rotation[j] = Nlerp(rotation[j], Nlerp(t.rotation[a], t.rotation[b], f), w);
    if (t.hasScale) scale[j] = Mix(scale[j], Mix(t.scale[a], t.scale[b], f), w);
  }
}

void EvaluatePose(const ModelData& model, const Affine* inverseBind, const ClipSample* samples, int count, const Affine& object,
                  Affine* joints, Affine* palette) {
  constexpr size_t kMax = GltfLimits::kMaxJoints;
  Vec3 t[kMax], s[kMax];
  Quat r[kMax];
  const size_t n = std::min(model.joints.size(), kMax);
  for (size_t j = 0; j < n; ++j) {
    t[j] = model.joints[j].translation;
    r[j] = model.joints[j].rotation;
    s[j] = model.joints[j].scale;
  }
  for (int i = 0; i < count; ++i) ApplyClip(model, samples[i], t, r, s);
  for (size_t j = 0; j < n; ++j) {
    const int p = model.joints[j].parent;
    const Affine local = Affine::Trs(t[j], r[j], s[j]);
    // Reads the parent's finished matrix, so parents must come before their children in the joint
    // list.
    joints[j] = (p < 0 ? object : joints[static_cast<size_t>(p)]) * local;
    palette[j] = joints[j] * inverseBind[j];
  }
}

// Reserved up front because Get hands out pointers into the store: growing past this capacity
// would move the poses and leave those pointers dangling.
SharedPoses::SharedPoses() { store_.reserve(kStore); }

// Ends the life of the pointers Get returned, as their storage is reused.
void SharedPoses::Clear() {
  // A new stamp empties every slot at once.
  if (++stamp_ == 0) {
    // When the counter wraps to 0, slots with old stamps could look current again, so they are all
    // reset and counting restarts at 1.
    for (Slot& s : slots_) s.stamp = 0;
    stamp_ = 1;
  }
  store_.clear();
  evaluated_ = used_ = 0;
}

// Returns n joint matrices followed by n palette matrices, without the object's transform. A
// result from the scratch buffer lasts only until the next call that falls back to it.
const Affine* SharedPoses::Get(const ModelData& model, const Affine* inverseBind, const ClipSample* samples, int count) {
  const size_t n = std::min(model.joints.size(), GltfLimits::kMaxJoints);
  ClipSample key[kMaxSamplesShared];
  count = std::clamp(count, 0, kMaxSamplesShared);
  uint64_t h = reinterpret_cast<uintptr_t>(&model) * 0x9e3779b97f4a7c15ull;
  for (int i = 0; i < count; ++i) {
    ClipSample k = samples[i];
    const int frames = k.clip >= 0 && static_cast<size_t>(k.clip) < model.clips.size()
                           ? model.clips[static_cast<size_t>(k.clip)].samples - 1 : 0;
    // Rounds phase to half a sample step and weight to 1/32 so near-equal poses match. With 31
    // samples there are 60 steps: phase 0.26 becomes 16/60, and weight 0.7 becomes 22/32.
    const float steps = static_cast<float>(std::max(frames, 0) * 2);
    const float phase = std::round(std::clamp(k.phase, 0.0f, 1.0f) * steps);
    const float weight = std::round(std::clamp(k.weight, 0.0f, 1.0f) * 32);
    k.phase = steps > 0 ? phase / steps : 0;
    k.weight = weight / 32;
    key[i] = k;
    h = (h ^ (static_cast<uint64_t>(static_cast<uint32_t>(k.clip)) << 40 ^ static_cast<uint64_t>(phase) << 8 ^
              static_cast<uint64_t>(weight))) * 0xff51afd7ed558ccdull;
    h ^= h >> 29;
  }
  const size_t entries = 2 * n;
  // Filling at most half the slots keeps probe runs short.
  const bool roomInStore = store_.size() + entries <= store_.capacity() && used_ < static_cast<int>(kSlots / 2);
  for (size_t probe = 0, i = h % kSlots; probe < kSlots; ++probe, i = (i + 1) % kSlots) {
    Slot& s = slots_[i];
    // Slots are not freed between Clears, so reaching an unused one proves the pose is not stored
    // yet.
    if (s.stamp != stamp_) {
      if (!roomInStore) break;
      // First of its kind this frame: evaluated once, in model space.
      s.stamp = stamp_;
      s.hash = h;
      s.model = &model;
      s.count = count;
      std::copy(key, key + count, s.samples);
      s.at = static_cast<uint32_t>(store_.size());
      store_.resize(store_.size() + entries);
      EvaluatePose(model, inverseBind, key, count, Affine{}, store_.data() + s.at, store_.data() + s.at + n);
      ++evaluated_;
      ++used_;
      return store_.data() + s.at;
    }
    // Equal hashes may still belong to different poses, so the whole key is compared before
    // sharing.
    if (s.hash != h || s.model != &model || s.count != count) continue;
    bool same = true;
    for (int k = 0; k < count && same; ++k)
      same = s.samples[k].clip == key[k].clip && s.samples[k].phase == key[k].phase && s.samples[k].weight == key[k].weight;
    if (same) return store_.data() + s.at;
  }
  // No room left this frame: evaluated on its own.
  EvaluatePose(model, inverseBind, key, count, Affine{}, scratch_.data(), scratch_.data() + n);
  ++evaluated_;
  return scratch_.data();
}

// Writes up to two samples per layer, so out needs room for twice kLayers. Within a layer the
// outgoing clip precedes the current one, which ApplyClip then blends over it.
int PosePlayer::Advance(const ModelData& model, const ModelPose& pose, float dt, float moved, float blendSeconds, ClipSample* out) {
  int n = 0;
  const float fadeStep = blendSeconds > 0 ? dt / blendSeconds : 1.0f;
  for (int i = 0; i < ModelPose::kLayers; ++i) {
    const ClipPlay& want = pose.layers[i];
    Layer& l = layers_[static_cast<size_t>(i)];
    // Compares the name's address and length, not its characters, to avoid a lookup each frame;
    // the text at that address must therefore stay unchanged.
    if (want.clip.data() != l.asked || want.clip.size() != l.askedSize || &model != l.askedIn) {
      l.asked = want.clip.data();
      l.askedSize = want.clip.size();
      l.askedIn = &model;
      l.found = want.clip.empty() ? -1 : model.Clip(want.clip);
    }
    const int clip = l.found;
    // A changed serial restarts even the same clip from phase 0.
    if (clip != l.clip || want.serial != l.serial) {
      // The old clip fades out from where it was; a new one-shot starts from the top, a new
      // cycle keeps the step it was at (so the feet do not jump from walk to run).
      const bool sameCycle = clip >= 0 && l.clip >= 0 && want.byDistance && want.serial == l.serial;
      if (l.clip >= 0 && l.weight > 0 && !l.done) {
        l.fromClip = l.clip;
        l.fromPhase = l.phase;
        l.fromWeight = l.weight * l.fade;
      }
      // The first call starts at full fade, so a new model does not blend in from its rest pose.
      l.fade = started_ ? 0.0f : 1.0f;
      if (!sameCycle) l.phase = 0;
      l.clip = clip;
      l.serial = want.serial;
      // A one-shot already counted when the model is first drawn has happened before: not replayed.
      l.done = want.once && !started_;
    }
    l.weight = std::clamp(want.weight, 0.0f, 1.0f);
    if (l.clip >= 0) {
      const ModelClip& c = model.clips[static_cast<size_t>(l.clip)];
      // A phase of 0 or more is set directly by the caller; a negative one lets distance or time
      // advance it.
      if (want.phase >= 0) {
        l.phase = std::min(want.phase, 1.0f);
      } else {
        float step = 0;
        if (want.byDistance && c.stride > 0)
          step = moved / c.stride;
        else if (c.duration > 0)
          step = dt * want.speed / c.duration;
        l.phase += step;
        // Loops wrap, 0.95 plus 0.1 giving 0.05, while others stop at 1, which is how the end of a
        // one-shot is detected below.
        l.phase = want.loop && !want.once ? l.phase - std::floor(l.phase) : std::min(l.phase, 1.0f);
      }
      if (want.once && !l.done && l.phase >= 1) {
        // Played out: fades away from its last frame.
        l.done = true;
        l.fromClip = l.clip;
        l.fromPhase = 1;
        l.fromWeight = l.weight * l.fade;
        l.fade = 0;
      }
    }
    l.fade = std::min(1.0f, l.fade + fadeStep);
    // Under a new clip the old one keeps its full weight: at fade 0.25 the new clip covers a
    // quarter of it. With nothing replacing it, it fades out itself, to 0.75 of its weight.
    if (l.fromClip >= 0 && l.fade < 1)
      out[n++] = {l.fromClip, l.fromPhase, l.clip >= 0 && !l.done ? l.fromWeight : l.fromWeight * (1 - l.fade)};
    else
      l.fromClip = -1;
    if (l.clip >= 0 && l.weight > 0 && !l.done) out[n++] = {l.clip, l.phase, l.weight * l.fade};
  }
  started_ = true;
  return n;
}
