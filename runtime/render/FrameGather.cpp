/*
 * Builds the draw lists for one camera. Gather empties the last lists, poses the characters and
 * lists the parked vehicles, because the walk over mesh renderers looks both up. Renderers, city
 * decor and map icons that pass their tests go through AddInstance into view or shadow batches,
 * while lines and effects become billboard vertices. Only when all instances are in does it
 * collect pointers to the filled batches, and these hold until the next Gather. AddWreckSmokes may
 * follow, using the camera axes and eye that Gather stored.
 */
#include "runtime/render/FrameGather.h"

#include <algorithm>
#include <cmath>

#include "platform/character/Animator.h"
#include "platform/city/CityGenerator.h"
#include "platform/physics/Camera.h"
#include "platform/render/LineRenderer.h"
#include "platform/render/ParticleSystem.h"
#include "platform/traffic/TrafficPopulation.h"
#include "runtime/render/EffectLooks.h"

namespace {

// Multiplies the scales component by component up the parent chain. Parent rotations are ignored,
// so a turned child of an unevenly scaled parent is not skewed.
Vec3 LossyScale(const Transform& t) {
  Vec3 s = t.GetLocalScale();
  for (const Transform* p = t.Parent(); p != nullptr; p = p->Parent()) s = Vec3::Scale(s, p->GetLocalScale());
  return s;
}

}  // namespace

CameraView CameraView::Of(const Camera& camera, float aspect) {
  CameraView v;
  const Transform& t = camera.transform();
  v.eye = t.GetPosition();
  v.nearClip = camera.nearClipPlane;
  v.farClip = camera.farClipPlane;
  v.view = Mat4::View(v.eye, t.GetRotation());
  v.projection = camera.orthographic
                     ? Mat4::Orthographic(camera.orthographicSize, aspect, camera.nearClipPlane, camera.farClipPlane)
                     : Mat4::Perspective(camera.fieldOfView, aspect, camera.nearClipPlane, camera.farClipPlane);
  // The view is applied first and the projection second; Gather cuts its frustum from this
  // product.
  v.viewProjection = v.projection * v.view;
  v.layerMask = static_cast<uint32_t>(camera.cullingMask);
  return v;
}

FrameGather::FrameGather() {
  batches_.reserve(64);
  shadowBatches_.reserve(64);
  ordered_.reserve(64);
  shadowOrdered_.reserve(64);
  poses_.reserve(256);
  parked_.reserve(256);
  billboards_.reserve(4096);
}

// Finds the batch by a linear search, or adds one. Materials are compared by address, so two
// materials with equal values get separate batches. Adding may move the whole pool, so use the
// returned reference before the next call. A null material counts as opaque, and the 0.99 alpha
// limit is the one Gather uses for its shadow casters.
DrawBatch& FrameGather::BatchFor(std::vector<DrawBatch>& pool, MeshShape shape, const Material* m) {
  for (DrawBatch& b : pool)
    if (b.shape == shape && b.material == m) return b;
  DrawBatch& b = pool.emplace_back();
  b.shape = shape;
  b.material = m;
  b.transparent = m != nullptr && m->color.a < 0.99f;
  return b;
}

void FrameGather::PoseCharacters(World& world) {
  using namespace AnimatorParameters;
  poses_.clear();
  const double now = world.GameTime();
  world.ForEach<Animator>([&](Animator& a) {
    if (!a.IsActiveAndEnabled()) return;
    const Transform& t = a.transform();
    const Vec3 p = t.GetPosition();
    const Quat r = t.GetRotation();
    const Vec3 right = r * Vec3::Right();
    Quat pose = Quat::Identity();
    Vec3 lift;
    // The branches run from strongest to weakest: a dead or ragdolled figure lies down even if its
    // climbing flag is still set.
    if (a.WasTriggered(kDie) || a.GetBool(kRagdoll)) {
      // Lying on the back: the figure turns about its feet onto the ground.
      pose = Quat::AngleAxis(-90, right);
      lift = Vec3{0, 0.3f, 0};
    } else if (a.GetBool(kClimbing)) {
      pose = Quat::AngleAxis(-12, right);
    } else if (a.GetBool(kRagdoll) || (!a.GetBool(kOnGround) && a.GetFloat(kForward) == 0 && a.WasTriggered(kStandUp))) {
      pose = Quat::AngleAxis(25, right);
    } else {
      // Speed drives the gait. A forward value of 0.5 gives a 2.5 degree lean and a bob of up to 3
      // cm; above 0.6 the lean jumps to 14 degrees and the bob to 7 cm at a quicker beat. The
      // absolute sine keeps the bob from sinking below the ground.
      const float f = std::min(std::abs(a.GetFloat(kForward)), 1.5f);
      const float lean = f > 0.6f ? 14.0f : 5.0f * f;
      float bob = 0;
      if (f > 0.05f) bob = (f > 0.6f ? 0.07f : 0.03f) * std::abs(std::sin(static_cast<float>(now) * (f > 0.6f ? 11.0f : 7.0f)));
      float pitch = lean;
      // These add to the lean, so a punch thrown at a run pitches the figure by 14 + 22 = 36
      // degrees.
      if (a.GetTrigger(kMelee)) pitch += 22;       // a punch lunges forward
      if (a.GetTrigger(kPistolShoot)) pitch -= 8;  // the shot kicks back
      if (!a.GetBool(kOnGround) && a.GetFloat(kForward) != 0) pitch += 20;  // in the air (the rope's swing)
      pose = Quat::AngleAxis(pitch, right);
      lift = Vec3{0, bob, 0};
    }
    // About the feet: move to the origin, turn, move back (and lift).
    Mat4 toOrigin = Mat4::TRS(p * -1.0f, Quat::Identity(), Vec3::One());
    // The matrices work in world space, about the character's own right axis, so Gather can apply
    // the product after a renderer's finished model matrix.
    Mat4 back = Mat4::TRS(p + lift, pose, Vec3::One());
    poses_.push_back({&a.gameObject(), back * toOrigin, a.GetBool(kInVehicle)});
  });
  // PoseOf searches by address and relies on this order.
  std::sort(poses_.begin(), poses_.end(), [](const Pose& x, const Pose& y) { return x.root < y.root; });
}

