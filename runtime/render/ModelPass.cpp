/*
 * Draws skinned models in two steps: a gather on the CPU once per frame, then shadow and lit
 * passes that both read its result. The gather walks the renderers, culls them, picks a detail
 * level and poses them, then appends joint matrices and slot colours to one float palette. For
 * each model it batches pairs of palette offsets, which the draw passes turn into one instanced
 * call per model. Init must succeed before anything is drawn, and vertex buffers and textures are
 * made when a model is first drawn. Per-renderer state lives in a pooled array found through a
 * hash index, and entries unseen for a while are recycled.
 */
#include "runtime/render/ModelPass.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <ctime>
#include <cmath>

#include "runtime/render/GlTexture.h"
#include "runtime/render/SceneLighting.h"

namespace {

// Used by both the lit and the depth program. The palette holds three texels per joint (the rows
// of a 3x4 matrix) and one per slot (colour, with emission in alpha). aInstance.x is the first
// joint texel of the instance and aInstance.y its first slot texel, so joint 5 of an instance
// based at 300 starts at texel 315. Because the rows are loaded as columns, the vector has to
// stand on the left of the product.
const char* kSkinVertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in uvec4 aJoints;
layout(location = 4) in vec4 aWeights;
layout(location = 5) in uint aSlot;
layout(location = 6) in uvec2 aInstance;
uniform samplerBuffer uPalette;
uniform mat4 uViewProjection;
uniform mat4 uLightViewProjection;
out vec3 vWorld;
out vec3 vNormal;
out vec2 vUv;
out vec4 vColor;
out vec4 vLight;
out float vEmission;
mat4 Joint(uint j) {
  int b = int(aInstance.x) + int(j) * 3;
  return mat4(texelFetch(uPalette, b), texelFetch(uPalette, b + 1), texelFetch(uPalette, b + 2), vec4(0, 0, 0, 1));
}
void main() {
  // Rows of each joint's matrix sit in the palette; as columns they form its transpose.
  mat4 skin = Joint(aJoints.x) * aWeights.x;
  if (aWeights.y > 0.0) skin += Joint(aJoints.y) * aWeights.y;
  if (aWeights.z > 0.0) skin += Joint(aJoints.z) * aWeights.z;
  if (aWeights.w > 0.0) skin += Joint(aJoints.w) * aWeights.w;
  vec4 world = vec4(aPosition, 1.0) * skin;
  world.w = 1.0;
  vNormal = (vec4(aNormal, 0.0) * skin).xyz;
  vWorld = world.xyz;
  vUv = aUv;
  vec4 slot = texelFetch(uPalette, int(aInstance.y) + int(aSlot));
  vColor = vec4(slot.rgb, 1.0);
  vEmission = slot.a;
  vLight = uLightViewProjection * world;
  gl_Position = uViewProjection * world;
}
)";

// After the shared lighting (SceneLighting.h).
const char* kSkinFragment = R"(
in vec3 vWorld;
in vec3 vNormal;
in vec2 vUv;
in vec4 vColor;
in vec4 vLight;
in float vEmission;
uniform sampler2D uDetail;
out vec4 fragColor;
void main() {
  vec3 n = normalize(vNormal);
  vec3 toEye = uEye - vWorld;
  if (dot(n, toEye) < 0.0) n = -n;
  vec3 albedo = vColor.rgb * texture(uDetail, vUv).rgb;
  float sun = max(dot(n, -uSunDirection), 0.0) * SunShadow(vLight);
  fragColor = vec4(Haze(SkyAndSun(albedo, n, sun, vEmission), toEye, vEmission), 1.0);
}
)";

const char* kSkinDepthFragment = R"(#version 330 core
void main() {}
)";

/// The world position, rotation and (lossy) scale in one walk up the parents.
void WorldPose(const Transform& t, Vec3& position, Quat& rotation, Vec3& scale) {
  // Each parent applies its scale, then its rotation, then its position, so the order in the loop
  // matters: a child at (1, 0, 0) under an unrotated parent with scale 2 at (0, 0, 5) ends at (2,
  // 0, 5). Scales are multiplied axis by axis, which drops the shear a rotated child of an
  // unevenly scaled parent would have.
  position = t.GetLocalPosition();
  rotation = t.GetLocalRotation();
  scale = t.GetLocalScale();
  for (const Transform* p = t.Parent(); p != nullptr; p = p->Parent()) {
    position = p->GetLocalRotation() * Vec3::Scale(p->GetLocalScale(), position) + p->GetLocalPosition();
    rotation = p->GetLocalRotation() * rotation;
    scale = Vec3::Scale(p->GetLocalScale(), scale);
  }
}

