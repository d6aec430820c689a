#include "runtime/navigation/NavigationSystem.h"

#include <DetourCommon.h>
#include <DetourCrowd.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>

#include <sys/resource.h>
#include <unistd.h>

#include "platform/Engine.h"
#include "platform/navigation/NavMeshAgent.h"
#include "platform/navigation/NavMeshSource.h"
#include "platform/physics/Camera.h"

namespace {

NavigationSystem* g_current = nullptr;

// Bump when the builder or the input layout changes: old cache files then miss.
constexpr uint32_t kBuilderVersion = 1;
constexpr int kQueryNodes = 2048;
// Nice value of a background build's threads: a frame that wakes takes the core back from
// them, and they still get a tenth of a core kept busy (the lowest, 19, would starve on a
// loaded machine). A thread cannot raise its priority again, so such a build has threads of its own.
constexpr int kBackgroundNice = 10;
constexpr float kInf = std::numeric_limits<float>::infinity();
// An object further than this from where its agent left it was moved by someone else.
constexpr float kMovedSqr = 1e-3f * 1e-3f;
// A destination asked for again within this of the request in hand keeps that request:
// asking anew restarts planning, so a follower asking every frame would never walk a planned path.
constexpr float kSameTargetSqr = 0.05f * 0.05f;
// Frames between an agent's looks for a straight shortcut past its next corner (a ray cast
// along its corridor, one of the crowd's costliest queries per agent); agents take turns, and
// meanwhile follow the corridor as planned.
constexpr long long kShortcutInterval = 4;
// The neighbours and walls an agent steers around lie within this many radii: 2.4 m for a
// pedestrian, which one walking 1 m/s towards another crosses in about the avoidance's 2.5 s
// look-ahead. Every neighbour in range is weighed for every sampled velocity, so the range's
// area sets the cost in a dense crowd.
constexpr float kCollisionRangeRadii = 8.0f;
// Corners walked when measuring a corridor; a longer one is finished in a straight line.
constexpr int kMaxCorners = 32;
// The crowd's corridors hold at most this many polygons (dtCrowd::init).
constexpr int kMaxCorridor = 256;

Vec3 ToVec(const float* v) { return {v[0], v[1], v[2]}; }
void ToArray(Vec3 v, float* out) {
  out[0] = v.x;
  out[1] = v.y;
  out[2] = v.z;
}

unsigned short IncludeFlags(int areaMask) { return static_cast<unsigned short>(static_cast<unsigned>(areaMask) & 0xFFFFu); }

bool IsPending(unsigned char state) {
  return state == DT_CROWDAGENT_TARGET_REQUESTING || state == DT_CROWDAGENT_TARGET_WAITING_FOR_QUEUE ||
         state == DT_CROWDAGENT_TARGET_WAITING_FOR_PATH;
}

// A planned path or one being planned: the agent is on its way to a target.
bool HeadsForTarget(unsigned char state) { return state == DT_CROWDAGENT_TARGET_VALID || IsPending(state); }

// Convex hull of points in the xz plane (monotone chain), written as x, 0, z triples.
void HullXZ(std::vector<Vec3> pts, std::vector<float>& out) {
  std::sort(pts.begin(), pts.end(), [](Vec3 a, Vec3 b) { return a.x < b.x || (a.x == b.x && a.z < b.z); });
  auto cross = [](Vec3 o, Vec3 a, Vec3 b) { return (a.x - o.x) * (b.z - o.z) - (a.z - o.z) * (b.x - o.x); };
  std::vector<Vec3> hull(pts.size() * 2);
  size_t k = 0;
  for (size_t i = 0; i < pts.size(); ++i) {
    while (k >= 2 && cross(hull[k - 2], hull[k - 1], pts[i]) <= 0) --k;
    hull[k++] = pts[i];
  }
  for (size_t i = pts.size() - 1, t = k + 1; i-- > 0;) {
    while (k >= t && cross(hull[k - 2], hull[k - 1], pts[i]) <= 0) --k;
    hull[k++] = pts[i];
  }
  if (k > 1) --k;  // the last point repeats the first
  for (size_t i = 0; i < k; ++i) out.insert(out.end(), {hull[i].x, 0.0f, hull[i].z});
}

// The eight corners of a box in world space, bit 0/1/2 of the index picking +x/+y/+z.
void BoxCorners(const NavMeshSource& s, Vec3 (&c)[8]) {
  const Transform& t = s.transform();
  const Vec3 h = s.size * 0.5f;
  for (int i = 0; i < 8; ++i)
    c[i] = t.TransformPoint(s.center + Vec3{i & 1 ? h.x : -h.x, i & 2 ? h.y : -h.y, i & 4 ? h.z : -h.z});
}

}  // namespace

struct NavigationSystem::Job {
  NavMeshInput input;
  uint64_t hash = 0;
  double startedMs = 0;
  std::shared_ptr<const BuiltNavMesh> mesh;
  NavMeshCache::Source from = NavMeshCache::Source::None;
  std::string cacheProblem, error;
  std::atomic<bool> done{false};
  std::thread thread;
};

struct NavigationSystem::Tail {
  int count = -1;  // corridor polygons from the corner on; -1: nothing remembered
  float from[3] = {};
  float target[3] = {};
  float length = 0;
  dtPolyRef path[kMaxCorridor];
};