// Climbs from the object to its nearest ancestor with a pose, so body parts move with the
// character that owns them. Returns null when there is none. The pointer goes stale once
// PoseCharacters refills the list.
const FrameGather::Pose* FrameGather::PoseOf(const GameObject& go) const {
  if (poses_.empty()) return nullptr;
  for (const Transform* t = &go.transform(); t != nullptr; t = t->Parent()) {
    const GameObject* g = &t->gameObject();
    auto it = std::lower_bound(poses_.begin(), poses_.end(), g, [](const Pose& p, const GameObject* k) { return p.root < k; });
    if (it != poses_.end() && it->root == g) return &*it;
  }
  return nullptr;
}

void FrameGather::ListParkedVehicles() {
  parked_.clear();
  TrafficPopulation* pop = TrafficPopulation::Active();
  if (pop == nullptr) return;
  // A vehicle still held by the traffic but switched off itself counts as parked; empty references
  // and vehicles being destroyed are passed over.
  for (const Ref<GameObject>& v : pop->ActiveVehicles())
    if (const GameObject* go = v.Get(); go != nullptr && !go->ActiveSelf() && !go->IsDestroying()) parked_.push_back(go);
  // OnParkedVehicle uses a binary search, which needs this order.
  std::sort(parked_.begin(), parked_.end());
}

bool FrameGather::OnParkedVehicle(const Component& r) const {
  if (parked_.empty() || !r.enabled() || r.IsDestroying()) return false;
  // Everything between the renderer and the vehicle must be switched on itself, and so must
  // whatever the vehicle hangs under. A wheel on an active axle is drawn, but one on an axle that
  // was switched off stays hidden.
  for (const Transform* t = &r.transform(); t != nullptr; t = t->Parent()) {
    const GameObject* g = &t->gameObject();
    if (std::binary_search(parked_.begin(), parked_.end(), g)) return t->Parent() == nullptr || t->Parent()->gameObject().ActiveInHierarchy();
    if (!g->ActiveSelf()) return false;  // switched off for its own reason
  }
  return false;
}