// Every step can be undone (shifted xors and odd multipliers), so different inputs give different
// results; 0 stays 0.
uint32_t Mix(uint32_t v) {
  v ^= v >> 16;
  v *= 0x7feb352du;
  v ^= v >> 15;
  v *= 0x846ca68bu;
  v ^= v >> 16;
  return v;
}


/// CPU time of the calling thread: what the pass itself costs, whatever else the machine runs.
double ThreadMicros() {
  // Time spent blocked is not counted, and only the difference of two readings on the same thread
  // has a meaning.
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

/// A plume is tall: a wreck just out of view still smokes into it.
constexpr float kSmokeDistance = 40;

constexpr uint32_t kInstancesUpFront = 1536;
/// Far models re-pose on one frame in this many.
constexpr long long kFarPoseEvery = 3;

// Counted in texels of four floats, hence the factor 4 where floats are reserved and 16 where
// bytes are.
constexpr size_t kPaletteReserve = 1u << 18;  // texels (4 MB): 450 people and cars with room to spare

}  // namespace

ModelPass::ModelPass() {
  // Room for the crowd up front: instances for new renderers come from the free list.
  instances_.resize(kInstancesUpFront);
  freeInstances_.reserve(2 * kInstancesUpFront);
  // Counts down so that the entry taken first from the back of the list is 0.
  for (uint32_t i = kInstancesUpFront; i-- > 0;) {
    instances_[i].slots.reserve(GltfLimits::kMaxSlots * 4);
    instances_[i].heldFile.reserve(64);
    freeInstances_.push_back(i);
  }
  // The size must be a power of two, since IndexSlot masks with size - 1; growth doubles it and so
  // keeps this true.
  index_.resize(4096);
  batches_.reserve(64);
  palette_.reserve(kPaletteReserve * 4);
  joints_.reserve(kPaletteReserve / 3);
  staging_.reserve(16384);
  drawn_.reserve(4096);
  smokes_.reserve(256);
}

// Needs the GL context still current. The placeholder is released apart because the cache does not
// list it among its models.
ModelPass::~ModelPass() {
  if (!gl_) return;
  for (const auto& m : cache_.Models()) {
    if (m->vao) glDeleteVertexArrays(1, &m->vao);
    if (m->vbo) glDeleteBuffers(1, &m->vbo);
    if (m->ibo) glDeleteBuffers(1, &m->ibo);
    if (m->texture) glDeleteTextures(1, &m->texture);
  }
  CachedModel& p = cache_.Placeholder();
  if (p.vao) glDeleteVertexArrays(1, &p.vao);
  if (p.vbo) glDeleteBuffers(1, &p.vbo);
  if (p.ibo) glDeleteBuffers(1, &p.ibo);
  if (p.texture) glDeleteTextures(1, &p.texture);
  glDeleteTextures(1, &paletteTexture_);
  glDeleteBuffers(1, &paletteBuffer_);
  glDeleteBuffers(1, &instanceBuffer_);
}

bool ModelPass::Init(std::string& error) {
  if (!lit_.Build("skinned model", kSkinVertex, LitFragmentSource("", kSkinFragment).c_str(), error)) return false;
  if (!depth_.Build("skinned model depth", kSkinVertex, kSkinDepthFragment, error)) return false;
  glGenBuffers(1, &paletteBuffer_);
  glBindBuffer(GL_TEXTURE_BUFFER, paletteBuffer_);
  glBufferData(GL_TEXTURE_BUFFER, static_cast<GLsizeiptr>(kPaletteReserve * 16), nullptr, GL_STREAM_DRAW);
  glGenTextures(1, &paletteTexture_);
  glBindTexture(GL_TEXTURE_BUFFER, paletteTexture_);
  // The texture refers to the buffer object, not to one allocation, so DrawBatches can give the
  // buffer new storage without attaching it again.
  glTexBuffer(GL_TEXTURE_BUFFER, GL_RGBA32F, paletteBuffer_);
  glBindTexture(GL_TEXTURE_BUFFER, 0);
  glBindBuffer(GL_TEXTURE_BUFFER, 0);
  glGenBuffers(1, &instanceBuffer_);
  // Set last, so after a failed Init the draw calls and the destructor leave GL alone.
  gl_ = true;
  return true;
}

