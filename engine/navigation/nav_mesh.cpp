/*
 * Builds a single-tile Detour navigation mesh from triangles and answers queries on it. build runs
 * Recast's stages in a fixed order, from voxels to polygons, and can hand back the tile bytes;
 * fromTileData starts from such bytes instead. Both finish in init, which creates the mesh and its
 * query object. The point, path and ray queries first snap their input to a polygon, through a
 * filter made from the area mask and the current costs. Polygons store the area type plus one,
 * because Recast reserves 0 for unwalkable, and readers subtract it again.
 */
#include "engine/navigation/nav_mesh.h"

#include <DetourAlloc.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#include <Recast.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/math/math.h"
#include "engine/navigation/nav_tile_check.h"

namespace qv::nav {

namespace {

// Size of the query's pool of search nodes. A path search that uses it up returns the best route
// so far, which calculatePath reports as partial.
constexpr int kQueryNodes = 4096;

// Keeps Recast's error lines so that a failed build can say why.
class BuildContext final : public rcContext {
 public:
  // Logging has to be on, because rcContext calls doLog only then; the timers are not read.
  BuildContext() : rcContext(true) { enableTimer(false); }
  std::string lastError;
 protected:
  // A later error replaces an earlier one. The clamp keeps a negative length from turning into a
  // huge size_t.
  void doLog(const rcLogCategory category, const char* msg, const int len) override {
    if (category == RC_LOG_ERROR) lastError.assign(msg, size_t(std::max(0, len)));
  }
};

// Frees a Recast object at scope exit, so the many early returns in build need no cleanup. Copying
// is deleted because two owners would free the same pointer twice. p is null after a failed
// allocation, so it is tested before the first dereference.
template <class T, void (*Free)(T*)>
struct Owned {
  T* p;
  explicit Owned(T* ptr) : p(ptr) {}
  ~Owned() { Free(p); }
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  T* operator->() const { return p; }
  T& operator*() const { return *p; }
};

// Joins the step and Recast's last error, as in "regions: " followed by the message, or gives the
// step alone when nothing was logged.
bool fail(std::string* error, const std::string& step, const BuildContext& ctx) {
  if (error) *error = step + (ctx.lastError.empty() ? "" : ": " + ctx.lastError);
  return false;
}

Vec3 toVec(const float* v) { return {v[0], v[1], v[2]}; }

}  // namespace

// The query refers to the mesh, so it is freed first.
NavMesh::~NavMesh() {
  dtFreeNavMeshQuery(query_);
  dtFreeNavMesh(mesh_);
}

// Takes over data, which must come from dtAlloc, whatever the outcome. settings_ must be set
// beforehand, since the snap box is derived from it.
bool NavMesh::init(unsigned char* data, int size, std::string* error) {
  costs_.fill(1.0f);
  // These are half sizes, reaching this far to either side of a point. A radius of 0.35 gives 0.7,
  // raised to 1; a radius of 0.8 gives 1.6.
  float horizontal = std::max(settings_.agentRadius * 2.0f, 1.0f);
  snapExtents_[0] = horizontal;
  snapExtents_[1] = settings_.agentHeight + settings_.agentMaxClimb;
  snapExtents_[2] = horizontal;
  mesh_ = dtAllocNavMesh();
  if (!mesh_) {
    dtFree(data);
    if (error) *error = "out of memory for the navigation mesh";
    return false;
  }
  dtStatus status = mesh_->init(data, size, DT_TILE_FREE_DATA);
  if (dtStatusFailed(status)) {
    dtFree(data);  // not taken by a failed init
    if (error) *error = "the navigation tile was rejected";
    return false;
  }
  query_ = dtAllocNavMeshQuery();
  // From here on the mesh owns the tile data through DT_TILE_FREE_DATA, so this failure must not
  // free it; the destructor does so along with the mesh.
  if (!query_ || dtStatusFailed(query_->init(mesh_, kQueryNodes))) {
    if (error) *error = "the navigation query could not start";
    return false;
  }
  return true;
}

std::unique_ptr<NavMesh> NavMesh::fromTileData(const std::vector<uint8_t>& tileData,
                                               const NavBuildSettings& settings, std::string* error) {
  if (tileData.empty()) {
    if (error) *error = "empty navigation tile";
    return nullptr;
  }
  // Detour itself checks little more than the tile's magic number and version and then follows the
  // counts in its header, so inconsistent bytes have to be stopped before init.
  if (std::string problem = navTileProblem(tileData.data(), tileData.size()); !problem.empty()) {
    if (error) *error = problem;
    return nullptr;
  }
  // The mesh releases its tile with dtFree, so the bytes are copied out of the vector into
  // Detour's own allocation.
  auto* data = static_cast<unsigned char*>(dtAlloc(int(tileData.size()), DT_ALLOC_PERM));
  if (!data) {
    if (error) *error = "out of memory for the navigation tile";
    return nullptr;
  }
  std::memcpy(data, tileData.data(), tileData.size());
  std::unique_ptr<NavMesh> mesh(new NavMesh());
  mesh->settings_ = settings;
  if (!mesh->init(data, int(tileData.size()), error)) return nullptr;
  return mesh;
}

// Returns null with a reason on failure; tileData and error may both be null. tileData is filled
// before init runs, so it can hold bytes even when the result is null.
std::unique_ptr<NavMesh> NavMesh::build(const NavGeometry& geometry, const NavBuildSettings& s,
                                        std::vector<uint8_t>* tileData, std::string* error) {
  if (!geometry.hasWalkable()) {
    if (error) *error = "no walkable geometry";
    return nullptr;
  }
  if (std::string why = s.problem(); !why.empty()) {
    if (error) *error = why;
    return nullptr;
  }
  // A NaN or infinite coordinate would spoil the bounds and the grid size computed from them.
  for (float v : geometry.vertices())
    if (!std::isfinite(v)) {
      if (error) *error = "the geometry has a point that is not finite";
      return nullptr;
    }
  BuildContext ctx;
  const float cs = s.effectiveCellSize();
  const float ch = s.effectiveCellHeight();

  rcConfig cfg{};
  cfg.cs = cs;
  cfg.ch = ch;
  cfg.walkableSlopeAngle = s.agentMaxSlope;
  // Height and radius round up and climb rounds down, so the grid does not grant the agent more
  // than its settings. With cells of 0.25, a height of 1.8 becomes 8 cells, a radius of 0.35
  // becomes 2 and a climb of 0.4 becomes 1.
  cfg.walkableHeight = int(std::ceil(s.agentHeight / ch));
  cfg.walkableClimb = int(std::floor(s.agentMaxClimb / ch));
  cfg.walkableRadius = int(std::ceil(s.agentRadius / cs));
  cfg.maxEdgeLen = int(s.maxEdgeLength / cs);
  cfg.maxSimplificationError = s.maxSimplificationError;
  // Recast counts region areas in cells: an area of 2 with cells of 0.25 is 2 / 0.0625 = 32.
  cfg.minRegionArea = int(s.minRegionArea / (cs * cs));
  cfg.mergeRegionArea = int(s.mergeRegionArea / (cs * cs));
  cfg.maxVertsPerPoly = DT_VERTS_PER_POLYGON;
  cfg.detailSampleDist = cs * 6.0f;
  cfg.detailSampleMaxError = ch * 1.0f;

  const float* verts = geometry.vertices().data();
  const int nverts = geometry.vertexCount();
  rcCalcBounds(verts, nverts, cfg.bmin, cfg.bmax);
  rcCalcGridSize(cfg.bmin, cfg.bmax, cfg.cs, &cfg.width, &cfg.height);
  // rcCalcGridSize rounds to the nearest cell, so geometry narrower than half a cell in x or z
  // gives 0.
  if (cfg.width <= 0 || cfg.height <= 0) {
    if (error) *error = "the walkable geometry has no extent";
    return nullptr;
  }
  // Multiplied in 64 bits because 50000 x 50000 cells would already overflow an int. A grid of
  // 8192 x 8192 is the largest square that passes.
  if (int64_t(cfg.width) * cfg.height > 64ll * 1024 * 1024) {
    if (error) *error = "the walkable geometry is too large for one tile (" + std::to_string(cfg.width) + " x " +
                        std::to_string(cfg.height) + " cells)";
    return nullptr;
  }

  Owned<rcHeightfield, rcFreeHeightField> solid(rcAllocHeightfield());
  if (!solid.p || !rcCreateHeightfield(&ctx, *solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch)) {
    fail(error, "heightfield", ctx);
    return nullptr;
  }

  // Walkable triangles first, then solid ones: where a solid span merges with
  // a floor the solid one must win, or the tops of walls would become floor.
  const auto& tris = geometry.triangles();
  const auto& areaTypes = geometry.triangleAreas();
  std::vector<int> pass;
  std::vector<unsigned char> passAreas;
  for (int solidPass = 0; solidPass < 2; ++solidPass) {
    pass.clear();
    passAreas.clear();
    for (size_t t = 0; t < areaTypes.size(); ++t) {
      bool isSolid = areaTypes[t] == NotWalkableArea;
      // Pass 0 takes the triangles that are not solid, pass 1 the solid ones. Only indices are
      // copied; both passes share the vertex array.
      if (isSolid != (solidPass == 1)) continue;
      pass.insert(pass.end(), {tris[3 * t], tris[3 * t + 1], tris[3 * t + 2]});
      passAreas.push_back(isSolid ? RC_NULL_AREA : detourArea(areaTypes[t]));
    }
    int n = int(passAreas.size());
    if (n == 0) continue;
    // Resets triangles steeper than the slope limit to the null area. They are still rasterised,
    // so they block space without being walkable. Solid triangles already have that area and skip
    // this.
    if (solidPass == 0) rcClearUnwalkableTriangles(&ctx, cfg.walkableSlopeAngle, verts, nverts, pass.data(), n,
                                                   passAreas.data());
    if (!rcRasterizeTriangles(&ctx, verts, nverts, pass.data(), passAreas.data(), n, *solid, cfg.walkableClimb)) {
      fail(error, "rasterising", ctx);
      return nullptr;
    }
  }

  // The order matters: the first filter makes low steps walkable when they are within climbing
  // height of a walkable span, and the next two then clear spans at ledges and under low ceilings,
  // including those just added.
  rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *solid);
  rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid);
  rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *solid);

  Owned<rcCompactHeightfield, rcFreeCompactHeightfield> chf(rcAllocCompactHeightfield());
  if (!chf.p || !rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid, *chf)) {
    fail(error, "compact heightfield", ctx);
    return nullptr;
  }
  // Pulls the walkable area back from its borders so that queries can treat the agent as a point.
  // With a radius of 2 cells, a corridor 4 cells wide vanishes and one of 5 keeps its middle row.
  // The later stages work on what is left.
  if (!rcErodeWalkableArea(&ctx, cfg.walkableRadius, *chf)) {
    fail(error, "erosion", ctx);
    return nullptr;
  }
  // rcBuildRegions grows its regions from this distance field, so it has to exist first.
  if (!rcBuildDistanceField(&ctx, *chf)) {
    fail(error, "distance field", ctx);
    return nullptr;
  }
  // The border size is 0 because a single tile has no neighbours to overlap.
  if (!rcBuildRegions(&ctx, *chf, 0, cfg.minRegionArea, cfg.mergeRegionArea)) {
    fail(error, "regions", ctx);
    return nullptr;
  }
  Owned<rcContourSet, rcFreeContourSet> cset(rcAllocContourSet());
  if (!cset.p || !rcBuildContours(&ctx, *chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *cset)) {
    fail(error, "contours", ctx);
    return nullptr;
  }
  Owned<rcPolyMesh, rcFreePolyMesh> pmesh(rcAllocPolyMesh());
  if (!pmesh.p || !rcBuildPolyMesh(&ctx, *cset, cfg.maxVertsPerPoly, *pmesh)) {
    fail(error, "polygon mesh", ctx);
    return nullptr;
  }
  // Adds height detail to the flat polygons, which getPolyHeight reads later.
  Owned<rcPolyMeshDetail, rcFreePolyMeshDetail> dmesh(rcAllocPolyMeshDetail());
  if (!dmesh.p ||
      !rcBuildPolyMeshDetail(&ctx, *pmesh, *chf, cfg.detailSampleDist, cfg.detailSampleMaxError, *dmesh)) {
    fail(error, "detail mesh", ctx);
    return nullptr;
  }
  // Caught here for a clear message; dtCreateNavMeshData would also refuse an empty mesh, but
  // without saying why.
  if (pmesh->npolys == 0) {
    if (error) *error = "no walkable polygon remains after erosion by the agent radius";
    return nullptr;
  }
  // Detour filters select by flags, not by area, so each polygon gets the bit of its type. One
  // left with 0 passes no filter, because a filter needs at least one shared bit.
  for (int i = 0; i < pmesh->npolys; ++i) {
    int type = int(pmesh->areas[i]) - 1;
    pmesh->flags[i] = (type >= 0 && type < AreaTypeCount) ? areaFlag(type) : 0;
  }

  dtNavMeshCreateParams params{};
  params.verts = pmesh->verts;
  params.vertCount = pmesh->nverts;
  params.polys = pmesh->polys;
  params.polyAreas = pmesh->areas;
  params.polyFlags = pmesh->flags;
  params.polyCount = pmesh->npolys;
  params.nvp = pmesh->nvp;
  params.detailMeshes = dmesh->meshes;
  params.detailVerts = dmesh->verts;
  params.detailVertsCount = dmesh->nverts;
  params.detailTris = dmesh->tris;
  params.detailTriCount = dmesh->ntris;
  // These three are in world units, unlike the cell counts in cfg.
  params.walkableHeight = s.agentHeight;
  params.walkableRadius = s.agentRadius;
  params.walkableClimb = s.agentMaxClimb;
  rcVcopy(params.bmin, pmesh->bmin);
  rcVcopy(params.bmax, pmesh->bmax);
  params.cs = cfg.cs;
  params.ch = cfg.ch;
  params.buildBvTree = true;

  unsigned char* data = nullptr;
  int size = 0;
  if (!dtCreateNavMeshData(&params, &data, &size)) {
    if (error) *error = "the navigation tile could not be created (too many vertices for one tile?)";
    return nullptr;
  }
  // Copied before init takes the buffer over.
  if (tileData) tileData->assign(data, data + size);
  std::unique_ptr<NavMesh> mesh(new NavMesh());
  mesh->settings_ = s;
  if (!mesh->init(data, size, error)) return nullptr;
  return mesh;
}