void NavigationSystem::DetourDeleter::operator()(dtNavMesh* p) const { dtFreeNavMesh(p); }
void NavigationSystem::DetourDeleter::operator()(dtNavMeshQuery* p) const { dtFreeNavMeshQuery(p); }
void NavigationSystem::DetourDeleter::operator()(dtCrowd* p) const { dtFreeCrowd(p); }

NavigationSystem::NavigationSystem(World& world, NavigationSettings settings)
    : world_(world),
      settings_(std::move(settings)),
      pool_(settings_.buildThreads),
      sampleFilter_(std::make_unique<dtQueryFilter>()) {
  cache_.SetMemoryCapacity(settings_.memoryCacheEntries);
  cache_.SetFolder(settings_.cacheFolder);
  std::fill(std::begin(areaCosts_), std::end(areaCosts_), 1.0f);
  filterMasks_[0] = NavMesh::AllAreas;
  filterCount_ = 1;
  g_current = this;
  world_.AddSystem(this);
  std::vector<NavMeshSource*> sources;
  world_.FindAll(sources);
  for (NavMeshSource* s : sources)
    if (s->IsActiveAndEnabled()) AddSource(*s);
  std::vector<NavMeshAgent*> agents;
  world_.FindAll(agents);
  for (NavMeshAgent* a : agents)
    if (a->IsActiveAndEnabled()) AddAgent(*a);
}

NavigationSystem::~NavigationSystem() {
  if (job_) job_->thread.join();
  world_.RemoveSystem(this);
  for (NavMeshAgent* a : agents_) {
    a->slot_ = -1;
    a->crowdIndex_ = -1;
  }
  for (NavMeshSource* s : sources_) s->slot_ = -1;
  crowd_.reset();
  query_.reset();
  nav_.reset();
  if (g_current == this) g_current = nullptr;
}

NavigationSystem* NavigationSystem::Current() { return g_current; }

// --- Sources and building

void NavigationSystem::AddSource(NavMeshSource& s) {
  if (s.slot_ >= 0) return;
  s.slot_ = static_cast<int>(sources_.size());
  sources_.push_back(&s);
  dirty_ = true;
}

void NavigationSystem::RemoveSource(NavMeshSource& s) {
  if (s.slot_ < 0) return;
  NavMeshSource* last = sources_.back();
  sources_[static_cast<size_t>(s.slot_)] = last;
  last->slot_ = s.slot_;
  sources_.pop_back();
  s.slot_ = -1;
  dirty_ = true;
}