// Gives the entry holding the key, or the empty one where it belongs, stepping forward from the
// hashed position and wrapping at the end. Key 0 marks an empty entry, so a real key must not be
// 0. The search ends because InstanceFor never lets the table fill up.
size_t ModelPass::IndexSlot(uint64_t key) const {
  const size_t mask = index_.size() - 1;
  size_t i = static_cast<size_t>(Mix(static_cast<uint32_t>(key) ^ static_cast<uint32_t>(key >> 32) * 0x9e3779b9u)) & mask;
  while (index_[i].key != 0 && index_[i].key != key) i = (i + 1) & mask;
  return i;
}

// Finds the state kept for a renderer or sets it up on first sight. Model, variant and shape are
// chosen only at that point and hold until the entry is recycled. The reference is good until the
// next call, which may grow the array and move its entries.
ModelPass::Instance& ModelPass::InstanceFor(const ModelRenderer& r) {
  const uint64_t key = (static_cast<uint64_t>(r.HandleIndex()) << 32) | r.HandleGeneration();
  size_t slot = IndexSlot(key);
  if (index_[slot].key == key) return instances_[index_[slot].at];
  if ((indexed_ + 1) * 4 > index_.size() * 3) {
    // Three quarters full: twice the size, every key placed again.
    std::vector<IndexEntry> old(index_.size() * 2);
    // The larger empty table must be in place before the keys go back, because IndexSlot reads the
    // size and contents of index_. With 4096 entries this happens on the 3073rd key.
    old.swap(index_);
    for (const IndexEntry& e : old)
      if (e.key != 0) index_[IndexSlot(e.key)] = e;
    slot = IndexSlot(key);
  }
  uint32_t at = 0;
  if (!freeInstances_.empty()) {
    at = freeInstances_.back();
    freeInstances_.pop_back();
  } else {
    at = static_cast<uint32_t>(instances_.size());
    instances_.emplace_back();
    // Keeps room for every instance in the free list, so handing entries back in ForgetUnseen does
    // not allocate.
    if (freeInstances_.capacity() < instances_.capacity()) freeInstances_.reserve(instances_.capacity());
  }
  index_[slot] = {key, at};
  ++indexed_;
  Instance& inst = instances_[at];
  // A reused entry keeps its lists' storage.
  std::vector<float> slots = std::move(inst.slots);
  std::string held = std::move(inst.heldFile);
  inst = Instance{};
  slots.clear();
  held.clear();
  inst.slots = std::move(slots);
  inst.heldFile = std::move(held);
  inst.slots.reserve(GltfLimits::kMaxSlots * 4);  // a change of detail level refills it in place
  inst.heldFile.reserve(64);
  inst.key = key;
  // Taken from the object's handle and not from a random source, so the same handle index gives
  // the same choices.
  inst.hash = Mix(r.gameObject().HandleIndex() * 2654435761u);
  // With three variants there are four choices: 0 is the renderer's own model, 1 to 3 are
  // variants[0] to variants[2].
  const size_t choices = 1 + r.variants.size();
  const size_t pick = inst.hash % choices;
  inst.model = &cache_.Get(pick == 0 ? r.model : r.variants[pick - 1]);
  inst.lod = r.lodModel.empty() ? nullptr : &cache_.Get(r.lodModel);
  // Uses higher bits than the model choice, so a shape is not tied to a variant.
  if (!r.shapes.empty()) inst.shape = r.shapes[(inst.hash >> 8) % r.shapes.size()];
  return inst;
}

// Runs every 120 frames and drops entries last seen more than 120 frames ago, so one goes 121 to
// 240 frames after its last sighting. Seen at frame 100, it survives the sweep at 120 and goes at
// 240. Culled models count as seen.
void ModelPass::ForgetUnseen() {
  // The index is laid out again from the instances kept (simpler than deleting from the runs).
  std::fill(index_.begin(), index_.end(), IndexEntry{});
  indexed_ = 0;
  for (uint32_t at = 0; at < instances_.size(); ++at) {
    Instance& inst = instances_[at];
    // A null model marks an entry already on the free list; without this test it would be pushed
    // again and later handed to two renderers.
    if (inst.model == nullptr) continue;
    if (inst.seen + 120 < frame_) {
      inst.model = nullptr;
      freeInstances_.push_back(at);
      continue;
    }
    index_[IndexSlot(inst.key)] = {inst.key, at};
    ++indexed_;
  }
}

// Batches outlast the frame with their lists emptied, so their storage is reused. Adding one may
// move the others, so a reference must not be held across another call.
ModelPass::Batch& ModelPass::BatchFor(CachedModel& m) {
  for (Batch& b : batches_)
    if (b.model == &m) return b;
  Batch& b = batches_.emplace_back();
  b.model = &m;
  b.lit.reserve(2048);
  b.shadow.reserve(2048);
  return b;
}