int NavMesh::polygonCount() const {
  const dtNavMesh* m = mesh_;
  int count = 0;
  for (int i = 0; i < m->getMaxTiles(); ++i) {
    const dtMeshTile* tile = m->getTile(i);
    // A tile slot without a header is empty.
    if (tile && tile->header) count += tile->header->polyCount;
  }
  return count;
}

// Types out of range are ignored and negative costs become 0. Queries copy the costs into a new
// filter each time, so a change applies from the next one.
void NavMesh::setAreaCost(int areaType, float cost) {
  if (areaType >= 0 && areaType < AreaTypeCount) costs_[size_t(areaType)] = std::max(cost, 0.0f);
}

float NavMesh::areaCost(int areaType) const {
  return (areaType >= 0 && areaType < AreaTypeCount) ? costs_[size_t(areaType)] : 1.0f;
}

// With no excluded flags, the area mask alone decides which polygons count. Costs are indexed by
// plain type here but by the stored area id in Detour.
void NavMesh::setupFilter(int areaMask, dtQueryFilter& filter) const {
  filter.setIncludeFlags(includeFlags(areaMask));
  filter.setExcludeFlags(0);
  for (int t = 0; t < AreaTypeCount; ++t) filter.setAreaCost(detourArea(t), costs_[size_t(t)]);
}