void NavigationSystem::CollectInput(NavMeshInput& in, uint64_t& hash) const {
  const NavMeshBuildSettings& b = settings_.build;
  const float minUp = std::cos(b.maxSlope * Mathf::Deg2Rad);
  std::vector<uint64_t> sourceHashes;
  sourceHashes.reserve(sources_.size());
  std::vector<Vec3> world;
  for (const NavMeshSource* s : sources_) {
    Hash64 h;
    h.Add32(static_cast<uint32_t>(s->kind));
    const int area = std::clamp(s->area, 1, NavMesh::MaxArea);
    world.clear();
    std::vector<int> tris;  // vertex indices into `world`
    if (s->shape == NavMeshSourceShape::Box) {
      Vec3 c[8];
      BoxCorners(*s, c);
      world.assign(std::begin(c), std::end(c));
    } else {
      const Transform& t = s->transform();
      for (Vec3 v : s->vertices) world.push_back(t.TransformPoint(v));
      const size_t n = s->triangles.size() / 3 * 3;
      const int count = static_cast<int>(world.size());
      for (size_t i = 0; i < n; i += 3) {
        const int a = s->triangles[i], bb = s->triangles[i + 1], cc = s->triangles[i + 2];
        if (a < 0 || bb < 0 || cc < 0 || a >= count || bb >= count || cc >= count) continue;
        tris.insert(tris.end(), {a, bb, cc});
      }
    }
    if (world.empty()) continue;

    if (s->kind == NavMeshSourceKind::Walkable && s->shape == NavMeshSourceShape::Box) {
      // A solid: what is inside it is not walkable, its upward faces are.
      NavMeshInput::Box box;
      const Transform& t = s->transform();
      const Vec3 centre = t.TransformPoint(s->center);
      const Vec3 half = s->size * 0.5f;
      const Vec3 axes[3] = {t.TransformPoint(s->center + Vec3{half.x, 0, 0}) - centre,
                            t.TransformPoint(s->center + Vec3{0, half.y, 0}) - centre,
                            t.TransformPoint(s->center + Vec3{0, 0, half.z}) - centre};
      ToArray(centre, box.centre);
      for (int i = 0; i < 3; ++i) ToArray(axes[i], box.axes[i]);
      box.area = static_cast<unsigned char>(area);
      h.Add32(static_cast<uint32_t>(area));
      for (float f : box.centre) h.AddFloat(f);
      for (const auto& axis : box.axes)
        for (float f : axis) h.AddFloat(f);
      in.boxes.push_back(box);
    } else if (s->kind == NavMeshSourceKind::Walkable) {
      h.Add32(static_cast<uint32_t>(area));
      const int base = static_cast<int>(in.verts.size() / 3);
      for (Vec3 v : world) {
        in.verts.insert(in.verts.end(), {v.x, v.y, v.z});
        h.AddFloat(v.x), h.AddFloat(v.y), h.AddFloat(v.z);
      }
      for (size_t i = 0; i < tris.size(); i += 3) {
        const Vec3 p0 = world[static_cast<size_t>(tris[i])], p1 = world[static_cast<size_t>(tris[i + 1])],
                   p2 = world[static_cast<size_t>(tris[i + 2])];
        const Vec3 n = Vec3::Cross(p1 - p0, p2 - p0);
        const float len = n.Magnitude();
        if (len < 1e-12f) continue;
        // Either winding: a surface is walkable from whichever side faces up.
        const unsigned char triArea = std::fabs(n.y) / len >= minUp ? static_cast<unsigned char>(area) : 0;
        in.tris.insert(in.tris.end(), {base + tris[i], base + tris[i + 1], base + tris[i + 2]});
        in.areas.push_back(triArea);
        h.Add32(static_cast<uint32_t>(tris[i])), h.Add32(static_cast<uint32_t>(tris[i + 1])),
            h.Add32(static_cast<uint32_t>(tris[i + 2]));
      }
    } else {
      float lo = kInf, hi = -kInf;
      for (Vec3 v : world) lo = std::min(lo, v.y), hi = std::max(hi, v.y);
      auto addFootprint = [&](std::vector<Vec3> pts) {
        NavMeshInput::Obstacle ob;
        ob.firstVert = static_cast<int>(in.obstacleVerts.size() / 3);
        HullXZ(std::move(pts), in.obstacleVerts);
        ob.vertCount = static_cast<int>(in.obstacleVerts.size() / 3) - ob.firstVert;
        if (ob.vertCount < 3) {
          in.obstacleVerts.resize(static_cast<size_t>(ob.firstVert) * 3);
          return;
        }
        ob.hmin = lo - b.agentClimb;
        ob.hmax = hi;
        for (int k = ob.firstVert; k < ob.firstVert + ob.vertCount; ++k)
          h.AddFloat(in.obstacleVerts[static_cast<size_t>(k) * 3]),
              h.AddFloat(in.obstacleVerts[static_cast<size_t>(k) * 3 + 2]);
        h.AddFloat(ob.hmin), h.AddFloat(ob.hmax);
        in.obstacles.push_back(ob);
      };
      if (s->shape == NavMeshSourceShape::Box) {
        addFootprint(world);
      } else {
        // Each triangle's shadow; together they cover the footprint, concave or not.
        for (size_t i = 0; i < tris.size(); i += 3)
          addFootprint({world[static_cast<size_t>(tris[i])], world[static_cast<size_t>(tris[i + 1])],
                        world[static_cast<size_t>(tris[i + 2])]});
      }
    }
    sourceHashes.push_back(h.Value());
  }

  // Sources in any order give the same key.
  std::sort(sourceHashes.begin(), sourceHashes.end());
  Hash64 h;
  h.Add32(kBuilderVersion);
  for (float f : {b.agentRadius, b.agentHeight, b.agentClimb, b.maxSlope, b.cellSize, b.cellHeight, b.edgeMaxLength,
                  b.edgeMaxError, b.minRegionArea, b.detailSampleDistance, b.detailSampleMaxError})
    h.AddFloat(f);
  h.Add32(static_cast<uint32_t>(b.tileSize));
  h.Add32(static_cast<uint32_t>(b.partition));
  h.Add64(sourceHashes.size());
  for (uint64_t v : sourceHashes) h.Add64(v);
  hash = h.Value();
}

namespace {
double NowMs() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
}  // namespace

void NavigationSystem::Build() {
  if (building_) return;
  if (job_) TakeBackgroundBuild(true);
  building_ = true;
  dirty_ = false;
  const double start = NowMs();
  NavMeshInput input;
  uint64_t hash = 0;
  CollectInput(input, hash);
  if (input.Empty()) {
    Uninstall();
    building_ = false;
    return;
  }
  NavMeshCache::Source from;
  std::shared_ptr<const BuiltNavMesh> mesh = cache_.Find(hash, from);
  if (!mesh) {
    try {
      auto built = BuildNavMesh(input, settings_.build, pool_);
      built->hash = hash;
      mesh = built;
      cache_.Store(mesh);
    } catch (const std::exception& e) {
      Log::Error("navigation mesh build failed: {}", e.what());
      Uninstall();
      building_ = false;
      return;
    }
  }
  Finish(mesh, from, start);
  building_ = false;
}

void NavigationSystem::Finish(const std::shared_ptr<const BuiltNavMesh>& mesh, NavMeshCache::Source from,
                              double startedMs) {
  if (from == NavMeshCache::Source::Memory) ++stats_.memoryHits;
  if (from == NavMeshCache::Source::Disk) ++stats_.diskHits;
  if (from == NavMeshCache::Source::None) ++stats_.coldBuilds;
  if (mesh != mesh_) Install(mesh);
  stats_.lastBuildMilliseconds = NowMs() - startedMs;
  static constexpr const char* kFrom[] = {"built", "taken from memory", "read from the cache folder"};
  Log::Info("navigation mesh {}: {} tiles, {:.1f} ms", kFrom[static_cast<int>(from)], stats_.tiles,
            stats_.lastBuildMilliseconds);
}

