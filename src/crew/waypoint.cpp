/*
 * Draws random waypoints from a three-level hierarchy of root, groups and waypoints. The root is
 * kept per world and is adopted either by the first waypoint that starts or by GetRandom, if that
 * is called earlier. Setting a root logs the faults of its hierarchy but repairs nothing;
 * GetRandom does its own filtering, so it also copes with objects destroyed later.
 */
#include "src/crew/waypoint.h"

#include <vector>

#include "engine/core/world.h"

namespace {

struct WaypointState {
  qv::Ref<qv::SceneObject> waypointsRoot;
};

// A root that is gone, or about to go with its scene, counts as none.
qv::SceneObject* liveRoot(qv::World& world) {
  qv::SceneObject* root = world.state<WaypointState>().waypointsRoot.get();
  return root && !root->destroyPending() ? root : nullptr;
}

// Two levels up from the waypoint; null when it has no parent or its parent has none.
qv::SceneObject* rootAbove(const qv::SceneObject& waypointObject) {
  qv::SceneObject* group = waypointObject.parent();
  return group ? group->parent() : nullptr;
}

Waypoint* drawableWaypoint(const qv::SceneObject* child) {
  return child && !child->destroyPending() ? child->getComponent<Waypoint>() : nullptr;
}

std::string quoted(const std::string& name) { return "\"" + name + "\""; }

}  // namespace

qv::SceneObject* Waypoint::waypointsRoot(qv::World& world) { return liveRoot(world); }

void Waypoint::setWaypointsRoot(qv::World& world, qv::SceneObject* root) {
  // Null clears the root, and the next waypoint to start or the next draw adopts a new one.
  world.state<WaypointState>().waypointsRoot = root;
  if (root) reportBrokenHierarchy(world, root);
}

void Waypoint::start() {
  qv::World& w = world();
  qv::SceneObject* root = liveRoot(w);
  qv::SceneObject* mine = rootAbove(object());
  if (!mine) {
    w.log().error("Waypoint " + quoted(object().name()) +
                      " is not below a waypoint group and root (root, groups, waypoints) and is never drawn",
                  object().name());
    return;
  }
  if (!root) {
    // The first waypoint to start decides the root; later ones are only compared with it, so the
    // hierarchy is not reported again for each of them.
    setWaypointsRoot(w, mine);
  } else if (root != mine) {
    w.log().error("Waypoint " + quoted(object().name()) + " lies below " + quoted(mine->name()) +
                      ", not below the waypoint root " + quoted(root->name()) + ", and is never drawn",
                  object().name());
  }
}

void Waypoint::reportBrokenHierarchy(qv::World& world, qv::SceneObject* root) {
  qv::Log& log = world.log();
  if (root->childCount() == 0) {
    log.error("Waypoint root " + quoted(root->name()) + " has no waypoint groups", root->name());
    return;
  }
  for (qv::SceneObject* group : root->children()) {
    if (group->childCount() == 0) {
      log.error("Waypoint group " + quoted(group->name()) + " has no waypoints", group->name());
      continue;
    }
    for (qv::SceneObject* child : group->children())
      if (!child->getComponent<Waypoint>())
        log.error(quoted(child->name()) + " in waypoint group " + quoted(group->name()) +
                      " has no Waypoint component and is never drawn",
                  child->name());
  }
}

// Both steps are uniform, so waypoints in small groups come up more often: with groups of 1 and 4,
// the single waypoint has a chance of 1/2 and each of the others 1/8. Returns null, after logging
// an error, when nothing can be drawn; callers must expect that.
Waypoint* Waypoint::GetRandom(qv::World& world) {
  qv::SceneObject* root = liveRoot(world);
  if (!root) {
    // Asked before any waypoint of the scene has started: adopt the first one's root.
    for (Waypoint* w : world.findComponents<Waypoint>(true))
      if (qv::SceneObject* r = rootAbove(w->object()); r && !r->destroyPending()) {
        setWaypointsRoot(world, r);
        root = r;
        break;
      }
  }
  if (!root) {
    world.log().error("No waypoint root: no waypoint can be drawn");
    return nullptr;
  }
  // Groups first, then a waypoint within the group. On a sound hierarchy these
  // are exactly the child counts; broken groups and children are left out.
  std::vector<qv::SceneObject*> groups;
  for (qv::SceneObject* group : root->children()) {
    if (group->destroyPending()) continue;
    // One drawable child is enough to admit the group, which is why the second list below cannot
    // be empty.
    for (qv::SceneObject* child : group->children())
      if (drawableWaypoint(child)) {
        groups.push_back(group);
        break;
      }
  }
  if (groups.empty()) {
    world.log().error("Waypoint root " + quoted(root->name()) + " holds no waypoint that can be drawn",
                      root->name());
    return nullptr;
  }
  // The upper bound of range is exclusive, so the size itself is never used as an index.
  qv::SceneObject* group = groups[size_t(world.random().range(0, int(groups.size())))];
  std::vector<Waypoint*> waypoints;
  for (qv::SceneObject* child : group->children())
    if (Waypoint* w = drawableWaypoint(child)) waypoints.push_back(w);
  return waypoints[size_t(world.random().range(0, int(waypoints.size())))];
}

// Between half and the full warteZeit: 10 gives 5 to 10 seconds, which PathFinder then multiplies
// by its waitFactor.
float Waypoint::GetRandomWaitTime() { return warteZeit * world().random().range(0.5f, 1.0f); }

qv::Vec3 Waypoint::LookDirection() const { return object().forward(); }

// The direction is not stored separately: setting it turns the waypoint object itself, and the
// getter reads that back.
void Waypoint::LookDirection(qv::Vec3 direction) { object().setForward(direction); }