std::optional<NavHit> NavMesh::samplePosition(Vec3 point, float maxDistance, int areaMask) const {
  // The negated test rejects NaN as well as negative distances. Infinity passes and is capped
  // below for the search box.
  if (!(maxDistance >= 0) || !std::isfinite(point.x) || !std::isfinite(point.y) || !std::isfinite(point.z))
    return std::nullopt;
  dtQueryFilter filter;
  setupFilter(areaMask, filter);
  float reach = std::min(maxDistance, 1.0e4f);
  const float extents[3] = {reach, reach, reach};
  const float center[3] = {point.x, point.y, point.z};
  dtPolyRef ref = 0;
  float nearest[3];
  if (dtStatusFailed(query_->findNearestPoly(center, extents, &filter, &ref, nearest)) || !ref)
    return std::nullopt;
  Vec3 p = toVec(nearest);
  float d = distance(p, point);
  // The search box reaches farther at its corners than the distance allows: for a maximum of 1, a
  // point offset by (0.9, 0, 0.9) lies inside it but is about 1.27 away.
  if (d > maxDistance) return std::nullopt;
  NavHit hit;
  hit.position = p;
  hit.distance = d;
  const dtMeshTile* tile = nullptr;
  const dtPoly* poly = nullptr;
  if (dtStatusSucceed(mesh_->getTileAndPolyByRef(ref, &tile, &poly))) hit.area = int(poly->getArea()) - 1;
  return hit;
}