// Appends one texel per slot in the model's own order, which is what the slot number in each
// vertex counts on, and returns the index of the first.
uint32_t ModelPass::AddSlots(const CachedModel& m, const ModelRenderer* r, Instance& inst) {
  const auto base = static_cast<uint32_t>(palette_.size() / 4);
  const Material* over = r != nullptr ? r->materialOverride : nullptr;
  if (r == nullptr) {
    // A held model keeps its own colours.
    for (const ModelSlotInfo& s : m.data.slots) palette_.insert(palette_.end(), {s.color.r, s.color.g, s.color.b, s.emission});
    return base;
  }
  // Moving between the full and simplified model changes m, so the slots are resolved again then.
  if (inst.slotsOf != &m || inst.slotsOverride != over) {
    // Resolved once per model and override: names are compared here, not every frame.
    inst.slots.clear();
    for (const ModelSlotInfo& s : m.data.slots) {
      Color c = s.color;
      float e = s.emission;
      if (over != nullptr) {
        c = over->color;
        e = over->emission;
      } else {
        uint32_t k = 0;
        for (const ModelSlot& o : r->slots) {
          // Counts entries that do not match too, so the colour pick depends on an entry's place
          // in the renderer's list. The search does not stop at a match: a later entry for the
          // same slot wins.
          ++k;
          if (o.slot != s.name) continue;
          // The material sets colour and emission; a colour list then replaces only the colour.
          if (o.material != nullptr) {
            c = o.material->color;
            e = o.material->emission;
          }
          // Each slot picks on its own, so shirts and skin tones do not come in fixed pairs.
          if (!o.colors.empty()) c = o.colors[Mix(inst.hash + k * 0x9e3779b9u) % o.colors.size()];
        }
      }
      inst.slots.insert(inst.slots.end(), {c.r, c.g, c.b, e});
    }
    inst.slotsOf = &m;
    inst.slotsOverride = over;
  }
  palette_.insert(palette_.end(), inst.slots.begin(), inst.slots.end());
  return base;
}