void NavigationSystem::StartBackgroundBuild() {
  if (job_ || building_) return;  // a change made meanwhile is built once this one is in
  dirty_ = false;
  auto job = std::make_unique<Job>();
  job->startedMs = NowMs();
  CollectInput(job->input, job->hash);  // transforms are the main thread's
  if (job->input.Empty()) {
    Uninstall();
    return;
  }
  if (std::shared_ptr<const BuiltNavMesh> mesh = cache_.FindInMemory(job->hash)) {
    Finish(mesh, NavMeshCache::Source::Memory, job->startedMs);
    return;
  }
  Job* j = job.get();
  j->thread = std::thread([this, j] {
    // The frames come first: a worker sharing a core with the main thread would otherwise
    // take whole time slices from it. Its build threads inherit the lowered priority.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kBackgroundNice);
    try {
      if (!cache_.Folder().empty()) j->mesh = cache_.ReadFile(j->hash, j->cacheProblem);
      if (j->mesh) {
        j->from = NavMeshCache::Source::Disk;
      } else {
        TaskPool pool(settings_.buildThreads);
        auto built = BuildNavMesh(j->input, settings_.build, pool);
        built->hash = j->hash;
        j->mesh = built;
        if (!cache_.Folder().empty()) {
          std::string problem = cache_.WriteFile(*built);
          if (!problem.empty()) j->cacheProblem = std::move(problem);
        }
      }
    } catch (const std::exception& e) {
      j->error = e.what();
    }
    j->done.store(true, std::memory_order_release);
  });
  job_ = std::move(job);
}

void NavigationSystem::TakeBackgroundBuild(bool wait) {
  if (!job_ || (!wait && !job_->done.load(std::memory_order_acquire))) return;
  std::unique_ptr<Job> job = std::move(job_);
  job->thread.join();
  if (!job->cacheProblem.empty()) Log::Warning("{}", job->cacheProblem);
  if (!job->error.empty()) {
    Log::Error("navigation mesh build failed: {}", job->error);
    Uninstall();
    return;
  }
  cache_.Remember(job->mesh);
  Finish(job->mesh, job->from, job->startedMs);
}

void NavigationSystem::EnsureBuilt() {
  if (!dirty_) return;
  if (settings_.buildInBackground)
    StartBackgroundBuild();
  else
    Build();
}

void NavigationSystem::Install(const std::shared_ptr<const BuiltNavMesh>& mesh) {
  const std::vector<Vec3> at = AgentPositions();  // before the old crowd goes
  crowd_.reset();
  query_.reset();
  nav_.reset();
  mesh_ = mesh;
  stats_.hash = mesh->hash;
  stats_.tiles = 0;
  stats_.bytes = mesh->Bytes();
  std::unique_ptr<dtNavMesh, DetourDeleter> nav(dtAllocNavMesh());
  dtNavMeshParams p{};
  std::memcpy(p.orig, mesh->origin, sizeof p.orig);
  p.tileWidth = mesh->tileWidth;
  p.tileHeight = mesh->tileHeight;
  p.maxTiles = mesh->maxTiles;
  p.maxPolys = mesh->maxPolys;
  if (!nav || dtStatusFailed(nav->init(&p))) {
    Log::Error("navigation mesh could not be set up");
    Uninstall();
    return;
  }
  // Detour writes links into tile data, so the mesh gets its own copy and the cached one stays pristine.
  for (const auto& t : mesh->tiles) {
    const int size = static_cast<int>(t.data.size());
    auto* copy = static_cast<unsigned char*>(dtAlloc(t.data.size(), DT_ALLOC_PERM));
    std::memcpy(copy, t.data.data(), t.data.size());
    if (dtStatusFailed(nav->addTile(copy, size, DT_TILE_FREE_DATA, 0, nullptr)))
      dtFree(copy);
    else
      ++stats_.tiles;
  }
  std::unique_ptr<dtNavMeshQuery, DetourDeleter> query(dtAllocNavMeshQuery());
  if (!query || dtStatusFailed(query->init(nav.get(), kQueryNodes))) {
    Log::Error("navigation query could not be set up");
    Uninstall();
    return;
  }
  nav_ = std::move(nav);
  query_ = std::move(query);
  RebuildCrowd(std::max({crowdCapacity_, settings_.agentCapacity, 1}), at);
}

void NavigationSystem::Uninstall() {
  for (NavMeshAgent* a : agents_) a->crowdIndex_ = -1;
  crowd_.reset();
  query_.reset();
  nav_.reset();
  mesh_.reset();
  stats_.tiles = 0;
  stats_.bytes = 0;
  stats_.hash = 0;
}

// --- Crowd

std::vector<Vec3> NavigationSystem::AgentPositions() const {
  std::vector<Vec3> at(agents_.size());
  for (size_t i = 0; i < agents_.size(); ++i) at[i] = NextPosition(*agents_[i]);
  return at;
}

void NavigationSystem::RebuildCrowd(int capacity, const std::vector<Vec3>& at) {
  for (NavMeshAgent* a : agents_) a->crowdIndex_ = -1;
  crowd_.reset(dtAllocCrowd());
  crowdCapacity_ = capacity;
  tails_.assign(static_cast<size_t>(capacity), Tail{});
  glides_.assign(static_cast<size_t>(capacity), Glide{});
  farStepping_.reserve(static_cast<size_t>(capacity));
  if (!crowd_ || !crowd_->init(capacity, settings_.maxAgentRadius, nav_.get())) {
    Log::Error("navigation crowd could not be set up");
    crowd_.reset();
    return;
  }
  dtObstacleAvoidanceParams avoid = *crowd_->getObstacleAvoidanceParams(0);
  avoid.velBias = 0.5f;
  avoid.adaptiveDivs = 5;
  avoid.adaptiveRings = 2;
  avoid.adaptiveDepth = 2;
  crowd_->setObstacleAvoidanceParams(0, &avoid);
  ApplyFilters();
  for (size_t i = 0; i < agents_.size(); ++i) {
    NavMeshAgent& a = *agents_[i];
    if (Place(a, at[i]) && a.hasDestination_) RequestMove(a);
  }
}