bool NavMesh::calculatePath(Vec3 from, Vec3 to, int areaMask, NavPath& out) const {
  out.clear();
  dtQueryFilter filter;
  setupFilter(areaMask, filter);
  const float start[3] = {from.x, from.y, from.z};
  const float end[3] = {to.x, to.y, to.z};
  dtPolyRef startRef = 0, endRef = 0;
  float startPt[3], endPt[3];
  if (dtStatusFailed(query_->findNearestPoly(start, snapExtents_, &filter, &startRef, startPt)) || !startRef)
    return false;
  if (dtStatusFailed(query_->findNearestPoly(end, snapExtents_, &filter, &endRef, endPt)) || !endRef)
    return false;
  dtPolyRef polys[MaxPathPolygons];
  int npolys = 0;
  dtStatus status = query_->findPath(startRef, endRef, startPt, endPt, &filter, polys, &npolys, MaxPathPolygons);
  if (dtStatusFailed(status) || npolys == 0) return false;
  // When the goal cannot be reached, or the route exceeds the polygon buffer, the corridor ends on
  // a polygon other than the goal's. The target then moves to the point of that last polygon
  // closest to the goal.
  bool partial = polys[npolys - 1] != endRef;
  float target[3] = {endPt[0], endPt[1], endPt[2]};
  if (partial) {
    if (dtStatusFailed(query_->closestPointOnPoly(polys[npolys - 1], endPt, target, nullptr))) return false;
  }
  float straight[MaxPathPolygons * 3];
  int ncorners = 0;
  // Pulls the polygon corridor tight into corners, start and end included, so an unobstructed walk
  // gives just those two.
  status = query_->findStraightPath(startPt, target, polys, npolys, straight, nullptr, nullptr, &ncorners,
                                    MaxPathPolygons);
  if (dtStatusFailed(status) || ncorners == 0) return false;
  out.status = partial ? NavPathStatus::Partial : NavPathStatus::Complete;
  for (int i = 0; i < ncorners; ++i) out.corners.push_back(toVec(&straight[3 * i]));
  return true;
}