// Rebuilds everything the draw passes read, so it has to run before them each frame. The palette
// offsets it hands out hold until the next call clears the palette.
void ModelPass::Gather(World& world, const CameraView& view, const ModelGatherSettings& settings, const FrameGather* parked) {
  ++frame_;
  for (Batch& b : batches_) {
    b.lit.clear();
    b.shadow.clear();
  }
  palette_.clear();
  joints_.clear();
  drawn_.clear();
  smokes_.clear();
  stats_ = {};
  // Adds the elapsed time when the function's scope ends, so the sweep at the bottom is included.
  struct Timer {
    double from;
    double& into;
    ~Timer() { into += ThreadMicros() - from; }
  } timer{ThreadMicros(), stats_.gatherMicros};
  const double now = world.GameTime();
  // The first frame gives 0, a clock that runs backwards gives 0, and a long stall counts as a
  // quarter second at most.
  const float dt = lastTime_ < 0 ? 0.0f : static_cast<float>(std::clamp(now - lastTime_, 0.0, 0.25));
  lastTime_ = now;
  const Frustum frustum = Frustum::From(view.viewProjection);
  const float shadow2 = settings.shadowDistance * settings.shadowDistance;
  ClipSample samples[PosePlayer::kMaxSamples];
  poses_.Clear();
  previous_ = UINT32_MAX;
  world.ForEach<ModelRenderer>([&](ModelRenderer& r) {
    if (!r.IsActiveAndEnabled() && (parked == nullptr || !parked->OnParkedVehicle(r))) return;
    const GameObject& go = r.gameObject();
    if ((view.layerMask & (1u << static_cast<unsigned>(go.GetLayer()))) == 0) return;
    Instance& inst = InstanceFor(r);
    // Marked before culling, so a model out of view keeps its clip state and is not recycled.
    inst.seen = frame_;
    // A crowd's objects lie all over the heap: what the next model read last frame is fetched
    // now, so its misses overlap this one's work instead of following it.
    for (int i = 0; i < inst.aheadCount; ++i) __builtin_prefetch(inst.ahead[i]);
    // The list now fills with the reads of whichever model follows this frame. Its addresses may
    // be stale by the next frame, which is harmless since they are only prefetched, never read
    // through.
    inst.aheadCount = 0;
    // This one's own reads are noted in the one gathered before it.
    Instance* before = previous_ < instances_.size() ? &instances_[previous_] : nullptr;
    // Kept as an index because InstanceFor may move the array between two renderers. For the same
    // reason the pointer above is taken only after that call.
    previous_ = static_cast<uint32_t>(&inst - instances_.data());
    const auto ahead = [before](const void* address) {
      if (before != nullptr && before->aheadCount < Instance::kAhead) before->ahead[before->aheadCount++] = address;
    };
    for (size_t at = 0; at < sizeof(Instance); at += 64) ahead(reinterpret_cast<const char*>(&inst) + at);
    ahead(&go);
    ahead(&go.transform());
    for (const Transform* t = go.transform().Parent(); t != nullptr; t = t->Parent()) ahead(t);
    ahead(inst.slots.data());
    ahead(&index_[IndexSlot(inst.key)]);
    Vec3 p, lossy;
    Quat rot;
    WorldPose(go.transform(), p, rot, lossy);
    const Vec3 scale = Vec3::Scale(lossy, inst.shape);
    // The largest axis scales the radius, so the sphere still encloses an unevenly scaled model;
    // the absolute value covers mirrored ones.
    const float maxScale = std::max({std::abs(scale.x), std::abs(scale.y), std::abs(scale.z)});
    const Vec3 centre = p + rot * Vec3::Scale(inst.model->centre, scale);
    const float radius = inst.model->radius * maxScale;
    const Vec3 d = centre - view.eye;
    const float dist2 = Vec3::Dot(d, d);
    const bool inView = dist2 <= (view.farClip + radius) * (view.farClip + radius) && frustum.Intersects(centre, radius);
    // Does not depend on the view: a model behind the camera can still throw a shadow into the
    // picture. A shadow distance of 0 turns casters off.
    const bool caster = shadow2 > 0 && dist2 <= shadow2;
    // Where it moved since last seen drives the locomotion cycles (a jump of metres is a teleport).
    Vec3 step = p - inst.lastPosition;
    // Only ground movement counts, so falling or riding a lift does not drive the walk.
    step.y = 0;
    float moved = inst.placed ? step.Magnitude() : 0.0f;
    if (moved > 5) moved = 0;
    // Updated even when the model is then culled, so coming back into view does not count the
    // whole way travelled as one step.
    inst.lastPosition = p;
    inst.placed = true;
    if (!inView && !caster) {
      ++stats_.culled;
      return;
    }
    // Compared as squares to avoid a root: a distance of 40 with a bias of 0.5 switches beyond 20
    // m, when dist2 passes 400.
    const float lodDistance = r.lodDistance * settings.lodBias;
    const bool simple = inst.lod != nullptr && dist2 > lodDistance * lodDistance;
    CachedModel& model = const_cast<CachedModel&>(simple ? *inst.lod : *inst.model);
    // Far models (drawn simplified) ask the game and move their clips on only every few frames,
    // staggered, and hold their clip points in between; near ones every frame.
    inst.pendingSeconds += dt;
    inst.pendingMetres += moved;
    ModelPose pose;
    int count = 0;
    // Adding the hash spreads the work: with hash 7 the pose is renewed on frames 2, 5 and 8. A
    // change of model always renews it, because the kept samples were made for the other model's
    // clips.
    if (simple && inst.keptFor == &model && (frame_ + inst.hash) % kFarPoseEvery != 0) {
      pose.hidden = inst.keptHidden;
      pose.smoking = inst.keptSmoking;
      count = inst.keptCount;
      std::copy(inst.kept, inst.kept + count, samples);
      ++stats_.held;
    } else {
      // A model without clips (a wheel) has nothing to ask the game about.
      if (source_ != nullptr && !inst.model->data.clips.empty()) {
        source_->Pose(r, pose, inst.binding);
        for (const Ref<Component>& part : inst.binding.parts)
          if (const Component* c = part.Get())
            for (size_t at = 0; at < 256; at += 64) ahead(reinterpret_cast<const char*>(c) + at);
      }
      // Movement is turned into the model's own metres to match the clips' strides: 3 m walked at
      // scale 2 advances the cycle by 1.5 m. The floor of 0.01 prevents a division by zero.
      if (!pose.hidden)
        count = inst.player.Advance(model.data, pose, inst.pendingSeconds, inst.pendingMetres / std::max(scale.y, 0.01f),
                                    r.blendSeconds, samples);
      // Cleared for hidden models as well, so one that reappears does not catch up on all the time
      // it was hidden.
      inst.pendingSeconds = inst.pendingMetres = 0;
      inst.keptFor = &model;
      inst.keptHidden = pose.hidden;
      inst.keptSmoking = pose.smoking;
      inst.keptCount = count;
      std::copy(samples, samples + count, inst.kept);
    }
    if (pose.hidden) {
      ++stats_.hidden;
      return;
    }
    if (simple) ++stats_.simplified;
    const Affine object = Affine::Trs(p, rot, scale);
    const size_t joints = std::min(model.data.joints.size(), GltfLimits::kMaxJoints);
    const auto jointBase = static_cast<uint32_t>(joints_.size());
    // The result holds two runs of matrices: first the joints in model space, then from index
    // `joints` on the same joints with the inverse bind applied. Skinning uses the second run, the
    // held model below the first.
    const Affine* shared = poses_.Get(model.data, model.inverseBind.data(), samples, count);
    // A shared pose lasts the frame; one evaluated on its own is copied before the next.
    const bool lasting = poses_.Lasting(shared);
    if (!lasting) joints_.insert(joints_.end(), shared, shared + joints);
    ++stats_.posed;
    const auto paletteBase = static_cast<uint32_t>(palette_.size() / 4);
    // Twelve floats per joint make three texels. The pointer is taken after the resize and used up
    // before AddSlots, which can move the palette again.
    palette_.resize(palette_.size() + joints * 12);
    float* out = palette_.data() + static_cast<size_t>(paletteBase) * 4;
    for (size_t j = 0; j < joints; ++j, out += 12) {
      const Affine m = object * shared[joints + j];
      std::copy(std::begin(m.m), std::end(m.m), out);
    }
    const uint32_t slotBase = AddSlots(model, &r, inst);
    Batch& b = BatchFor(model);
    // The view and the shadow list get the same pair, so a model that is in both is posed and
    // stored once.
    if (inView) b.lit.insert(b.lit.end(), {paletteBase, slotBase});
    if (caster) b.shadow.insert(b.shadow.end(), {paletteBase, slotBase});
    if (inView) ++stats_.drawn;
    // The plume rises from the top of the rest bounds, and its puffs scatter by the object.
    if (pose.smoking && (inView || dist2 <= kSmokeDistance * kSmokeDistance))
      smokes_.push_back({p + Vec3{0, model.data.boundsMax.y * scale.y, 0}, &go});
    // A pose that does not last is recorded by its offset into joints_, since that list may still
    // grow and move.
    drawn_.push_back({&r, &model, lasting ? shared : nullptr, jointBase, inView, caster, object});
    // The held model rides on its joint.
    if (!pose.held.empty() && !simple) {
      // The file and joint names are looked up only when the held file changes. The joint index
      // belongs to the full model, the only one that reaches this point.
      if (inst.heldFile != pose.held) {
        inst.heldFile.assign(pose.held);
        inst.held = &cache_.Get(pose.held);
        inst.heldJoint = model.data.Joint(pose.heldJoint);
      }
      if (inst.heldJoint >= 0 && static_cast<size_t>(inst.heldJoint) < joints && !inst.held->data.joints.empty()) {
        CachedModel& held = *const_cast<CachedModel*>(inst.held);
        const Affine hand = object * shared[inst.heldJoint];
        const auto heldBase = static_cast<uint32_t>(palette_.size() / 4);
        const size_t heldJoints = std::min(held.data.joints.size(), GltfLimits::kMaxJoints);
        for (size_t j = 0; j < heldJoints; ++j) {
          // Every joint of the held model is set on the hand itself, so vertices keep their offset
          // from the joint they are bound to. Its own clips play no part.
          const Affine m = hand * held.inverseBind[j];
          palette_.insert(palette_.end(), std::begin(m.m), std::end(m.m));
        }
        const uint32_t heldSlots = AddSlots(held, nullptr, inst);
        Batch& hb = BatchFor(held);
        if (inView) hb.lit.insert(hb.lit.end(), {heldBase, heldSlots});
        if (caster) hb.shadow.insert(hb.shadow.end(), {heldBase, heldSlots});
      }
    }
  }, /*everyStored=*/true);  // parked vehicles' inactive shells too
  // Forget the models that have gone (their renderers destroyed) now and then.
  if (frame_ % 120 == 0) ForgetUnseen();
}