void NavigationSystem::ApplyFilters() {
  if (!crowd_) return;
  for (int i = 0; i < filterCount_; ++i) {
    dtQueryFilter* f = crowd_->getEditableFilter(i);
    f->setIncludeFlags(IncludeFlags(filterMasks_[i]));
    f->setExcludeFlags(0);
    for (int area = 0; area <= NavMesh::MaxArea; ++area) f->setAreaCost(area, areaCosts_[area]);
  }
}

int NavigationSystem::FilterIndex(int areaMask) {
  const unsigned short flags = IncludeFlags(areaMask);
  for (int i = 0; i < filterCount_; ++i)
    if (IncludeFlags(filterMasks_[i]) == flags) return i;
  if (filterCount_ == DT_CROWD_MAX_QUERY_FILTER_TYPE) {
    if (!warnedFilters_) Log::Warning("more than {} agent area masks in use; the rest walk all areas", filterCount_);
    warnedFilters_ = true;
    return 0;
  }
  filterMasks_[filterCount_++] = areaMask;
  ApplyFilters();
  return filterCount_ - 1;
}

void NavigationSystem::SetAreaCost(int area, float cost) {
  if (area < 0 || area > NavMesh::MaxArea) return;
  areaCosts_[area] = std::max(cost, 1e-3f);
  ApplyFilters();
}

float NavigationSystem::GetAreaCost(int area) const {
  return area >= 0 && area <= NavMesh::MaxArea ? areaCosts_[area] : 0.0f;
}

void NavigationSystem::AddAgent(NavMeshAgent& a) {
  if (a.slot_ >= 0) return;
  a.slot_ = static_cast<int>(agents_.size());
  agents_.push_back(&a);
  a.crowdIndex_ = -1;
  a.hasDestination_ = false;
  // A mesh about to be rebuilt would only hold the agent for a moment; it is placed after.
  if (crowd_ && !dirty_) Place(a, a.transform().GetPosition());
}

void NavigationSystem::RemoveAgent(NavMeshAgent& a) {
  if (a.slot_ < 0) return;
  TakeOff(a);
  NavMeshAgent* last = agents_.back();
  agents_[static_cast<size_t>(a.slot_)] = last;
  last->slot_ = a.slot_;
  agents_.pop_back();
  a.slot_ = -1;
  a.hasDestination_ = false;
}

void NavigationSystem::TakeOff(NavMeshAgent& a) {
  if (a.crowdIndex_ >= 0 && crowd_) crowd_->removeAgent(a.crowdIndex_);
  a.crowdIndex_ = -1;
}

bool NavigationSystem::Place(NavMeshAgent& a, Vec3 position) {
  if (!crowd_) return false;
  float pos[3], ext[3], nearest[3];
  ToArray(position, pos);
  ToArray(settings_.placementExtents, ext);
  sampleFilter_->setIncludeFlags(IncludeFlags(a.areaMask));
  dtPolyRef ref = 0;
  if (dtStatusFailed(query_->findNearestPoly(pos, ext, sampleFilter_.get(), &ref, nearest)) || !ref) return false;
  dtCrowdAgentParams params{};
  params.height = 1;  // SyncParams fills in the real values
  params.radius = 0.5f;
  int index = crowd_->addAgent(nearest, &params);
  if (index < 0) {
    // Full: move everyone to a crowd twice the size, then put this one where it was asked.
    RebuildCrowd(crowdCapacity_ * 2, AgentPositions());
    if (!crowd_) return false;
    TakeOff(a);
    index = crowd_->addAgent(nearest, &params);
    if (index < 0) return false;
  }
  a.crowdIndex_ = index;
  tails_[static_cast<size_t>(index)].count = -1;
  glides_[static_cast<size_t>(index)] = Glide{};
  SyncParams(a);
  const Vec3 at = ToVec(nearest);
  if (a.updatePosition) a.transform().SetPosition(at);
  a.lastPosition_ = a.updatePosition ? at : a.transform().GetPosition();
  return true;
}

bool NavigationSystem::RequestMove(NavMeshAgent& a) {
  if (!crowd_ || a.crowdIndex_ < 0) return false;
  float target[3], ext[3], nearest[3];
  ToArray(a.destination_, target);
  ToArray(settings_.destinationExtents, ext);
  sampleFilter_->setIncludeFlags(IncludeFlags(a.areaMask));
  dtPolyRef ref = 0;
  if (dtStatusFailed(query_->findNearestPoly(target, ext, sampleFilter_.get(), &ref, nearest)) || !ref) return false;
  a.destination_ = ToVec(nearest);
  return crowd_->requestMoveTarget(a.crowdIndex_, ref, nearest);
}

