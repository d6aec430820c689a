#pragma once
// Builds the city when its object wakes, from a few numbers, so the scene file stays small:
//   {"name": "City", "components": [{"type": "CityGenerator", "seed": 7, "blocksPerSide": 8}]}
//
// Layout (x east, z north, centred on the generator's object; move that object to place the
// city, but keep it unturned and unscaled, as the rectangles below are axis-aligned): a square
// grid of blocksPerSide x blocksPerSide blocks, each blockSize across, with a two-way street
// of roadWidth on every grid line, the outer ring included. Every block has a sidewalk ring of
// sidewalkWidth round a lot; a lot carries a grid of buildings, or is an open park (parkChance
// per block, drawn from the seed). All walkable surfaces are flat with their top at the
// generator's height, over a ground collider that reaches kGroundMargin beyond the city.
//
// Objects created under the generator, in this order (names are unique within their parent):
//   Ground                       static BoxCollider under everything
//   Streets                      the RoadNetwork
//     Intersection_k_l           road, navigation area 2
//     RoadX_k_l / RoadZ_k_l      street segment east of x-line k on z-line l / north of z-line
//                                l on x-line k; navigation area 2
//     CrossingX_k_l_W/E, CrossingZ_k_l_S/N
//                                pedestrian crossings at both ends of every inner segment,
//                                navigation area 1, so sidewalks join across streets
//   Blocks
//     Block_i_j                  i along x, j along z, from the south-west corner
//       Sidewalk_S/E/N/W         navigation area 1
//       Lot or Park              navigation area 1
//       Building_n               static BoxCollider, box MeshRenderer, navigation obstacle,
//                                tag "Untagged", on buildingLayer
// Surfaces carry a thin box MeshRenderer too. Materials are looked up by name among the
// world's Material assets; a name that names none is drawn without a material (warned once);
// an empty name asks for none.
//
// Traffic: two lanes per street segment (right-hand traffic), each ending a crossing's width
// before the intersection, joined through every intersection by connector lanes: the end of
// each street lane links to one connector per way out (straight on, left, right; a grid has
// no dead ends, so never back), and each connector links to the street lane it leads into.
// Street lanes come first in RoadNetwork::lanes (StreetLaneCount()), connectors after them.
// Sidewalk points lie along the middle of every sidewalk, about sidewalkPointSpacing apart.
//
// Numbers out of range are corrected with a warning when the city is built. Randomness comes
// from the seed alone (never the engine's Random): the same numbers give the same city.
//
// Looks that play never touches (kerbs, street lamps, benches, bins, hydrants, park trees,
// ledges, roof edges and rooftop boxes) are not objects: Decor() lists them for the renderer,
// built on its first call, so a headless run never makes them and they have no colliders.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Engine.h"
#include "platform/render/Material.h"
#include "platform/render/MeshRenderer.h"
#include "platform/traffic/RoadNetwork.h"

/// An edge of a block.
enum class CitySide { South, East, North, West };  // -z, +x, +z, -x
inline std::vector<std::string_view> EnumNames(CitySide) { return {"South", "East", "North", "West"}; }

/// A world-space rectangle on the ground plane.
struct CityRect {
  float minX = 0, maxX = 0, minZ = 0, maxZ = 0;
  float Width() const { return maxX - minX; }
  float Depth() const { return maxZ - minZ; }
  bool Contains(Vec3 p) const { return p.x >= minX && p.x <= maxX && p.z >= minZ && p.z <= maxZ; }
};

/// One drawn piece of the city's furniture, in world space.
struct CityDecorPiece {
  MeshShape shape = MeshShape::Box;
  Vec3 position;
  Quat rotation;
  Vec3 size = Vec3::One();
  const Material* material = nullptr;
};

/// The pieces of one block (or street ring) and a sphere holding them all, for culling.
struct CityDecorGroup {
  Vec3 centre;
  float radius = 0;
  size_t first = 0, count = 0;
};

struct CityDecor {
  std::vector<CityDecorPiece> pieces;
  std::vector<CityDecorGroup> groups;
};

class CityGenerator : public Component {
  COMPONENT(CityGenerator)
 public:
  /// Navigation areas of the generated surfaces (see NavMesh.h).
  static constexpr int kSidewalkArea = 1;
  static constexpr int kRoadArea = 2;
  /// How far the ground collider reaches beyond the city, in metres.
  static constexpr float kGroundMargin = 100.0f;

  int blocksPerSide = 8;
  /// Metres across one block, kerb to kerb (sidewalks included).
  float blockSize = 68.0f;
  /// Metres across a street: two lanes, one each way.
  float roadWidth = 8.0f;
  float sidewalkWidth = 3.0f;
  /// Metres along the street of each pedestrian crossing.
  float crossingWidth = 3.0f;
  /// Buildings per lot: this many along each side.
  int buildingsPerBlockSide = 2;
  float minBuildingHeight = 8.0f;
  float maxBuildingHeight = 45.0f;
  /// Chance that a block is an open park instead of buildings.
  float parkChance = 0.1f;
  int seed = 1;
  /// Metres per second on every lane.
  float speedLimit = 12.0f;
  float sidewalkPointSpacing = 10.0f;
  std::string buildingMaterial = "Building";
  std::string roadMaterial = "Road";
  std::string sidewalkMaterial = "Sidewalk";
  std::string parkMaterial = "Park";
  /// Material of the pedestrian crossings (empty: the road's).
  std::string crossingMaterial;
  int buildingLayer = 0;