void FrameGather::Gather(World& world, const CameraView& view, const GatherSettings& settings) {
  // The batches stay and only their instances go, so the storage grown in earlier frames is
  // reused.
  for (DrawBatch& b : batches_) b.instances.clear();
  for (DrawBatch& b : shadowBatches_) b.instances.clear();
  billboards_.clear();
  instances_ = culled_ = 0;
  shadowCentre_ = view.eye;
  eye_ = view.eye;
  const Frustum frustum = Frustum::From(view.viewProjection);
  // The camera's axes in world space, for billboards.
  camRight_ = Vec3{view.view.At(0, 0), view.view.At(0, 1), view.view.At(0, 2)};
  // The axes are read from rows, not columns: the view matrix holds the inverse of the camera's
  // rotation, and the inverse of a rotation is its transpose.
  camUp_ = Vec3{view.view.At(1, 0), view.view.At(1, 1), view.view.At(1, 2)};
  PoseCharacters(world);
  ListParkedVehicles();

  // Distances are compared squared, which saves a square root per renderer.
  const float prop2 = settings.smallPropDistance * settings.smallPropDistance;
  const float shadow2 = settings.shadowDistance * settings.shadowDistance;
  world.ForEach<MeshRenderer>([&](MeshRenderer& r) {
      if (!r.IsActiveAndEnabled() && !OnParkedVehicle(r)) return;
      const GameObject& go = r.gameObject();
      if ((view.layerMask & (1u << static_cast<unsigned>(go.GetLayer()))) == 0) return;
      const Transform& t = go.transform();
      const Vec3 p = t.GetPosition();
      const Material* m = r.GetMaterial();
      Vec3 s = Vec3::Scale(LossyScale(t), r.size);
      // The growth comes before the radius is taken, so culling sees the enlarged size. Thickness
      // along z is left alone.
      if (m != nullptr && (m->surface == MaterialSurface::MapArrow || m->surface == MaterialSurface::MapIcon)) {
        const float grow = m->surface == MaterialSurface::MapArrow ? settings.mapArrowScale : settings.mapIconScale;
        if (grow > 1) s = Vec3{s.x * grow, s.y * grow, s.z};
      }
      // Half the diagonal of the scaled size serves as a bounding sphere: a size of 3 by 4 by 12
      // gives 6.5.
      const float radius = 0.5f * s.Magnitude();
      const Pose* posed = PoseOf(go);
      if (posed != nullptr && posed->hidden) return;
      const Mat4* pose = posed ? &posed->world : nullptr;
      const Vec3 centre = p;
      const Vec3 d = centre - view.eye;
      const float dist2 = Vec3::Dot(d, d);
      // Glowing props are never small, so they stay visible beyond the small-prop distance.
      const bool small = radius < settings.smallPropRadius && (m == nullptr || m->emission <= 0);
      if (small && dist2 > prop2) {
        ++culled_;
        return;
      }
      // The sphere sits at the unposed position, so a posed part gets an extra metre to allow for
      // its shift. Adding the radius to the far clip keeps objects that straddle it.
      const bool inView = dist2 <= (view.farClip + radius) * (view.farClip + radius) && frustum.Intersects(centre, radius + (pose ? 1.0f : 0.0f));
      // Casters need not be in view. A shadow distance of 0 turns them all off.
      const bool caster = shadow2 > 0 && dist2 <= shadow2 && !small && (m == nullptr || m->color.a >= 0.99f);
      if (!inView && !caster) {
        ++culled_;
        return;
      }
      Mat4 model = Mat4::TRS(p, t.GetRotation(), s);
      // The model matrix places the part in the world first, then the pose turns it about the
      // character's feet.
      if (pose) model = *pose * model;
      AddInstance(r.shape, m, model, inView, caster);
    }, /*everyStored=*/true);  // parked vehicles' inactive shells too
  AddCityDecor(world, view, settings, frustum);
  if (settings.mapIcons != nullptr) {
    const Quat flat = Quat::Euler(90, 0, 0);
    for (const MapIcon& icon : *settings.mapIcons) {
      // The full size is used as the radius below. A square's half diagonal is only about 0.71 of
      // its side, so an icon is not dropped while a corner still shows.
      const float size = icon.size * std::max(settings.mapIconScale, 1.0f);
      if (!frustum.Intersects(icon.position, size)) continue;
      AddInstance(MeshShape::Quad, icon.material, Mat4::TRS(icon.position, flat, Vec3{size, size, 1}), true, false);
    }
  }

  if (settings.billboards) {
    world.ForEach<LineRenderer>([&](LineRenderer& l) {
        if (l.IsActiveAndEnabled() && (view.layerMask & (1u << static_cast<unsigned>(l.gameObject().GetLayer()))) != 0)
          AddLine(l, view);
      });
    world.ForEach<ParticleSystem>([&](ParticleSystem& e) {
        if (!e.IsActiveAndEnabled() || !e.IsPlaying()) return;
        if ((view.layerMask & (1u << static_cast<unsigned>(e.gameObject().GetLayer()))) == 0) return;
        const Vec3 p = e.transform().GetPosition();
        // An aimed effect is tested with a sphere reaching past its target, so a tracer still
        // shows when the muzzle is off screen. The others get a fixed 16 m.
        if (!frustum.Intersects(p, e.Aimed() ? Vec3::Distance(p, e.AimedAt()) + 1 : 16)) return;
        BillboardSink sink{billboards_, camRight_, camUp_, view.eye};
        AddEffect(sink, e, World::Current().GameTime());
      });
  }

  // Pointers are taken only now because a pool may move its batches while it grows. Two passes put
  // opaque batches ahead of transparent ones, and batches left empty this time are skipped.
  ordered_.clear();
  for (DrawBatch& b : batches_)
    if (!b.instances.empty() && !b.transparent) ordered_.push_back(&b);
  for (DrawBatch& b : batches_)
    if (!b.instances.empty() && b.transparent) ordered_.push_back(&b);
  shadowOrdered_.clear();
  for (DrawBatch& b : shadowBatches_)
    if (!b.instances.empty()) shadowOrdered_.push_back(&b);
}