void NavigationSystem::SyncParams(NavMeshAgent& a, bool shortcut) {
  dtCrowdAgent* ag = crowd_->getEditableAgent(a.crowdIndex_);
  dtCrowdAgentParams p{};
  p.radius = std::clamp(a.radius, 0.05f, settings_.maxAgentRadius);
  p.height = std::max(a.height, 0.1f);
  p.maxAcceleration = std::max(a.acceleration, 0.0f);
  p.collisionQueryRange = p.radius * kCollisionRangeRadii;
  p.pathOptimizationRange = p.radius * 30.0f;
  // No separation: Detour's pushes agents apart across the whole query range, so idle agents
  // metres apart keep each other from their goals. Avoidance and collision still apply.
  p.separationWeight = 0.0f;
  p.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OBSTACLE_AVOIDANCE | DT_CROWD_OPTIMIZE_TOPO;
  if (shortcut) p.updateFlags |= DT_CROWD_OPTIMIZE_VIS;
  p.obstacleAvoidanceType = 0;
  p.queryFilterType = static_cast<unsigned char>(FilterIndex(a.areaMask));
  p.userData = &a;

  // Brake once the path left is within the stopping distance: the agent slows at its
  // acceleration and comes to rest inside it, about v^2 / 2a further on (attacks that need
  // the target "within the stopping distance" rely on it). The corners are those of the
  // path as last planned; a destination moved since (a target followed by re-requesting it
  // every frame, whose new path is not planned yet) adds the straight step from their end.
  float speed = std::max(a.speed, 0.0f);
  const bool planned = HeadsForTarget(ag->targetState) && ag->ncorners > 0 &&
                       (ag->cornerFlags[ag->ncorners - 1] & DT_STRAIGHTPATH_END);
  if (a.stopped_) {
    speed = 0;
  } else if (planned) {
    float left = std::sqrt(dtVdist2DSqr(ag->npos, ag->cornerVerts));
    for (int i = 1; i < ag->ncorners; ++i) left += std::sqrt(dtVdist2DSqr(&ag->cornerVerts[(i - 1) * 3], &ag->cornerVerts[i * 3]));
    float goal[3];
    ToArray(a.destination_, goal);
    left += std::sqrt(dtVdist2DSqr(&ag->cornerVerts[(ag->ncorners - 1) * 3], goal));
    if (a.stoppingDistance > 0) {
      if (left <= a.stoppingDistance) speed = 0;
    } else {
      // No stopping distance: arrive on the destination itself, v = sqrt(2 a d).
      speed = left <= 0.01f ? 0.0f : std::min(speed, std::sqrt(2.0f * p.maxAcceleration * left));
    }
  }
  p.maxSpeed = speed;
  crowd_->updateAgentParameters(a.crowdIndex_, &p);
}

void NavigationSystem::LateUpdate(float dt) {
  TakeBackgroundBuild(false);
  if (!crowd_ || dt <= 0) return;
  // Who steps every frame: agents near the main camera or in front of it.
  const int interval = std::max(settings_.lodInterval, 1);
  const Camera* camera = interval > 1 ? Camera::Main() : nullptr;
  Vec3 eye, ahead;
  if (camera) {
    eye = camera->transform().GetPosition();
    ahead = camera->transform().Forward();
  }
  const float near2 = settings_.lodNearDistance * settings_.lodNearDistance;
  const float view2 = settings_.lodViewDistance * settings_.lodViewDistance;
  auto isFar = [&](Vec3 p) {
    if (!camera) return false;
    const Vec3 d = p - eye;
    const float d2 = d.SqrMagnitude();
    if (d2 <= near2) return false;
    return d2 > view2 || Vec3::Dot(d, ahead) < 0.5f * std::sqrt(d2);  // outside a 120 degree cone
  };
  const int turn = static_cast<int>(lodFrame_++ % interval);
  farStepping_.clear();

  for (size_t i = 0; i < agents_.size(); ++i) {
    NavMeshAgent& a = *agents_[i];
    if (a.crowdIndex_ < 0) {
      if (!dirty_ && Place(a, a.transform().GetPosition()) && a.hasDestination_) RequestMove(a);
      if (a.crowdIndex_ < 0) continue;
    } else if (a.updatePosition) {
      const Vec3 p = a.transform().GetPosition();
      if ((p - a.lastPosition_).SqrMagnitude() > kMovedSqr) {
        // Moved from outside: start again from there, still heading for the destination.
        TakeOff(a);
        if (!Place(a, p)) continue;
        if (a.hasDestination_) RequestMove(a);
      }
    }
    Glide& g = glides_[static_cast<size_t>(a.crowdIndex_)];
    // A path being planned is fetched within two crowd steps of being ready or dropped, so
    // its agent steps every frame until it has it.
    g.far = !IsPending(crowd_->getAgent(a.crowdIndex_)->targetState) && isFar(a.transform().GetPosition());
    const bool steps = !g.far || a.crowdIndex_ % interval == turn;
    if (g.far && steps) farStepping_.push_back(a.crowdIndex_);
    if (!steps) continue;
    // A far agent's step stands for several frames, so it always looks for a shortcut.
    SyncParams(a, g.far || (a.crowdIndex_ + lodFrame_) % kShortcutInterval == 0);
    ++stats_.agentSteps;
  }
  std::sort(farStepping_.begin(), farStepping_.end());
  // The frame's step for those that step every frame, then one as long as `interval` frames
  // for the far agents whose turn it is; the others sit both out.
  auto activate = [&](bool far) {
    for (NavMeshAgent* a : agents_)
      if (a->crowdIndex_ >= 0) crowd_->getEditableAgent(a->crowdIndex_)->active = !glides_[static_cast<size_t>(a->crowdIndex_)].far && !far;
    if (far)
      for (int index : farStepping_) crowd_->getEditableAgent(index)->active = true;
  };
  if (camera) activate(false);
  crowd_->update(dt, nullptr);
  if (!farStepping_.empty()) {
    activate(true);
    crowd_->update(dt * static_cast<float>(interval), nullptr);
  }
  if (camera)
    for (NavMeshAgent* a : agents_)
      if (a->crowdIndex_ >= 0) crowd_->getEditableAgent(a->crowdIndex_)->active = true;

  for (NavMeshAgent* ap : agents_) {
    NavMeshAgent& a = *ap;
    if (a.crowdIndex_ < 0) continue;
    const dtCrowdAgent* ag = crowd_->getAgent(a.crowdIndex_);
    Transform& t = a.transform();
    if (a.updatePosition) {
      Glide& g = glides_[static_cast<size_t>(a.crowdIndex_)];
      Vec3 p = ToVec(ag->npos);
      if (g.far) {
        if (std::binary_search(farStepping_.begin(), farStepping_.end(), a.crowdIndex_) || g.frame >= interval) {
          g.from = t.GetPosition();
          g.to = p;
          g.frame = 0;
        }
        ++g.frame;
        p = g.frame >= interval ? g.to : g.from + (g.to - g.from) * (static_cast<float>(g.frame) / static_cast<float>(interval));
      } else {
        g.frame = interval;  // a glide starts afresh when it next goes far
      }
      t.SetPosition(p);
      a.lastPosition_ = p;
    }
    if (a.updateRotation) {
      const Vec3 v{ag->vel[0], 0.0f, ag->vel[2]};
      if (v.SqrMagnitude() > 0.01f) {
        const Quat from = t.GetRotation();
        const Quat to = Quat::LookRotation(v);
        const float angle = Quat::Angle(from, to);
        const float step = std::max(a.angularSpeed, 0.0f) * dt;
        t.SetRotation(angle <= step ? to : Quat::Slerp(from, to, step / angle));
      }
    }
  }
}