// Drops the success flag; a failed search shows as a path without corners.
NavPath NavMesh::calculatePath(Vec3 from, Vec3 to, int areaMask) const {
  NavPath path;
  calculatePath(from, to, areaMask, path);
  return path;
}

NavRaycastHit NavMesh::raycast(Vec3 from, Vec3 to, int areaMask) const {
  NavRaycastHit result;
  dtQueryFilter filter;
  setupFilter(areaMask, filter);
  const float start[3] = {from.x, from.y, from.z};
  dtPolyRef startRef = 0;
  float startPt[3];
  if (dtStatusFailed(query_->findNearestPoly(start, snapExtents_, &filter, &startRef, startPt)) || !startRef) {
    // A start that is not near the mesh counts as blocked on the spot.
    result.blocked = true;
    result.position = from;
    return result;
  }
  const float end[3] = {to.x, to.y, to.z};
  float t = 0, normal[3] = {0, 0, 0};
  dtPolyRef visited[MaxPathPolygons];
  int nvisited = 0;
  if (dtStatusFailed(query_->raycast(startRef, startPt, end, &filter, &t, normal, visited, &nvisited,
                                     MaxPathPolygons))) {
    result.blocked = true;
    result.position = toVec(startPt);
    return result;
  }
  Vec3 s = toVec(startPt);
  // Detour's ray runs in the horizontal plane, so y is left out and the distances are horizontal
  // too.
  Vec3 delta{to.x - s.x, 0, to.z - s.z};
  if (t >= 1.0f) {  // FLT_MAX: nothing in the way
    result.position = {to.x, to.y, to.z};
    float h = 0;
    if (nvisited > 0) {
      float p[3] = {to.x, to.y, to.z};
      // Takes the height from the last polygon crossed; if that lookup fails, the y of the
      // requested end stays.
      if (dtStatusSucceed(query_->getPolyHeight(visited[nvisited - 1], p, &h))) result.position.y = h;
    }
    result.distance = length(delta);
    return result;
  }
  result.blocked = true;
  // t is the fraction of the way covered: from x = 2 to x = 10 with t = 0.25, the hit is at x = 4
  // and the distance is 2. The start height stands in until the lookup below replaces it.
  result.position = s + Vec3{delta.x * t, 0, delta.z * t};
  if (nvisited > 0) {
    float p[3] = {result.position.x, result.position.y, result.position.z};
    float h = 0;
    if (dtStatusSucceed(query_->getPolyHeight(visited[nvisited - 1], p, &h))) result.position.y = h;
  }
  result.normal = toVec(normal);
  result.distance = length(delta) * t;
  return result;
}

}  // namespace qv::nav