// Makes the GL objects on first use and renews the texture when the quality changes. It changes
// the vertex array and buffer bindings, so callers bind their own afterwards.
void ModelPass::Upload(CachedModel& m) {
  if (m.vao == 0) {
    glGenVertexArrays(1, &m.vao);
    glBindVertexArray(m.vao);
    glGenBuffers(1, &m.vbo);
    glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(m.data.vertices.size() * sizeof(ModelVertex)), m.data.vertices.data(), GL_STATIC_DRAW);
    const auto stride = static_cast<GLsizei>(sizeof(ModelVertex));
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offsetof(ModelVertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offsetof(ModelVertex, normal)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offsetof(ModelVertex, uv)));
    glEnableVertexAttribArray(3);
    // Joint and slot numbers go through the integer form because the shader declares them as
    // integers; the weights are normalised, so 255 arrives as 1.0.
    glVertexAttribIPointer(3, 4, GL_UNSIGNED_BYTE, stride, reinterpret_cast<const void*>(offsetof(ModelVertex, joints)));
    glEnableVertexAttribArray(4);
    glVertexAttribPointer(4, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<const void*>(offsetof(ModelVertex, weights)));
    glEnableVertexAttribArray(5);
    glVertexAttribIPointer(5, 1, GL_UNSIGNED_BYTE, stride, reinterpret_cast<const void*>(offsetof(ModelVertex, slot)));
    glGenBuffers(1, &m.ibo);
    // The vertex array records this binding, so it must be made while the array is bound; drawing
    // then needs only the array.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(m.data.indices.size() * sizeof(uint32_t)), m.data.indices.data(), GL_STATIC_DRAW);
    m.indexCount = static_cast<int>(m.data.indices.size());
    glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer_);
    glEnableVertexAttribArray(6);
    // Advances once per instance instead of once per vertex. Where the data starts differs per
    // draw, so DrawBatches sets the pointer.
    glVertexAttribDivisor(6, 1);
    glBindVertexArray(0);
  }
  const int level = std::clamp(textureQuality_, 0, 4);
  if (m.textureLevel != level) {
    // The picture at the level's size: each skipped level halves both sides.
    std::vector<uint8_t> pixels = m.data.image;
    int w = m.data.imageWidth, h = m.data.imageHeight;
    // One white texel stands in for a missing picture, so the multiplication in the shader leaves
    // the slot colour as it is.
    if (pixels.empty()) {
      pixels.assign(4, 255);
      w = h = 1;
    }
    // Starts from the full picture each time, so raising the quality brings the detail back. At
    // level 2 a 1024 x 512 picture becomes 256 x 128; halving stops once either side is 1.
    for (int l = 0; l < level && w > 1 && h > 1; ++l) {
      const int nw = w / 2, nh = h / 2;
      std::vector<uint8_t> half(static_cast<size_t>(nw) * static_cast<size_t>(nh) * 4);
      for (int y = 0; y < nh; ++y)
        for (int x = 0; x < nw; ++x)
          for (int c = 0; c < 4; ++c) {
            auto at = [&](int xx, int yy) { return pixels[(static_cast<size_t>(yy) * static_cast<size_t>(w) + static_cast<size_t>(xx)) * 4 + static_cast<size_t>(c)]; };
            // Averages a 2 x 2 block per channel, rounded to nearest by the added 2: 10, 11, 11,
            // 11 gives 45 / 4 = 11, where plain division would give 10. An odd last row or column
            // is left out.
            half[(static_cast<size_t>(y) * static_cast<size_t>(nw) + static_cast<size_t>(x)) * 4 + static_cast<size_t>(c)] =
                static_cast<uint8_t>((at(2 * x, 2 * y) + at(2 * x + 1, 2 * y) + at(2 * x, 2 * y + 1) + at(2 * x + 1, 2 * y + 1) + 2) / 4);
          }
      pixels.swap(half);
      w = nw;
      h = nh;
    }
    UploadMipmappedRgba(m.texture, w, h, pixels.data());
    m.textureLevel = level;
    m.textureWidth = w;
    m.textureHeight = h;
  }
}