void NavigationSystem::EndFrame() {
  TakeBackgroundBuild(false);
  EnsureBuilt();
}

// --- Agent operations

bool NavigationSystem::SetDestination(NavMeshAgent& a, Vec3 target) {
  if (a.slot_ < 0) return false;
  EnsureBuilt();
  if (a.crowdIndex_ < 0 && !Place(a, a.transform().GetPosition())) return false;
  if (a.hasDestination_ && a.askedMask_ == a.areaMask && (target - a.asked_).SqrMagnitude() <= kSameTargetSqr) {
    if (HeadsForTarget(crowd_->getAgent(a.crowdIndex_)->targetState)) return true;
  }
  const Vec3 previous = a.destination_;
  a.destination_ = target;
  if (!RequestMove(a)) {
    a.destination_ = previous;
    return false;
  }
  a.hasDestination_ = true;
  a.asked_ = target;
  a.askedMask_ = a.areaMask;
  return true;
}

void NavigationSystem::ResetPath(NavMeshAgent& a) {
  a.hasDestination_ = false;
  if (crowd_ && a.crowdIndex_ >= 0) crowd_->resetMoveTarget(a.crowdIndex_);
}

bool NavigationSystem::PathPending(const NavMeshAgent& a) const {
  if (!crowd_ || a.crowdIndex_ < 0 || !a.hasDestination_) return false;
  return IsPending(crowd_->getAgent(a.crowdIndex_)->targetState);
}

bool NavigationSystem::PathFailed(const NavMeshAgent& a) const {
  if (!crowd_ || a.crowdIndex_ < 0 || !a.hasDestination_) return false;
  return crowd_->getAgent(a.crowdIndex_)->targetState == DT_CROWDAGENT_TARGET_FAILED;
}

namespace {

// Length of the straight path from `from` through `path` to `target`, finished in a straight
// line when it has more corners than are walked.
float StraightPathLength(const dtNavMeshQuery& query, const float* from, const float* target, const dtPolyRef* path,
                         int count) {
  float verts[kMaxCorners * 3];
  unsigned char flags[kMaxCorners];
  dtPolyRef polys[kMaxCorners];
  int n = 0;
  query.findStraightPath(from, target, path, count, verts, flags, polys, &n, kMaxCorners);
  float total = 0;
  const float* at = from;
  for (int i = 0; i < n; ++i) {
    total += dtVdist(at, &verts[i * 3]);
    at = &verts[i * 3];
  }
  if (n == 0 || !(flags[n - 1] & DT_STRAIGHTPATH_END)) total += dtVdist(at, target);
  return total;
}

}  // namespace

float NavigationSystem::CorridorLength(const NavMeshAgent& a) const {
  if (!a.hasDestination_) return 0.0f;
  if (!crowd_ || a.crowdIndex_ < 0) return kInf;
  const dtCrowdAgent* ag = crowd_->getAgent(a.crowdIndex_);
  if (ag->targetState != DT_CROWDAGENT_TARGET_VALID) return kInf;
  float verts[kMaxCorners * 3];
  unsigned char flags[kMaxCorners];
  dtPolyRef polys[kMaxCorners];
  auto& corridor = const_cast<dtPathCorridor&>(ag->corridor);
  const int n = corridor.findCorners(verts, flags, polys, kMaxCorners, query_.get(),
                                     crowd_->getFilter(ag->params.queryFilterType));
  float total = 0;
  const float* from = ag->npos;
  for (int i = 0; i < n; ++i) {
    total += dtVdist(from, &verts[i * 3]);
    from = &verts[i * 3];
  }
  if (n == 0 || !(flags[n - 1] & DT_STRAIGHTPATH_END)) total += dtVdist(from, corridor.getTarget());
  return total;
}

