#pragma once
// The navigation backend: builds a tiled Recast mesh from the enabled NavMeshSource
// components, answers nearest-point queries with Detour and runs every enabled NavMeshAgent
// in a Detour crowd during the late update (after gameplay Update has set destinations).
//
// When the mesh builds: adding, enabling, disabling or destroying a source (or calling its
// MarkChanged) marks the mesh out of date. It is rebuilt at the end of that frame, or earlier
// by the first query that needs it (SamplePosition, SetDestination, Warp), or when the app
// calls Build() (say behind a loading screen). A build first looks for a mesh built from the
// same input (the sources' world-space geometry and the build settings, hashed): in memory,
// then in the cache folder when one is set. Only on a miss are the tiles built, in parallel.
// With buildInBackground the file and the build are a worker's: frames go on without a mesh
// (queries find none, agents wait) until it is ready, and it is installed at the start of a
// late update or at the end of a frame.
//
// Agents: an enabled agent is put on the mesh at its object's position (once a mesh exists);
// a rebuild puts every agent back on the new mesh and asks again for its destination.
//
// Level of detail: an agent far from the main camera, or out of its view, takes a crowd step
// only every lodInterval frames (agents in turn), as long as the frames it stands for; its
// object glides there over those frames. Such a step sees only the agents stepping with it.
//
// Queries and agents run on the main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/World.h"
#include "platform/navigation/NavMesh.h"
#include "runtime/navigation/NavMeshBuilder.h"
#include "runtime/navigation/NavMeshCache.h"
#include "runtime/navigation/TaskPool.h"

class NavMeshAgent;
class NavMeshSource;
class dtNavMesh;
class dtNavMeshQuery;
class dtCrowd;
class dtQueryFilter;

struct NavigationSettings {
  NavMeshBuildSettings build;
  /// Folder for cached meshes; empty keeps them in memory only.
  std::string cacheFolder;
  /// Reads or builds a mesh missing from memory on a worker thread, so that no frame waits
  /// for it (the window). Off: the query or end of frame that needs it waits, so a run's
  /// frames do not depend on thread timing (headless runs, tests).
  bool buildInBackground = false;
  /// Meshes kept in memory (a few scenes' worth).
  size_t memoryCacheEntries = 4;
  /// Threads that build tiles; 0 means one per core.
  int buildThreads = 0;
  /// Agents the crowd holds before it grows (growing re-plans every agent once).
  int agentCapacity = 128;
  /// Largest agent radius the crowd handles; larger radii are clamped to it.
  float maxAgentRadius = 1.0f;
  /// Half extents of the box searched for the mesh under an agent being placed, in metres.
  Vec3 placementExtents{1.0f, 2.0f, 1.0f};
  /// Half extents of the box searched for the mesh near a destination.
  Vec3 destinationExtents{4.0f, 4.0f, 4.0f};
  /// Frames between the crowd steps of an agent far from the main camera (1: every agent
  /// every frame; so, too, without a main camera). The window uses 4; headless runs keep 1,
  /// so that their lines stay those of every agent stepping every frame.
  int lodInterval = 1;
  /// Agents within this of the main camera step every frame, metres...
  float lodNearDistance = 30.0f;
  /// ...and so do those within this in front of it (a cone wider than any view).
  float lodViewDistance = 90.0f;
};

struct NavigationStats {
  int coldBuilds = 0;   // tiles built from geometry
  int memoryHits = 0;   // mesh taken from memory
  int diskHits = 0;     // mesh read from the cache folder
  int tiles = 0;        // tiles of the mesh in use
  size_t bytes = 0;     // Detour data of the mesh in use
  double lastBuildMilliseconds = 0;  // the last build, cold or cached
  uint64_t hash = 0;    // input hash of the mesh in use
  long long agentSteps = 0;  // crowd steps taken by agents, one per agent and step
};

class NavigationSystem final : public System {
 public:
  /// Joins the world's frame loop and becomes Current(); sources and agents already enabled
  /// in the world are picked up.
  explicit NavigationSystem(World& world, NavigationSettings settings = {});
  ~NavigationSystem() override;
  NavigationSystem(const NavigationSystem&) = delete;
  NavigationSystem& operator=(const NavigationSystem&) = delete;

  /// The most recently created live system, or nullptr.
  static NavigationSystem* Current();

  /// Builds the mesh from the enabled sources now (from the cache when possible); a build on
  /// the worker is waited for first.
  void Build();
  /// True while the worker reads or builds a mesh.
  bool BuildingInBackground() const { return job_ != nullptr; }
  /// Drops the mesh in use (the cache keeps it); agents stay enabled and go back on the next mesh.
  void Unload() { Uninstall(); }
  /// True when sources changed since the last build.
  bool NeedsBuild() const { return dirty_; }
  bool HasNavMesh() const { return nav_ != nullptr; }
  const NavigationStats& Stats() const { return stats_; }
  const NavigationSettings& Settings() const { return settings_; }
  /// Forgets the meshes kept in memory (files in the cache folder stay).
  void ClearMemoryCache() { cache_.ClearMemory(); }
  const NavMeshCache& Cache() const { return cache_; }
  /// Relative cost of walking a metre on an area (1 by default); paths prefer cheap areas.
  void SetAreaCost(int area, float cost);
  float GetAreaCost(int area) const;
  /// Enabled agents and sources known to the system.
  size_t AgentCount() const { return agents_.size(); }
  size_t SourceCount() const { return sources_.size(); }
  int BuildThreadCount() const { return pool_.ThreadCount(); }