// Writes the same record to the view batches, the shadow batches or both; only those in view count
// towards the instance total. Without a material the instance is light grey with no emission and
// surface 0.
void FrameGather::AddInstance(MeshShape shape, const Material* m, const Mat4& model, bool inView, bool caster) {
  InstanceData inst;
  std::copy(std::begin(model.m), std::end(model.m), inst.model);
  const Color c = m ? m->color : Color{0.8f, 0.8f, 0.8f, 1};
  inst.color[0] = c.r;
  inst.color[1] = c.g;
  inst.color[2] = c.b;
  inst.color[3] = c.a;
  inst.params[0] = m ? m->emission : 0;
  inst.params[1] = m ? static_cast<float>(m->surface) : 0;
  inst.params[2] = inst.params[3] = 0;
  if (inView) {
    BatchFor(batches_, shape, m).instances.push_back(inst);
    ++instances_;
  }
  if (caster) BatchFor(shadowBatches_, shape, m).instances.push_back(inst);
}

// Tests each group's sphere first, so a distant block costs one check and adds its whole piece
// count to the culled total. Pieces of a remaining group are then tested one by one. With a shadow
// distance of 60 and a group radius of 40, a group centred 95 m away is kept, yet only its pieces
// within 60 m can cast. Each piece must have a material.
void FrameGather::AddCityDecor(World& world, const CameraView& view, const GatherSettings& settings,
                               const Frustum& frustum) {
  const float prop2 = settings.smallPropDistance * settings.smallPropDistance;
  const float shadow = settings.shadowDistance;
  world.ForEach<CityGenerator>([&](CityGenerator& city) {
    if (!city.IsActiveAndEnabled() || !city.Generated()) return;
    if ((view.layerMask & (1u << static_cast<unsigned>(std::clamp(city.buildingLayer, 0, 31)))) == 0) return;
    const CityDecor& decor = city.Decor();
    for (const CityDecorGroup& g : decor.groups) {
      const float dg = Vec3::Distance(g.centre, view.eye);
      const bool groupSeen = dg <= view.farClip + g.radius && frustum.Intersects(g.centre, g.radius);
      const bool groupShades = shadow > 0 && dg <= shadow + g.radius;
      if (!groupSeen && !groupShades) {
        culled_ += static_cast<int>(g.count);
        continue;
      }
      for (size_t i = g.first; i < g.first + g.count; ++i) {
        const CityDecorPiece& piece = decor.pieces[i];
        const float radius = 0.5f * piece.size.Magnitude();
        const Vec3 d = piece.position - view.eye;
        const float dist2 = Vec3::Dot(d, d);
        const bool small = radius < settings.smallPropRadius && piece.material->emission <= 0;
        if (small && dist2 > prop2) {
          ++culled_;
          continue;
        }
        const bool inView = groupSeen && dist2 <= (view.farClip + radius) * (view.farClip + radius) &&
                            frustum.Intersects(piece.position, radius);
        const bool caster = groupShades && !small && dist2 <= shadow * shadow;
        if (!inView && !caster) {
          ++culled_;
          continue;
        }
        AddInstance(piece.shape, piece.material, Mat4::TRS(piece.position, piece.rotation, piece.size), inView, caster);
      }
    }
  });
}

// Relies on the axes and eye of the last Gather, so the plumes face that camera. No culling
// happens here; each wreck passed in is drawn.
void FrameGather::AddWreckSmokes(const std::vector<WreckSmoke>& smokes, double now) {
  BillboardSink sink{billboards_, camRight_, camUp_, eye_};
  for (const WreckSmoke& w : smokes) AddWreckSmoke(sink, w, now);
}

void FrameGather::AddLine(const LineRenderer& line, const CameraView& view) {
  const Color c = line.material ? line.material->color : Color::White();
  const Transform& t = line.transform();
  BillboardSink sink{billboards_, camRight_, camUp_, view.eye};
  float along = 0;
  // Comparing i + 1 with the size keeps an empty list from wrapping round; fewer than two points
  // draw nothing.
  for (size_t i = 0; i + 1 < line.positions.size(); ++i) {
    Vec3 a = line.positions[i], b = line.positions[i + 1];
    // Local points are turned and moved with the object, but its scale is not applied.
    if (!line.useWorldSpace) {
      a = t.GetPosition() + t.GetRotation() * a;
      b = t.GetPosition() + t.GetRotation() * b;
    }
    const float length = Vec3::Distance(a, b);
    // The cord's twist is laid along its length, so it stays put as the rope swings.
    sink.Ribbon(a, b, line.width, c, BillboardShape::Cord, 0, along, along + length);
    // Each segment starts where the last one ended: lengths of 2 m and 3 m give u from 0 to 2,
    // then from 2 to 5.
    along += length;
  }
}