// Draws one of the two lists of every batch. The caller has already bound the program and set its
// uniforms.
void ModelPass::DrawBatches(bool shadow) {
  const double started = ThreadMicros();
  // One upload of every joint and slot, one of every instance list.
  glBindBuffer(GL_TEXTURE_BUFFER, paletteBuffer_);
  const size_t bytes = palette_.size() * sizeof(float);
  if (bytes > kPaletteReserve * 16) {
    glBufferData(GL_TEXTURE_BUFFER, static_cast<GLsizeiptr>(bytes), palette_.data(), GL_STREAM_DRAW);
  } else {
    // Asking for fresh storage first lets the driver keep the old contents for draws still in
    // flight, so the write need not wait for them.
    glBufferData(GL_TEXTURE_BUFFER, static_cast<GLsizeiptr>(kPaletteReserve * 16), nullptr, GL_STREAM_DRAW);
    glBufferSubData(GL_TEXTURE_BUFFER, 0, static_cast<GLsizeiptr>(bytes), palette_.data());
  }
  // Lists are joined in batch order, and the draw loop below must walk them in the same order for
  // `first` to point at the right one.
  staging_.clear();
  for (const Batch& b : batches_) {
    const auto& list = shadow ? b.shadow : b.lit;
    staging_.insert(staging_.end(), list.begin(), list.end());
  }
  glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer_);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(staging_.size() * sizeof(uint32_t)), staging_.data(), GL_STREAM_DRAW);
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_BUFFER, paletteTexture_);
  size_t first = 0;
  for (const Batch& b : batches_) {
    const auto& list = shadow ? b.shadow : b.lit;
    if (list.empty()) continue;
    // Comes before the bindings below, because it unbinds the vertex array after creating one.
    Upload(*b.model);
    glBindVertexArray(b.model->vao);
    glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer_);
    // The pointer takes the array buffer bound at this moment. Each instance is two 32-bit
    // numbers, so after a batch of 3 instances `first` is 6 and the next batch starts at byte 24.
    glVertexAttribIPointer(6, 2, GL_UNSIGNED_INT, 8, reinterpret_cast<const void*>(first * sizeof(uint32_t)));
    if (!shadow) {
      glActiveTexture(GL_TEXTURE2);
      glBindTexture(GL_TEXTURE_2D, b.model->texture);
    }
    glDrawElementsInstanced(GL_TRIANGLES, b.model->indexCount, GL_UNSIGNED_INT, nullptr, static_cast<GLsizei>(list.size() / 2));
    ++stats_.drawCalls;
    first += list.size();
  }
  glBindVertexArray(0);
  glActiveTexture(GL_TEXTURE0);
  // Added up, not replaced, so the shadow and lit passes both count.
  stats_.submitMicros += ThreadMicros() - started;
}