  static void Describe(TypeBuilder<CityGenerator>& b) {
    b.Field("blocksPerSide", &CityGenerator::blocksPerSide)
        .Field("blockSize", &CityGenerator::blockSize)
        .Field("roadWidth", &CityGenerator::roadWidth)
        .Field("sidewalkWidth", &CityGenerator::sidewalkWidth)
        .Field("crossingWidth", &CityGenerator::crossingWidth)
        .Field("buildingsPerBlockSide", &CityGenerator::buildingsPerBlockSide)
        .Field("minBuildingHeight", &CityGenerator::minBuildingHeight)
        .Field("maxBuildingHeight", &CityGenerator::maxBuildingHeight)
        .Field("parkChance", &CityGenerator::parkChance)
        .Field("seed", &CityGenerator::seed)
        .Field("speedLimit", &CityGenerator::speedLimit)
        .Field("sidewalkPointSpacing", &CityGenerator::sidewalkPointSpacing)
        .Field("buildingMaterial", &CityGenerator::buildingMaterial)
        .Field("roadMaterial", &CityGenerator::roadMaterial)
        .Field("sidewalkMaterial", &CityGenerator::sidewalkMaterial)
        .Field("parkMaterial", &CityGenerator::parkMaterial)
        .Field("crossingMaterial", &CityGenerator::crossingMaterial)
        .Field("buildingLayer", &CityGenerator::buildingLayer);
  }

  void Awake() override;

  // Queries for scene setup (spawn points, missions). Until the city is built they answer
  // from the current numbers; the lane queries need the built network (invalid before).

  /// True once Awake has built the city.
  bool Generated() const { return generated_; }
  /// The city's extent on the ground (streets included, ground margin not).
  CityRect Bounds() const;
  /// Blocks along each side, after correction.
  int BlockCount() const { return Plan().blocks; }
  /// The ground rectangle of block (bx, bz), sidewalks included.
  CityRect BlockRect(int bx, int bz) const;
  /// The centre of block (bx, bz) at ground height.
  Vec3 BlockCenter(int bx, int bz) const;
  /// True when block (bx, bz) is a park.
  bool IsPark(int bx, int bz) const;
  /// A point on the middle line of a block's sidewalk, from t = 0 at one corner of that side
  /// to 1 at the next, round the block: South runs west to east, East south to north, North
  /// east to west, West north to south.
  Vec3 SidewalkPoint(int bx, int bz, CitySide side, float t) const;
  /// A sidewalk point drawn from `pointSeed` (and the city's seed).
  Vec3 RandomSidewalkPoint(uint32_t pointSeed) const;
  /// A place on a street lane drawn from `pointSeed`, uniform by length, facing along the lane.
  LanePoint RandomStreetPoint(uint32_t pointSeed) const;
  /// The nearest place on any lane; with a heading, lanes running against it are avoided.
  LanePoint NearestStreetPoint(Vec3 p, Vec3 heading = Vec3::Zero()) const;
  /// The network built (nullptr before).
  RoadNetwork* Network() const { return network_.Get(); }
  /// Lanes of street segments, at the front of the network's lanes.
  int StreetLaneCount() const { return streetLanes_; }
  /// The furniture, trees, kerbs and roof edges (empty before the city is built).
  const CityDecor& Decor() const;
  /// The street plan seen from above over Bounds(), `size` pixels square (RGBA, row 0 at the
  /// south edge, column 0 at the west): streets with their middle line, sidewalks, lots,
  /// buildings and parks, in the colours below.
  void PlanPicture(int size, std::vector<uint8_t>& rgba) const;
  static constexpr uint8_t kPlanStreet[3] = {246, 244, 236};
  static constexpr uint8_t kPlanSidewalk[3] = {196, 192, 184};
  static constexpr uint8_t kPlanBuilding[3] = {140, 128, 118};
  static constexpr uint8_t kPlanLot[3] = {172, 166, 156};
  static constexpr uint8_t kPlanPark[3] = {132, 178, 112};

  /// The numbers the city is built from, after correction.
  struct Layout {
    int blocks = 1;
    float block = 0, road = 0, sidewalk = 0, crossing = 0;
    int buildingsPerSide = 1;
    float minHeight = 0, maxHeight = 0;
    float parkChance = 0, speedLimit = 0, pointSpacing = 0;
    /// Block plus street, and the whole city's width.
    float Pitch() const { return block + road; }
    float Extent() const { return static_cast<float>(blocks) * block + static_cast<float>(blocks + 1) * road; }
    /// Local coordinate (from the city's centre) of the middle of grid line k.
    float Line(int k) const { return -Extent() / 2 + road / 2 + static_cast<float>(k) * Pitch(); }
  };

 private:
  /// A building's footprint centre (x, z in the block's space), footprint and height.
  struct BuildingBox {
    float cx, cz, sx, sz, height;
  };
  Layout Plan() const;
  std::vector<BuildingBox> Buildings(const Layout& l, int bx, int bz) const;
  void BuildDecor() const;
  Layout Correct(bool warn) const;
  bool ParkAt(const Layout& l, int bx, int bz) const;
  Vec3 LocalSidewalkPoint(const Layout& l, int bx, int bz, CitySide side, float t) const;
  Material* FindMaterial(const std::string& name);
  void BuildStreets(const Layout& l, Transform& parent);
  void BuildBlocks(const Layout& l, Transform& parent);
  /// Fills the network; returns the number of street lanes.
  int BuildLanes(const Layout& l, RoadNetwork& net) const;

  Layout layout_;
  bool generated_ = false;
  int streetLanes_ = 0;
  Ref<RoadNetwork> network_;
  std::vector<std::string> missingMaterials_;
  mutable CityDecor decor_;
  mutable bool decorBuilt_ = false;
  mutable std::vector<std::unique_ptr<Material>> decorMaterials_;
};

/// Registers CityGenerator so scene files can name it.
void RegisterCityTypes(World& world);
