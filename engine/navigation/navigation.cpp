/*
 * Ties a world's surfaces, agents and obstacles to one Detour mesh and one Detour crowd, and moves
 * the agents frame by frame. Changes to surfaces, carving or settings raise dirty_, and the
 * rebuild waits for the next scene load, step or call of mesh(). A rebuild discards the crowd and
 * enters everyone anew, so crowd indices and Detour agent pointers do not outlast it. A step
 * places obstacles, brings agents in line with their objects, updates the crowd and writes the
 * results back.
 */
#include "engine/navigation/navigation.h"

#include <DetourCommon.h>
#include <DetourCrowd.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/world.h"
#include "engine/math/math.h"
#include "engine/navigation/nav_cache.h"

namespace qv::nav {

namespace {

// Also the floor for later capacities, which grow from it by doubling.
constexpr int kInitialCrowdCapacity = 64;
constexpr float kArriveDistance = 0.05f;   // nearer than this counts as there
constexpr float kResumeDistance = 0.5f;    // a parked agent pushed this far walks back
constexpr float kExternalMove = 1e-3f;     // object moved by someone else
constexpr float kExternalWarp = 1.0f;      // ... this far: a jump, not a step
// A circle displaced by less than this keeps the mesh point found for it earlier.
constexpr float kObstacleMove = 0.01f;
// Metres per second; a faster displacement counts as a jump and gives the obstacle no velocity.
constexpr float kObstacleTeleportSpeed = 20.0f;
constexpr float kInfinity = std::numeric_limits<float>::infinity();

Vec3 toVec(const float* v) { return {v[0], v[1], v[2]}; }
void toArray(Vec3 v, float* out) {
  out[0] = v.x;
  out[1] = v.y;
  out[2] = v.z;
}
// Drops the height, so that lengths and speeds are measured along the ground.
Vec3 flat(Vec3 v) { return {v.x, 0, v.z}; }

// Takes out the first match; an item that is not in the list changes nothing.
template <class T>
void eraseOne(std::vector<T*>& list, T* item) {
  auto it = std::find(list.begin(), list.end(), item);
  if (it != list.end()) list.erase(it);
}

}  // namespace

// ---------------------------------------------------------------- lifetime

Navigation::Navigation(World& world) : world_(world) {
  costs_.fill(1.0f);
  // Both callbacks capture this, so their handles are kept for the destructor to take them out
  // again.
  hook_ = world_.addHook(FramePhase::Animation, [this](World& w) { step(w.time().deltaTime); });
  loadedCallback_ = world_.scenes().onLoaded([this](const std::string&, int) {
    if (dirty_) buildMesh();
  });
}

Navigation::~Navigation() {
  world_.removeHook(hook_);
  world_.scenes().removeOnLoaded(loadedCallback_);
  // Components still registered lose their back pointer, so that none is left pointing at a
  // destroyed Navigation.
  for (auto* s : surfaces_) s->nav_ = nullptr;
  for (auto* a : agents_) {
    a->nav_ = nullptr;
    a->crowdIndex_ = -1;
  }
  for (auto* o : obstacles_) {
    o->nav_ = nullptr;
    o->circleCount_ = 0;
  }
  destroyCrowd();
}

Navigation& Navigation::of(World& world) { return world.state<Navigation>(); }

// ---------------------------------------------------------------- settings

void Navigation::setBuildSettings(const NavBuildSettings& settings) {
  settings_ = settings;
  dirty_ = true;
}

std::string Navigation::cacheFolder() const { return world_.platform().dataFolder() + "/navcache"; }

void Navigation::setAreaCost(int areaType, float cost) {
  // A type out of range is ignored, and a negative cost becomes 0.
  if (areaType < 0 || areaType >= AreaTypeCount) return;
  costs_[size_t(areaType)] = std::max(cost, 0.0f);
  if (mesh_) mesh_->setAreaCost(areaType, costs_[size_t(areaType)]);
  // Each crowd filter holds its own costs, so the slots in use are set up again from the mesh. A
  // crowd exists only together with a mesh, which is why mesh_ is not tested here.
  if (crowd_)
    for (int i = 0; i < slotCount_; ++i) mesh_->setupFilter(slotMasks_[size_t(i)], *crowd_->getEditableFilter(i));
}

float Navigation::areaCost(int areaType) const {
  return (areaType >= 0 && areaType < AreaTypeCount) ? costs_[size_t(areaType)] : 1.0f;
}

// ---------------------------------------------------------------- the mesh

NavMesh* Navigation::mesh() {
  // A call that arrives during a build gets what there is so far, even null, instead of starting a
  // second build inside the first.
  if (dirty_ && !building_) buildMesh();
  return mesh_.get();
}

// Builds whether or not anything is marked dirty.
bool Navigation::rebuild() {
  buildMesh();
  return mesh_ != nullptr;
}

// Gathers geometry, takes the tile from the cache or builds it, then starts a new crowd. Every way
// out must lower building_, or mesh() and step() would stop rebuilding.
void Navigation::buildMesh() {
  building_ = true;
  // Cleared before the work, so that a change made while building still calls for another build.
  dirty_ = false;
  // The crowd goes first, because it works on the mesh that the next line frees.
  destroyCrowd();
  mesh_.reset();
  for (auto* o : obstacles_) o->baked_ = false;

  NavGeometry geometry;
  // A surface that cannot give its geometry is logged and left out; the others still make a mesh.
  for (auto* s : surfaces_) {
    std::string why;
    if (!s->appendTo(geometry, &why))
      world_.log().error("NavSurface ignored: " + why, s->object().name());
  }
  for (auto* o : obstacles_) {
    if (!o->carving) continue;
    o->appendTo(geometry);
    // The pose is kept as it was cut into the mesh, so that checkCarving can tell how far the
    // obstacle has moved from its hole.
    o->baked_ = true;
    o->bakedPosition_ = o->object().position();
    o->bakedRotation_ = o->object().rotation();
    o->bakedScale_ = o->object().lossyScale();
  }

  // The build count survives the reset of the other figures.
  int builds = info_.builds;
  info_ = {};
  info_.builds = builds;
  // Ends with no mesh and dirty_ lowered, so queries do not retry until something changes.
  if (!geometry.hasWalkable()) {
    info_.error = "no walkable geometry";
    building_ = false;
    return;
  }
  // The key depends on geometry and settings together, so a change in either looks for another
  // cache entry.
  info_.key = geometry.contentHash(settings_);
  std::string error;
  if (cacheEnabled_) {
    NavCache cache(cacheFolder());
    info_.cacheFile = cache.pathFor(info_.key);
    std::vector<uint8_t> tile;
    std::string problem;
    CacheRead read = cache.read(info_.key, tile, &problem);
    if (read == CacheRead::Hit) {
      // A file that reads well can still hold a tile that fromTileData refuses. It then counts as
      // damaged, and the build below writes a new tile under the same key.
      mesh_ = NavMesh::fromTileData(tile, settings_, &problem);
      if (mesh_) info_.fromCache = true;
      else read = CacheRead::Damaged;
    }
    if (read == CacheRead::Damaged)
      world_.log().warning("Navigation cache file " + info_.cacheFile + " is damaged (" + problem + "); rebuilding");
    if (!mesh_) {
      mesh_ = NavMesh::build(geometry, settings_, &tile, &error);
      // A failed write costs a warning; the mesh just built is used all the same.
      if (mesh_ && !cache.write(info_.key, tile, &problem))
        world_.log().warning("Navigation cache file could not be written: " + problem);
    }
  } else {
    mesh_ = NavMesh::build(geometry, settings_, nullptr, &error);
  }
  if (!mesh_) {
    info_.error = error;
    world_.log().error("Navigation mesh could not be built: " + error);
    building_ = false;
    return;
  }
  // Must come before createCrowd, whose filters are set up from the mesh.
  for (int t = 0; t < AreaTypeCount; ++t) mesh_->setAreaCost(t, costs_[size_t(t)]);
  info_.hasMesh = true;
  info_.polygons = mesh_->polygonCount();
  // Counts meshes read from the cache as well as those built; failed attempts are not counted.
  info_.builds++;
  world_.log().info("Navigation mesh " + std::string(info_.fromCache ? "read from the cache" : "built") + ": " +
                    std::to_string(info_.polygons) + " polygons");

  createCrowd(kInitialCrowdCapacity);
  building_ = false;
}

// ---------------------------------------------------------------- crowd

void Navigation::createCrowd(int capacity) {
  destroyCrowd();
  if (!mesh_) return;
  // Room for everyone now, so that filling the crowd never has to grow it.
  int needed = int(agents_.size()) + int(obstacles_.size()) * NavMeshObstacle::MaxCircles;
  // Doubles until everyone fits: a need of 150 goes from 64 over 128 to 256.
  capacity = std::max(capacity, kInitialCrowdCapacity);
  while (capacity < needed) capacity *= 2;
  // Detour derives its neighbour grid and its placement search from this radius, so the widest
  // agent sets it, with 0.6 as the floor.
  float maxRadius = std::max(settings_.agentRadius, 0.6f);
  for (auto* a : agents_) maxRadius = std::max(maxRadius, a->radius);
  crowd_ = dtAllocCrowd();
  if (!crowd_ || !crowd_->init(capacity, maxRadius, mesh_->detourMesh())) {
    world_.log().error("Navigation crowd could not start");
    // dtFreeCrowd accepts null, so a failed allocation and a failed init share this way out. The
    // methods that need a crowd test crowd_ and do without.
    dtFreeCrowd(crowd_);
    crowd_ = nullptr;
    return;
  }
  crowdCapacity_ = capacity;
  crowdUsed_ = 0;

  // Avoidance qualities Low, Medium, Good and High at indices 0 to 3.
  dtObstacleAvoidanceParams params = *crowd_->getObstacleAvoidanceParams(0);
  // Divisions, rings and depth of the velocity sampling; higher numbers try more velocities and
  // cost more time. Medium, enum value 2, uses index 1, since fillAgentParams subtracts one.
  const unsigned char shapes[4][3] = {{5, 2, 1}, {5, 2, 2}, {7, 2, 3}, {7, 3, 3}};
  for (int i = 0; i < 4; ++i) {
    params.velBias = 0.5f;
    params.adaptiveDivs = shapes[i][0];
    params.adaptiveRings = shapes[i][1];
    params.adaptiveDepth = shapes[i][2];
    crowd_->setObstacleAvoidanceParams(i, &params);
  }
  // Slot 0 must stay the filter for all areas: filterSlot falls back on it, and placeObstacle
  // searches the mesh with it.
  slotCount_ = 1;
  slotMasks_[0] = AllAreas;
  mesh_->setupFilter(AllAreas, *crowd_->getEditableFilter(0));

  // Agents with a destination plan again as they enter, so their journeys go on after a rebuild.
  // Carving obstacles are holes in the mesh and need no circles.
  for (auto* a : agents_) enterCrowd(*a);
  for (auto* o : obstacles_)
    if (!o->carving) enterCrowd(*o);
}

// May be called with no crowd. Destinations and stop flags stay in the agents, from which
// enterCrowd restores them.
void Navigation::destroyCrowd() {
  for (auto* a : agents_) a->crowdIndex_ = -1;
  for (auto* o : obstacles_) o->circleCount_ = 0;
  dtFreeCrowd(crowd_);
  crowd_ = nullptr;
  crowdCapacity_ = 0;
  crowdUsed_ = 0;
  slotCount_ = 0;
}

// Replaces the whole crowd, so a caller must drop the indices and pointers it held and not go on
// adding by itself.
void Navigation::growCrowd() { createCrowd(std::max(kInitialCrowdCapacity, crowdCapacity_ * 2)); }

// Finds or makes the crowd filter for a mask; needs both crowd and mesh. Agents with equal masks
// share a slot, and slots are given back only when the crowd is destroyed.
int Navigation::filterSlot(int areaMask) {
  // Only the low 16 bits select areas, so 0xffff and -1 must come out as the same mask.
  int normalized = (areaMask & 0xffff) == 0xffff ? AllAreas : areaMask;
  for (int i = 0; i < slotCount_; ++i)
    if (slotMasks_[size_t(i)] == normalized) return i;
  if (slotCount_ < DT_CROWD_MAX_QUERY_FILTER_TYPE) {
    int i = slotCount_++;
    slotMasks_[size_t(i)] = normalized;
    mesh_->setupFilter(normalized, *crowd_->getEditableFilter(i));
    return i;
  }
  if (!slotWarningGiven_) {
    world_.log().warning("More than 16 different agent area masks; the others walk all areas");
    slotWarningGiven_ = true;
  }
  return 0;
}

// Turns the agent's public fields into crowd parameters; out must point to a dtCrowdAgentParams.
// It serves entry and warp, and beforeStep calls it again to find changed fields, so an edit to an
// agent reaches the crowd at the next step.
void Navigation::fillAgentParams(const NavMeshAgent& a, void* out) {
  auto& p = *static_cast<dtCrowdAgentParams*>(out);
  p = {};
  // An agent with no speed cannot turn aside, so it is treated as one without avoidance.
  bool avoid = a.obstacleAvoidanceType != ObstacleAvoidance::None && a.speed > 0;
  p.radius = std::max(a.radius, 0.01f);
  p.height = std::max(a.height, 0.01f);
  p.maxAcceleration = std::max(a.acceleration, 0.0f);
  p.maxSpeed = std::max(a.speed, 0.0f);
  // Without avoidance the agent neither steers round nor is pushed by others.
  // Eight radii (2.4 m for a crew member) leave time to turn aside at a walk;
  // a wider ring only lengthens the neighbour search and the sample loop.
  p.collisionQueryRange = avoid ? std::max(p.radius * 8.0f, 1.0f) : 0.0f;
  // A radius of 0.35 gives 10.5 m, while very small agents keep 1 m.
  p.pathOptimizationRange = std::max(p.radius * 30.0f, 1.0f);
  p.separationWeight = 0;
  // One that means to stand still has no velocity to choose: sampling would
  // only find zero again, at the price of a walker.
  bool walking = a.hasDestination_ && !a.parked_ && !a.stopped_;
  p.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO |
                  (avoid && walking ? DT_CROWD_OBSTACLE_AVOIDANCE : 0);
  // In a throng every velocity sample weighs the most neighbours: one quality
  // lower there keeps an agent's avoidance at about the same cost as in the
  // open, so that the crowd's cost grows with its size, not faster.
  int quality = std::clamp(int(a.obstacleAvoidanceType), 1, 4) - 1;
  // High has index 3 and drops to 2 in a throng; Low is at 0 already and stays there. The flag
  // comes from the agent's last step.
  if (a.crowded_) quality = std::max(quality - 1, 0);
  p.obstacleAvoidanceType = avoid ? (unsigned char)quality : 0;
  p.queryFilterType = (unsigned char)filterSlot(a.areaMask);
  p.userData = const_cast<NavMeshAgent*>(&a);
}

// Returns whether the agent is in the crowd afterwards; entering twice changes nothing.
bool Navigation::enterCrowd(NavMeshAgent& a) {
  if (!crowd_ || a.crowdIndex_ >= 0) return a.crowdIndex_ >= 0;
  if (crowdUsed_ >= crowdCapacity_) {
    growCrowd();  // re-enters every agent, this one included
    return a.crowdIndex_ >= 0;
  }
  dtCrowdAgentParams params;
  fillAgentParams(a, &params);
  // Snapped first: the crowd itself looks only a short way up and down.
  float pos[3], nearest[3];
  // The crowd works with the point at the feet, so baseOffset is taken off here and added again
  // when the object is written.
  toArray(a.object().position() - Vec3{0, a.baseOffset, 0}, pos);
  dtPolyRef ref = 0;
  if (dtStatusSucceed(mesh_->detourQuery()->findNearestPoly(pos, mesh_->snapExtents(),
                                                            crowd_->getFilter(params.queryFilterType), &ref,
                                                            nearest)) &&
      ref)
    dtVcopy(pos, nearest);
  int idx = crowd_->addAgent(pos, &params);
  // Detour gives -1 when it has no free slot; the agent then stays registered but outside the
  // crowd.
  if (idx < 0) return false;
  crowdUsed_++;
  a.crowdIndex_ = idx;
  a.parked_ = false;
  a.remainingFrame_ = -1;
  // The reference from which beforeStep measures whether someone else has moved the object.
  a.lastWritten_ = a.object().position();
  a.followed_ = a.updatePosition;
  // Such an agent keeps its index but afterStep leaves its object alone; a warp to a point near
  // the mesh can bring it back.
  if (crowd_->getAgent(idx)->state == DT_CROWDAGENT_STATE_INVALID)
    world_.log().warning("NavMeshAgent is not close enough to the navigation mesh", a.object().name());
  if (a.stopped_) {
    const float zero[3] = {0, 0, 0};
    crowd_->requestMoveVelocity(idx, zero);
  }
  // Comes after crowdIndex_ is set, since plan gives up without an index.
  if (a.hasDestination_) plan(a);
  return true;
}

// Harmless for an agent that is not in the crowd.
void Navigation::leaveCrowd(NavMeshAgent& a) {
  if (crowd_ && a.crowdIndex_ >= 0) {
    crowd_->removeAgent(a.crowdIndex_);
    crowdUsed_--;
  }
  a.crowdIndex_ = -1;
}

void Navigation::enterCrowd(NavMeshObstacle& o) {
  if (!crowd_ || o.carving) return;
  // Marks the first placement, so that the obstacle gets no velocity from an old position and all
  // its circles look up the mesh.
  o.placed_ = false;
  placeObstacle(o, 0);
}

void Navigation::leaveCrowd(NavMeshObstacle& o) {
  if (crowd_)
    for (int i = 0; i < o.circleCount_; ++i) {
      crowd_->removeAgent(o.circles_[size_t(i)]);
      crowdUsed_--;
    }
  o.circleCount_ = 0;
}

// ---------------------------------------------------------------- registration

void Navigation::addSurface(NavSurface* s) {
  surfaces_.push_back(s);
  dirty_ = true;
}

void Navigation::removeSurface(NavSurface* s) {
  eraseOne(surfaces_, s);
  dirty_ = true;
}

void Navigation::addAgent(NavMeshAgent* a) {
  agents_.push_back(a);
  // While dirty, the coming rebuild enters every registered agent, so entering the old crowd would
  // be wasted.
  if (!dirty_) enterCrowd(*a);
}

void Navigation::removeAgent(NavMeshAgent* a) {
  // The agent must leave while its index is still known; otherwise its slot would stay taken.
  leaveCrowd(*a);
  eraseOne(agents_, a);
}

void Navigation::addObstacle(NavMeshObstacle* o) {
  obstacles_.push_back(o);
  // A carving obstacle changes the mesh itself; any other is just circles in the crowd.
  if (o->carving) dirty_ = true;
  else if (!dirty_) enterCrowd(*o);
}

void Navigation::removeObstacle(NavMeshObstacle* o) {
  leaveCrowd(*o);
  // Only an obstacle cut into the present mesh leaves a hole to close.
  if (o->baked_) dirty_ = true;
  o->baked_ = false;
  eraseOne(obstacles_, o);
}

// ---------------------------------------------------------------- queries

std::optional<NavHit> Navigation::samplePosition(Vec3 point, float maxDistance, int areaMask) {
  // May build the mesh on the spot, so the first query after a change pays for the rebuild.
  NavMesh* m = mesh();
  return m ? m->samplePosition(point, maxDistance, areaMask) : std::nullopt;
}

bool Navigation::calculatePath(Vec3 from, Vec3 to, int areaMask, NavPath& out) {
  NavMesh* m = mesh();
  if (!m) {
    // Cleared so that a path from an earlier call is not taken for the answer.
    out.clear();
    return false;
  }
  return m->calculatePath(from, to, areaMask, out);
}

NavPath Navigation::calculatePath(Vec3 from, Vec3 to, int areaMask) {
  NavPath path;
  calculatePath(from, to, areaMask, path);
  return path;
}

NavRaycastHit Navigation::raycast(Vec3 from, Vec3 to, int areaMask) {
  NavMesh* m = mesh();
  // Without a mesh the walk counts as blocked where it starts.
  if (!m) return {true, from, {}, 0};
  return m->raycast(from, to, areaMask);
}

// ---------------------------------------------------------------- agents

bool Navigation::plan(NavMeshAgent& a) {
  // Finds the whole path at once and installs it in the agent's corridor. Returns true only for a
  // path that reaches the destination; a partial one returns false, yet the agent still walks it
  // and status_ says Partial.
  a.parked_ = false;
  a.status_ = NavPathStatus::Invalid;
  a.remainingFrame_ = -1;
  // May rebuild and enter this agent anew, so the crowd and the index are read only after it.
  mesh();
  if (a.crowdIndex_ < 0 || !crowd_) return false;
  dtCrowdAgent* ag = crowd_->getEditableAgent(a.crowdIndex_);
  if (ag->state == DT_CROWDAGENT_STATE_INVALID) return false;
  const dtQueryFilter* filter = crowd_->getFilter(ag->params.queryFilterType);
  dtNavMeshQuery* query = mesh_->detourQuery();

  // Destinations may sit somewhat off the floor (a marker at eye height).
  const float extents[3] = {2.0f, settings_.agentHeight + settings_.agentMaxClimb, 2.0f};
  // With the default settings the search reaches 2.1 m up and down and 2 m to each side.
  float dest[3];
  toArray(a.destination_, dest);
  dtPolyRef endRef = 0;
  float endPt[3];
  if (dtStatusFailed(query->findNearestPoly(dest, extents, filter, &endRef, endPt)) || !endRef) {
    // Drops the old target too, so that the agent does not walk on to a place it is no longer sent
    // to. status_ is still Invalid from above.
    crowd_->resetMoveTarget(a.crowdIndex_);
    return false;
  }
  dtPolyRef path[NavMesh::MaxPathPolygons];
  int npath = 0;
  dtStatus status = query->findPath(ag->corridor.getFirstPoly(), endRef, ag->npos, endPt, filter, path, &npath,
                                    NavMesh::MaxPathPolygons);
  if (dtStatusFailed(status) || npath == 0) {
    crowd_->resetMoveTarget(a.crowdIndex_);
    return false;
  }
  // findPath also succeeds when the goal is out of reach and then ends at the nearest polygon it
  // found, so the last polygon tells the two cases apart.
  bool partial = path[npath - 1] != endRef;
  // The corridor's target has to lie on its last polygon. For a partial path the destination does
  // not, so it is moved to the closest point there.
  float corridorTarget[3] = {endPt[0], endPt[1], endPt[2]};
  if (partial && dtStatusFailed(query->closestPointOnPoly(path[npath - 1], endPt, corridorTarget, nullptr))) {
    crowd_->resetMoveTarget(a.crowdIndex_);
    return false;
  }
  // Hand the crowd a finished path instead of letting it plan over the next
  // frames, so that the path exists as soon as setDestination returns.
  crowd_->requestMoveTarget(a.crowdIndex_, endRef, endPt);
  // Has to follow requestMoveTarget, which marks the target as still being requested; the lines
  // below overwrite that with a finished state.
  ag->corridor.setCorridor(corridorTarget, path, npath);
  // The wall segments gathered for the old corridor no longer apply.
  ag->boundary.reset();
  ag->targetState = DT_CROWDAGENT_TARGET_VALID;
  ag->targetReplan = false;
  ag->targetReplanTime = 0;
  ag->partial = partial;
  // A stopped agent gets its path but must not set off; the zero velocity takes the place of the
  // target until setStopped plans again.
  if (a.stopped_) {
    const float zero[3] = {0, 0, 0};
    crowd_->requestMoveVelocity(a.crowdIndex_, zero);
  }
  // target_ and targetRef_ keep the real goal even when the path is partial; remainingDistance and
  // pathStatus compare the corridor with them.
  a.target_ = toVec(endPt);
  a.targetRef_ = endRef;
  a.status_ = partial ? NavPathStatus::Partial : NavPathStatus::Complete;
  return !partial;
}

// Moves the agent to the mesh point nearest p by removing it from the crowd and adding it again,
// which can change its index.
bool Navigation::warp(NavMeshAgent& a, Vec3 p) {
  mesh();
  if (!crowd_) return false;
  Vec3 feet = p - Vec3{0, a.baseOffset, 0};
  const dtQueryFilter* filter = crowd_->getFilter(filterSlot(a.areaMask));
  float pos[3], nearest[3];
  toArray(feet, pos);
  dtPolyRef ref = 0;
  // Searched before the agent leaves, so a warp to a point off the mesh returns false and leaves
  // it where it was.
  if (dtStatusFailed(mesh_->detourQuery()->findNearestPoly(pos, mesh_->snapExtents(), filter, &ref, nearest)) ||
      !ref)
    return false;
  leaveCrowd(a);  // the crowd has no teleport; a fresh entry is one
  dtCrowdAgentParams params;
  fillAgentParams(a, &params);
  int idx = crowd_->addAgent(nearest, &params);
  if (idx < 0) return false;
  crowdUsed_++;
  a.crowdIndex_ = idx;
  if (a.updatePosition) writeObject(a);
  if (a.stopped_) {
    const float zero[3] = {0, 0, 0};
    crowd_->requestMoveVelocity(a.crowdIndex_, zero);
  }
  // The new entry has an empty corridor, so the journey is planned again from here.
  if (a.hasDestination_) plan(a);
  a.remainingFrame_ = -1;
  return true;
}

void Navigation::setNextPosition(NavMeshAgent& a, Vec3 p) {
  if (!crowd_ || a.crowdIndex_ < 0) return;
  dtCrowdAgent* ag = crowd_->getEditableAgent(a.crowdIndex_);
  if (ag->state == DT_CROWDAGENT_STATE_INVALID) return;
  float target[3];
  toArray(p - Vec3{0, a.baseOffset, 0}, target);
  // Slides along the surface from the present position, so a point behind a wall brings the agent
  // as far as the wall and not through it.
  ag->corridor.movePosition(target, mesh_->detourQuery(), crowd_->getFilter(ag->params.queryFilterType));
  // The corridor and npos must agree, because the crowd steers by one and moves the other.
  dtVcopy(ag->npos, ag->corridor.getPos());
  a.remainingFrame_ = -1;
  if (a.updatePosition) writeObject(a);
}

void Navigation::setStopped(NavMeshAgent& a, bool stopped) {
  // Kept even outside the crowd; enterCrowd applies it later.
  a.stopped_ = stopped;
  if (!crowd_ || a.crowdIndex_ < 0) return;
  if (stopped) {
    const float zero[3] = {0, 0, 0};
    crowd_->requestMoveVelocity(a.crowdIndex_, zero);
  } else if (a.hasDestination_) {
    // The zero velocity request replaced the crowd's move target, so going on takes a new plan.
    plan(a);
  }
}

void Navigation::resetPath(NavMeshAgent& a) {
  // Forgets the destination but leaves stopped_ alone, so a stopped agent remains stopped for its
  // next one.
  a.hasDestination_ = false;
  a.status_ = NavPathStatus::Invalid;
  a.parked_ = false;
  a.remainingFrame_ = -1;
  if (crowd_ && a.crowdIndex_ >= 0) crowd_->resetMoveTarget(a.crowdIndex_);
}

// Pulls the corridor straight into its corner points and returns how many there are, or 0 without
// a usable path. corners must have room for MaxPathPolygons points of three floats.
int Navigation::corridorCorners(const NavMeshAgent& a, float* corners) const {
  if (!crowd_ || a.crowdIndex_ < 0 || !a.hasDestination_ || a.status_ == NavPathStatus::Invalid) return 0;
  const dtPathCorridor& corridor = crowd_->getAgent(a.crowdIndex_)->corridor;
  int n = 0;
  if (dtStatusFailed(mesh_->detourQuery()->findStraightPath(corridor.getPos(), corridor.getTarget(),
                                                            corridor.getPath(), corridor.getPathCount(), corners,
                                                            nullptr, nullptr, &n, NavMesh::MaxPathPolygons)))
    return 0;
  return n;
}

float Navigation::remainingDistance(const NavMeshAgent& a) {
  // No destination gives 0, whereas a destination without a path gives infinity, which passes no
  // arrival test.
  if (!a.hasDestination_) return 0;
  int64_t frame = world_.time().frameCount;
  // One result serves the whole frame. Code that moves the agent or changes its path must set
  // remainingFrame_ to -1, or this would return a stale distance.
  if (a.remainingFrame_ == frame) return a.remaining_;
  float corners[NavMesh::MaxPathPolygons * 3];
  int n = corridorCorners(a, corners);
  float total = kInfinity;
  if (n > 0) {
    total = 0;
    // Legs of 3 m and 4 m give 7 m; if the path ends 5 m short of the goal, the sum below becomes
    // 12 m.
    for (int i = 1; i < n; ++i) total += dtVdist(&corners[3 * (i - 1)], &corners[3 * i]);
    // A partial path leaves the rest to the destination unwalked.
    total += distance(toVec(crowd_->getAgent(a.crowdIndex_)->corridor.getTarget()), a.target_);
  }
  a.remaining_ = total;
  a.remainingFrame_ = frame;
  return total;
}

// Answers the same as remainingDistance(a) < limit but tries a cheap lower bound first, unless
// this frame's distance is already known.
bool Navigation::remainingDistanceBelow(const NavMeshAgent& a, float limit) {
  if (a.remainingFrame_ != world_.time().frameCount && crowd_ && a.crowdIndex_ >= 0 &&
      a.status_ != NavPathStatus::Invalid) {
    // The corners run from the corridor's position to its target, each clamped
    // to its end polygon as the string pulling does: no way between them is
    // shorter than the straight line (less what float sums may lose).
    const dtPathCorridor& corridor = crowd_->getAgent(a.crowdIndex_)->corridor;
    const dtNavMeshQuery* query = mesh_->detourQuery();
    float start[3], end[3];
    if (corridor.getPathCount() > 0 &&
        dtStatusSucceed(query->closestPointOnPolyBoundary(corridor.getFirstPoly(), corridor.getPos(), start)) &&
        dtStatusSucceed(query->closestPointOnPolyBoundary(corridor.getLastPoly(), corridor.getTarget(), end))) {
      float shortest = dtVdist(start, end) + distance(toVec(corridor.getTarget()), a.target_);
      // With a limit of 2 m and 10 m in a straight line the answer is no, without pulling the path
      // straight. A line of 1 m proves nothing, since the way may wind, so the full distance is
      // then measured.
      if (shortest > limit + 1e-3f + shortest * 1e-4f) return false;
    }
  }
  return remainingDistance(a) < limit;
}

// On false, out is left empty and Invalid.
bool Navigation::pathCorners(const NavMeshAgent& a, NavPath& out) {
  out.clear();
  float corners[NavMesh::MaxPathPolygons * 3];
  int n = corridorCorners(a, corners);
  if (n == 0) return false;
  for (int i = 0; i < n; ++i) out.corners.push_back(toVec(&corners[3 * i]));
  out.status = pathStatus(a);
  return true;
}

NavPathStatus Navigation::pathStatus(const NavMeshAgent& a) const {
  if (!a.hasDestination_ || !crowd_ || a.crowdIndex_ < 0 || a.status_ == NavPathStatus::Invalid)
    return NavPathStatus::Invalid;
  // The crowd may have replanned since; the corridor tells where it leads.
  return crowd_->getAgent(a.crowdIndex_)->corridor.getLastPoly() == a.targetRef_ ? NavPathStatus::Complete
                                                                                  : NavPathStatus::Partial;
}

Vec3 Navigation::desiredVelocity(const NavMeshAgent& a) const {
  if (!crowd_ || a.crowdIndex_ < 0 || a.parked_ || a.stopped_) return {};
  const dtCrowdAgent* ag = crowd_->getAgent(a.crowdIndex_);
  // While the crowd replans, the agent goes on along its old path.
  if (ag->targetState == DT_CROWDAGENT_TARGET_NONE || ag->targetState == DT_CROWDAGENT_TARGET_FAILED) return {};
  // nvel has avoidance worked in but not yet the acceleration limit; vel, which velocity()
  // returns, is what the agent really moves at.
  return toVec(ag->nvel);
}

Vec3 Navigation::velocity(const NavMeshAgent& a) const {
  if (!crowd_ || a.crowdIndex_ < 0) return {};
  return toVec(crowd_->getAgent(a.crowdIndex_)->vel);
}

Vec3 Navigation::nextPosition(const NavMeshAgent& a) const {
  if (!crowd_ || a.crowdIndex_ < 0) return a.object().position();
  // This is where the object would stand, which lets a caller with updatePosition off move it by
  // itself.
  return toVec(crowd_->getAgent(a.crowdIndex_)->npos) + Vec3{0, a.baseOffset, 0};
}

Vec3 Navigation::steeringTarget(const NavMeshAgent& a) const {
  if (!crowd_ || a.crowdIndex_ < 0) return a.object().position();
  const dtCrowdAgent* ag = crowd_->getAgent(a.crowdIndex_);
  // The next corner ahead, at mesh height without baseOffset; with no corners, the agent's own
  // place.
  if (ag->ncorners > 0) return toVec(ag->cornerVerts);
  return toVec(ag->npos);
}

bool Navigation::isOnNavMesh(const NavMeshAgent& a) const {
  return crowd_ && a.crowdIndex_ >= 0 && crowd_->getAgent(a.crowdIndex_)->state != DT_CROWDAGENT_STATE_INVALID;
}

// ---------------------------------------------------------------- obstacles

void Navigation::placeObstacle(NavMeshObstacle& o, float dt) {
  // Stands for the obstacle in the crowd by one circle, or a row of them for a box. Each is a
  // crowd agent whose place and velocity are imposed here every step, so that walkers steer round
  // it.
  SceneObject& obj = o.object();
  Vec3 scale = obj.lossyScale();
  Vec3 wc = obj.transformPoint(o.center);
  Vec3 centers[NavMeshObstacle::MaxCircles];
  int count = 1;
  float radius, height;
  if (o.shape == ObstacleShape::Box) {
    // Transforming the half sizes takes rotation and scale in; flattened, they are the box's half
    // axes on the ground.
    Vec3 ux = flat(obj.transformPoint(o.center + Vec3{o.size.x * 0.5f, 0, 0}) - wc);
    Vec3 uz = flat(obj.transformPoint(o.center + Vec3{0, 0, o.size.z * 0.5f}) - wc);
    Vec3 longAxis = length(ux) >= length(uz) ? ux : uz;
    float shortHalf = std::max(std::min(length(ux), length(uz)), 0.05f);
    float longHalf = length(longAxis);
    // A row of circles along the long side, each covering its square.
    count = std::clamp(int(std::ceil(longHalf / shortHalf - 1e-3f)), 1, NavMeshObstacle::MaxCircles);
    // A box of 4 by 1 m has halves of 2 and 0.5, so it asks for 4 circles. If MaxCircles allows
    // them, piece is 0.5, the radius about 0.71, and the centres lie 1.5 and 0.5 m to either side
    // of the middle. The small subtraction above keeps rounding from adding a circle.
    float piece = longHalf / float(count);
    radius = std::sqrt(piece * piece + shortHalf * shortHalf);
    for (int i = 0; i < count; ++i) centers[i] = wc + longAxis * (float(2 * i + 1) / float(count) - 1.0f);
    height = std::fabs(o.size.y * scale.y);
  } else {
    // A circle cannot become an ellipse, so the larger horizontal scale counts.
    radius = o.radius * std::max(std::fabs(scale.x), std::fabs(scale.z));
    height = std::fabs(o.height * scale.y);
    centers[0] = wc;
  }
  radius = std::max(radius, 0.01f);
  height = std::max(height, 0.01f);
  // The centre is in the middle of the shape, but crowd agents stand on their lowest point.
  float bottom = wc.y - height * 0.5f;

  if (count != o.circleCount_) {
    leaveCrowd(o);
    // Speed, acceleration and flags stay zero, so a circle does no steering of its own.
    dtCrowdAgentParams p{};
    p.radius = radius;
    p.height = height;
    p.pathOptimizationRange = 1.0f;
    for (int i = 0; i < count; ++i) {
      if (crowdUsed_ >= crowdCapacity_) {
        growCrowd();  // places every obstacle again, this one included
        return;
      }
      float pos[3];
      toArray({centers[i].x, bottom, centers[i].z}, pos);
      int idx = crowd_->addAgent(pos, &p);
      if (idx < 0) break;
      crowdUsed_++;
      // Counts the circles that got in, so the loops over circleCount_ stay right even if the
      // crowd refuses one.
      o.circles_[size_t(o.circleCount_++)] = idx;
    }
    o.placed_ = false;
  }

  Vec3 position = obj.position();
  // 0.1 m in 0.02 s gives 5 m/s. A first placement, or one with dt 0, has no earlier position to
  // measure from and gives zero.
  o.velocity_ = (o.placed_ && dt > 0) ? flat(position - o.lastPosition_) / dt : Vec3{};
  if (length(o.velocity_) > kObstacleTeleportSpeed) o.velocity_ = {};  // put there, not moving
  o.lastPosition_ = position;
  const float extents[3] = {std::max(radius, 0.5f), settings_.agentHeight + settings_.agentMaxClimb,
                            std::max(radius, 0.5f)};
  for (int i = 0; i < o.circleCount_; ++i) {
    dtCrowdAgent* ag = crowd_->getEditableAgent(o.circles_[size_t(i)]);
    if (ag->params.radius != radius || ag->params.height != height) {
      dtCrowdAgentParams p = ag->params;
      p.radius = radius;
      p.height = height;
      crowd_->updateAgentParameters(o.circles_[size_t(i)], &p);
    }
    Vec3 at{centers[i].x, bottom, centers[i].z};
    auto& circle = o.circleState_[size_t(i)];
    // The mesh search is the costly part, so a resting obstacle reuses the polygon and point
    // stored for each circle.
    if (!o.placed_ || distance(at, circle.wanted) > kObstacleMove) {
      float pos[3], nearest[3];
      toArray(at, pos);
      dtPolyRef ref = 0;
      circle.ref = 0;
      if (dtStatusSucceed(mesh_->detourQuery()->findNearestPoly(pos, extents, crowd_->getFilter(0), &ref, nearest)) &&
          ref) {
        circle.ref = ref;
        // Only the height comes from the mesh; a circle beside an edge keeps its own x and z and
        // is not pulled sideways.
        circle.placed = {at.x, nearest[1], at.z};
      }
      circle.wanted = at;
    }
    // Every step, since the crowd moves it along its velocity in between.
    if (circle.ref) {
      float pos[3];
      toArray(circle.placed, pos);
      ag->corridor.reset(circle.ref, pos);
      dtVcopy(ag->npos, pos);
      // Set each time, because a circle that was off the mesh was left as INVALID.
      ag->state = DT_CROWDAGENT_STATE_WALKING;
    } else {
      ag->state = DT_CROWDAGENT_STATE_INVALID;
      ag->npos[1] = -1.0e6f;  // off the mesh: far below everyone, so nobody meets it
    }
    float v[3];
    toArray(o.velocity_, v);
    // Walkers foresee the obstacle's motion from these velocities when they avoid it.
    dtVcopy(ag->vel, v);
    dtVcopy(ag->dvel, v);
    dtVcopy(ag->nvel, v);
  }
  o.placed_ = true;
}

// Raises dirty_ when the holes in the mesh no longer match the carving obstacles. It does not
// build; the next step or query does.
void Navigation::checkCarving() {
  for (auto* o : obstacles_) {
    if (!o->carving) {
      if (o->baked_) dirty_ = true;  // no longer carving: close its hole
      continue;
    }
    if (!o->baked_) {
      dirty_ = true;
      continue;
    }
    SceneObject& obj = o->object();
    Vec3 p = obj.position();
    // A rebuild waits until the obstacle has moved less than a millimetre since the last step, so
    // one in motion does not cause a rebuild every frame.
    bool resting = o->placed_ && distance(p, o->lastPosition_) < 1e-3f;
    // Carving obstacles do not pass through placeObstacle, so these two fields are free to serve
    // the resting test.
    o->lastPosition_ = p;
    o->placed_ = true;
    if (!resting) continue;
    bool moved = distance(p, o->bakedPosition_) > o->carvingMoveThreshold ||
                 angle(obj.rotation(), o->bakedRotation_) > 1.0f ||
                 distance(obj.lossyScale(), o->bakedScale_) > o->carvingMoveThreshold;
    if (moved) dirty_ = true;
  }
}

// ---------------------------------------------------------------- step

void Navigation::writeObject(NavMeshAgent& a) {
  const dtCrowdAgent* ag = crowd_->getAgent(a.crowdIndex_);
  a.object().setPosition(toVec(ag->npos) + Vec3{0, a.baseOffset, 0});
  // Read back from the object, so that a rounding difference in storing the position is not taken
  // for an outside move.
  a.lastWritten_ = a.object().position();
}

// Halts the agent but keeps its destination, so afterStep can send it back if it is pushed away.
void Navigation::park(NavMeshAgent& a, Vec3 at) {
  const float zero[3] = {0, 0, 0};
  crowd_->requestMoveVelocity(a.crowdIndex_, zero);
  a.parked_ = true;
  a.parkPoint_ = at;
}

void Navigation::beforeStep(NavMeshAgent& a) {
  dtCrowdAgent* ag = crowd_->getEditableAgent(a.crowdIndex_);
  dtCrowdAgentParams wanted;
  fillAgentParams(a, &wanted);
  const dtCrowdAgentParams& p = ag->params;
  // The crowd is updated only when a field differs from what it holds.
  if (p.radius != wanted.radius || p.height != wanted.height || p.maxAcceleration != wanted.maxAcceleration ||
      p.maxSpeed != wanted.maxSpeed || p.collisionQueryRange != wanted.collisionQueryRange ||
      p.updateFlags != wanted.updateFlags || p.obstacleAvoidanceType != wanted.obstacleAvoidanceType ||
      p.queryFilterType != wanted.queryFilterType || p.pathOptimizationRange != wanted.pathOptimizationRange) {
    // Must be read before the update: p refers to the live parameters, which then equal the wanted
    // ones.
    bool filterChanged = p.queryFilterType != wanted.queryFilterType;
    crowd_->updateAgentParameters(a.crowdIndex_, &wanted);
    // The old path may cross areas that the new mask excludes.
    if (filterChanged && a.hasDestination_ && !a.stopped_) plan(a);
  }
  // The object was moved by someone else: the agent follows it, along the
  // surface for a step, by a warp for a jump.
  if (a.updatePosition) {
    Vec3 at = a.object().position();
    float moved = distance(at, a.lastWritten_);
    // followed_ skips the first step after updatePosition is switched on, when lastWritten_ may
    // still be an old position.
    if (a.followed_ && moved > kExternalMove) {
      // A shift of 0.2 m slides along the surface and stops at walls; one of 3 m warps past them.
      if (moved < kExternalWarp) setNextPosition(a, at);
      else warp(a, at);
      // A warp may have given the agent another slot, so the old pointer must not be used.
      ag = crowd_->getEditableAgent(a.crowdIndex_);
    }
    a.lastWritten_ = a.object().position();
  }
  a.followed_ = a.updatePosition;
  // afterStep measures from here what the crowd did to the agent.
  a.stepStart_ = toVec(ag->npos);
}

void Navigation::afterStep(NavMeshAgent& a, float dt) {
  dtCrowdAgent* ag = crowd_->getEditableAgent(a.crowdIndex_);
  // The agent has moved, so the distance kept for this frame no longer holds.
  a.remainingFrame_ = -1;
  // A full neighbour list marks a throng; fillAgentParams lowers the avoidance quality for the
  // next step.
  a.crowded_ = ag->nneis >= DT_CROWDAGENT_MAX_NEIGHBOURS;
  if (ag->state == DT_CROWDAGENT_STATE_INVALID) {
    // An override lasts one step, even when it could not be applied.
    a.velocityOverride_ = false;
    return;
  }
  if (a.velocityOverride_) {
    // Keep the crowd's push out of other agents, replace its own motion.
    Vec3 now = toVec(ag->npos);
    // Whatever the agent moved beyond its own velocity is push: 0.12 m moved at 5 m/s over 0.02 s
    // leaves 0.02 m. It is limited to one radius.
    Vec3 push = clampMagnitude(flat(now - a.stepStart_) - flat(toVec(ag->vel)) * dt, ag->params.radius);
    float target[3];
    toArray(a.stepStart_ + a.overrideVelocity_ * dt + push, target);
    ag->corridor.movePosition(target, mesh_->detourQuery(), crowd_->getFilter(ag->params.queryFilterType));
    dtVcopy(ag->npos, ag->corridor.getPos());
    float v[3];
    toArray(a.overrideVelocity_, v);
    // Makes velocity() report the imposed motion, and the crowd accelerates from it next time.
    dtVcopy(ag->vel, v);
    a.velocityOverride_ = false;
  }

  if (a.hasDestination_ && !a.stopped_) {
    if (!a.parked_ && ag->targetState == DT_CROWDAGENT_TARGET_VALID) {
      // The crowd keeps just the next few corners. Only when the last of them is the path's end
      // does their sum give the whole way left.
      bool endInSight = ag->ncorners == 0 || (ag->cornerFlags[ag->ncorners - 1] & DT_STRAIGHTPATH_END);
      if (endInSight) {
        Vec3 pos = toVec(ag->npos);
        Vec3 end = ag->ncorners > 0 ? toVec(&ag->cornerVerts[3 * (ag->ncorners - 1)])
                                    : toVec(ag->corridor.getTarget());
        float left = 0;
        Vec3 from = pos;
        for (int i = 0; i < ag->ncorners; ++i) {
          Vec3 c = toVec(&ag->cornerVerts[3 * i]);
          left += length(flat(c - from));
          from = c;
        }
        if (ag->ncorners == 0) left = length(flat(end - pos));
        // Before a stopping distance, brake early enough to come to rest there.
        float speed = length(flat(toVec(ag->vel)));
        // At 3 m/s with an acceleration of 8 this is 9 / 16, about 0.56 m, so a stopping distance
        // of 1 m parks the agent at about 1.56 m. Without a stopping distance it walks on to
        // within kArriveDistance.
        float brake = a.stoppingDistance > 0 && a.acceleration > 0 ? speed * speed / (2 * a.acceleration) : 0;
        if (left <= std::max(a.stoppingDistance + brake, kArriveDistance)) park(a, end);
      }
    } else if (a.parked_ && length(flat(toVec(ag->npos) - a.parkPoint_)) > a.stoppingDistance + kResumeDistance) {
      // The drift is measured from the end of the path, not from where the agent came to rest:
      // with a stopping distance of 1 m it must be more than 1.5 m away. plan also clears parked_.
      plan(a);  // pushed away from where it stopped
    }
  }

  if (a.updatePosition) writeObject(a);
  if (a.updateRotation && !a.parked_ && !a.stopped_) {
    Vec3 dir = flat(toVec(ag->nvel));
    // Below this speed the direction is mostly noise, so the agent keeps facing as it does.
    if (length(dir) > 0.01f) {
      SceneObject& obj = a.object();
      Quat goal = lookRotation(normalized(dir));
      obj.setRotation(rotateTowards(obj.rotation(), goal, a.angularSpeed * dt));
    }
  }
}

// Runs once a frame in the Animation phase; the order of its parts matters, since the crowd must
// see obstacles and outside moves before it updates.
void Navigation::step(float dt) {
  if (dirty_ && !building_) buildMesh();
  // Tested after the rebuild, so a paused world still gets its mesh. Written as a negation, it
  // turns away a NaN as well as zero.
  if (!crowd_ || !(dt > 0)) return;
  checkCarving();
  for (auto* o : obstacles_)
    if (!o->carving) placeObstacle(*o, dt);
  // Placing an obstacle can grow the crowd, and a growth that fails leaves none.
  if (!crowd_) return;
  for (auto* a : agents_)
    if (a->crowdIndex_ >= 0) beforeStep(*a);
  crowd_->update(dt, nullptr);
  // The index is tested again, since a warp in beforeStep takes the agent out and adds it anew.
  for (auto* a : agents_)
    if (a->crowdIndex_ >= 0) afterStep(*a, dt);
}

}  // namespace qv::nav