// Relies on Gather having run this frame. Texture units are shared out between here and
// DrawBatches: 0 the shadow map, 1 the palette, 2 the detail picture.
void ModelPass::DrawLit(const CameraView& v, const ModelLighting& light) {
  if (!gl_ || stats_.drawn == 0) return;
  glUseProgram(lit_.Id());
  glUniformMatrix4fv(lit_.Uniform("uViewProjection"), 1, GL_FALSE, v.viewProjection.m);
  glUniformMatrix4fv(lit_.Uniform("uLightViewProjection"), 1, GL_FALSE, light.lightViewProjection.m);
  glUniform3f(lit_.Uniform("uSunDirection"), light.sun.x, light.sun.y, light.sun.z);
  glUniform3f(lit_.Uniform("uEye"), v.eye.x, v.eye.y, v.eye.z);
  if (light.fogColor) glUniform3f(lit_.Uniform("uFogColor"), light.fogColor[0], light.fogColor[1], light.fogColor[2]);
  glUniform1f(lit_.Uniform("uFogStart"), light.fogStart);
  glUniform1f(lit_.Uniform("uFogEnd"), light.fogEnd);
  // Without a shadow map the shader is told so through this switch.
  glUniform1i(lit_.Uniform("uShadows"), light.shadowMap != 0 ? 1 : 0);
  glUniform1i(lit_.Uniform("uShadowMap"), 0);
  glUniform1i(lit_.Uniform("uPalette"), 1);
  glUniform1i(lit_.Uniform("uDetail"), 2);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, light.shadowMap);
  DrawBatches(false);
}

void ModelPass::DrawShadow(const Mat4& lightViewProjection) {
  if (!gl_ || drawn_.empty()) return;
  glUseProgram(depth_.Id());
  // The shared vertex shader gets the light's matrix in place of the camera's. Its own light
  // matrix stays unset, as the depth program writes no colour that would use it.
  glUniformMatrix4fv(depth_.Uniform("uViewProjection"), 1, GL_FALSE, lightViewProjection.m);
  glUniform1i(depth_.Uniform("uPalette"), 1);
  glEnable(GL_POLYGON_OFFSET_FILL);
  // Pushes the stored depths slightly away from the light, so surfaces do not shadow themselves
  // through rounding. Switched off afterwards so that later draws are not shifted.
  glPolygonOffset(2.0f, 4.0f);
  DrawBatches(true);
  glDisable(GL_POLYGON_OFFSET_FILL);
}