  bool SamplePosition(Vec3 source, NavMeshHit& hit, float maxDistance, int areaMask);
  /// The agent's remaining distance found the slow way, walking its corridor corner by corner
  /// from where it stands; RemainingDistance answers the same from what the crowd already
  /// knows (tests compare the two).
  float CorridorLength(const NavMeshAgent& a) const;

  void LateUpdate(float scaledDelta) override;
  void EndFrame() override;

 private:
  friend class NavMeshAgent;
  friend class NavMeshSource;
  struct Tail;  // a remembered walk from the crowd's last corner to the corridor's end
  struct Job;   // a mesh read or built on the worker
  struct DetourDeleter {
    void operator()(dtNavMesh* p) const;
    void operator()(dtNavMeshQuery* p) const;
    void operator()(dtCrowd* p) const;
  };

  // Components call these.
  void AddSource(NavMeshSource& s);
  void RemoveSource(NavMeshSource& s);
  void MarkDirty() { dirty_ = true; }
  void AddAgent(NavMeshAgent& a);
  void RemoveAgent(NavMeshAgent& a);
  bool SetDestination(NavMeshAgent& a, Vec3 target);
  void ResetPath(NavMeshAgent& a);
  bool PathPending(const NavMeshAgent& a) const;
  bool PathFailed(const NavMeshAgent& a) const;
  float RemainingDistance(const NavMeshAgent& a) const;
  Vec3 DesiredVelocity(const NavMeshAgent& a) const;
  Vec3 Velocity(const NavMeshAgent& a) const;
  Vec3 NextPosition(const NavMeshAgent& a) const;
  bool Warp(NavMeshAgent& a, Vec3 position);

  void EnsureBuilt();
  /// Hands the mesh's file and build to the worker (memory hits install at once).
  void StartBackgroundBuild();
  /// Installs what the worker made once it is done (wait: until it is).
  void TakeBackgroundBuild(bool wait);
  /// Puts a mesh in use and says where it came from.
  void Finish(const std::shared_ptr<const BuiltNavMesh>& mesh, NavMeshCache::Source from, double startedMs);
  void CollectInput(NavMeshInput& input, uint64_t& hash) const;
  void Install(const std::shared_ptr<const BuiltNavMesh>& mesh);
  void Uninstall();
  /// Where every agent stands (simulated position when on a crowd), in agent order.
  std::vector<Vec3> AgentPositions() const;
  /// Makes a crowd of the given capacity on the current mesh and puts every agent back on
  /// it at its position in `at`, asking again for its destination.
  void RebuildCrowd(int capacity, const std::vector<Vec3>& at);
  bool Place(NavMeshAgent& a, Vec3 position);
  void TakeOff(NavMeshAgent& a);
  bool RequestMove(NavMeshAgent& a);
  int FilterIndex(int areaMask);
  void ApplyFilters();
  /// Copies the agent's settings to its crowd agent; `shortcut`: this step looks for a
  /// straight shortcut along its corridor.
  void SyncParams(NavMeshAgent& a, bool shortcut = true);

  World& world_;
  NavigationSettings settings_;
  TaskPool pool_;
  NavMeshCache cache_;
  NavigationStats stats_;
  std::shared_ptr<const BuiltNavMesh> mesh_;
  std::unique_ptr<dtNavMesh, DetourDeleter> nav_;
  std::unique_ptr<dtNavMeshQuery, DetourDeleter> query_;
  std::unique_ptr<dtCrowd, DetourDeleter> crowd_;
  std::unique_ptr<dtQueryFilter> sampleFilter_;
  std::unique_ptr<Job> job_;
  int crowdCapacity_ = 0;
  std::vector<NavMeshSource*> sources_;
  std::vector<NavMeshAgent*> agents_;
  mutable std::vector<Tail> tails_;  // by crowd index
  /// An agent stepping less often: where its object glides from and to, and how far along.
  struct Glide {
    bool far = false;
    int frame = 1 << 30;  // frames since its last step; none in progress at first
    Vec3 from, to;
  };
  std::vector<Glide> glides_;  // by crowd index
  std::vector<int> farStepping_;  // this frame's far agents that step, by crowd index
  long long lodFrame_ = 0;
  float areaCosts_[NavMesh::MaxArea + 1];
  int filterMasks_[16];  // area mask of each crowd filter in use
  int filterCount_ = 0;
  bool dirty_ = false;
  bool building_ = false;
  bool warnedFilters_ = false;
};

/// Registers the navigation component types so scene files can name them.
void RegisterNavigationTypes(World& world);