// Pedestrians ask every frame. The crowd found the first corners of the path in its last
// update (they are what it steers by); past them the walk from the last one to the end of the
// corridor is remembered until that stretch of the corridor changes, as the shortest path
// from a corner on is the rest of the shortest path through it.
float NavigationSystem::RemainingDistance(const NavMeshAgent& a) const {
  if (!a.hasDestination_) return 0.0f;
  if (!crowd_ || a.crowdIndex_ < 0) return kInf;
  const dtCrowdAgent* ag = crowd_->getAgent(a.crowdIndex_);
  if (ag->targetState != DT_CROWDAGENT_TARGET_VALID) return kInf;
  const int n = ag->ncorners;
  if (ag->state != DT_CROWDAGENT_STATE_WALKING || n == 0) return CorridorLength(a);
  float total = dtVdist(ag->npos, ag->cornerVerts);
  for (int i = 1; i < n; ++i) total += dtVdist(&ag->cornerVerts[(i - 1) * 3], &ag->cornerVerts[i * 3]);
  if (ag->cornerFlags[n - 1] & DT_STRAIGHTPATH_END) return total;

  // The corridor from the polygon entered at the last corner on.
  const dtPathCorridor& corridor = ag->corridor;
  const dtPolyRef* path = corridor.getPath();
  const int pathCount = corridor.getPathCount();
  const dtPolyRef entered = ag->cornerPolys[n - 1];
  int k = 0;
  while (k < pathCount && path[k] != entered) ++k;
  if (k == pathCount) return CorridorLength(a);  // the corridor changed under the corners
  const float* corner = &ag->cornerVerts[(n - 1) * 3];
  const float* target = corridor.getTarget();
  const int count = pathCount - k;
  Tail& tail = tails_[static_cast<size_t>(a.crowdIndex_)];
  const bool same = tail.count == count && std::memcmp(tail.from, corner, sizeof tail.from) == 0 &&
                    std::memcmp(tail.target, target, sizeof tail.target) == 0 &&
                    std::memcmp(tail.path, path + k, sizeof(dtPolyRef) * static_cast<size_t>(count)) == 0;
  if (!same) {
    tail.length = StraightPathLength(*query_, corner, target, path + k, count);
    tail.count = count <= kMaxCorridor ? count : -1;
    dtVcopy(tail.from, corner);
    dtVcopy(tail.target, target);
    if (tail.count > 0) std::memcpy(tail.path, path + k, sizeof(dtPolyRef) * static_cast<size_t>(count));
  }
  return total + tail.length;
}

Vec3 NavigationSystem::DesiredVelocity(const NavMeshAgent& a) const {
  if (!crowd_ || a.crowdIndex_ < 0) return {};
  return ToVec(crowd_->getAgent(a.crowdIndex_)->dvel);
}

Vec3 NavigationSystem::Velocity(const NavMeshAgent& a) const {
  if (!crowd_ || a.crowdIndex_ < 0) return {};
  return ToVec(crowd_->getAgent(a.crowdIndex_)->vel);
}

Vec3 NavigationSystem::NextPosition(const NavMeshAgent& a) const {
  if (!crowd_ || a.crowdIndex_ < 0) return a.transform().GetPosition();
  return ToVec(crowd_->getAgent(a.crowdIndex_)->npos);
}

bool NavigationSystem::Warp(NavMeshAgent& a, Vec3 position) {
  if (a.slot_ < 0) return false;
  EnsureBuilt();
  if (!crowd_) return false;
  float pos[3], ext[3], nearest[3];
  ToArray(position, pos);
  ToArray(settings_.placementExtents, ext);
  sampleFilter_->setIncludeFlags(IncludeFlags(a.areaMask));
  dtPolyRef ref = 0;
  if (dtStatusFailed(query_->findNearestPoly(pos, ext, sampleFilter_.get(), &ref, nearest)) || !ref) return false;
  TakeOff(a);
  a.hasDestination_ = false;
  return Place(a, ToVec(nearest));
}

// --- Queries

bool NavigationSystem::SamplePosition(Vec3 source, NavMeshHit& hit, float maxDistance, int areaMask) {
  hit = NavMeshHit{};
  EnsureBuilt();
  if (!query_ || !(maxDistance >= 0)) return false;
  const float reach = std::max(maxDistance, 1e-3f);
  const float ext[3] = {reach, reach, reach};
  float pos[3], nearest[3];
  ToArray(source, pos);
  sampleFilter_->setIncludeFlags(IncludeFlags(areaMask));
  dtPolyRef ref = 0;
  if (dtStatusFailed(query_->findNearestPoly(pos, ext, sampleFilter_.get(), &ref, nearest)) || !ref) return false;
  const Vec3 p = ToVec(nearest);
  const float d = (p - source).Magnitude();
  if (d > maxDistance) return false;
  const dtMeshTile* tile = nullptr;
  const dtPoly* poly = nullptr;
  nav_->getTileAndPolyByRefUnsafe(ref, &tile, &poly);
  hit.position = p;
  hit.distance = d;
  hit.hit = true;
  hit.mask = NavMesh::AreaMask(poly->getArea());
  return true;
}

bool NavMesh::SamplePosition(Vec3 source, NavMeshHit& hit, float maxDistance, int areaMask) {
  NavigationSystem* nav = NavigationSystem::Current();
  if (!nav) {
    hit = NavMeshHit{};
    return false;
  }
  return nav->SamplePosition(source, hit, maxDistance, areaMask);
}

void RegisterNavigationTypes(World& world) {
  world.RegisterComponent<NavMeshAgent>();
  world.RegisterComponent<NavMeshSource>();
}
