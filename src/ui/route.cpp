/*
 * Asks the navigation for a walkable path each frame and hands its corners to a line renderer.
 * SetDestination stores both ends and enables the component, which starts update and switches the
 * line on; arrival or Hide disables it and the line goes with it. The static calls need an
 * instance that has woken and do nothing otherwise.
 */
#include "src/ui/route.h"

#include "engine/core/world.h"
#include "engine/math/math.h"
#include "engine/navigation/navigation.h"
#include "engine/render/renderers.h"

namespace {

struct RouteState {
  qv::Ref<Route> singleton;
};

// Areas are passed as a bit mask, one bit per area.
constexpr int kWalkableOnly = 1 << qv::nav::WalkableArea;

}  // namespace

Route* Route::singleton(qv::World& world) {
  RouteState* state = world.findState<RouteState>();
  return state ? state->singleton.get() : nullptr;
}

void Route::awake() {
  line = object().getComponent<qv::LineRenderer>();
  if (!line) world().log().error("Route needs a line renderer on its object", object().name());
  world().state<RouteState>().singleton = this;
  path.clear();
}

void Route::start() { setEnabled(false); }

void Route::onEnable() {
  if (qv::LineRenderer* l = line.get()) l->setEnabled(true);
}

void Route::onDisable() {
  if (qv::LineRenderer* l = line.get()) l->setEnabled(false);
}

void Route::onDestroy() {
  RouteState& state = world().state<RouteState>();
  if (state.singleton.get() == this) state.singleton.reset();
}

void Route::update() {
  qv::SceneObject* from = source.get();
  if (!from) return;
  qv::Vec3 start = from->position();
  // This is the straight distance, not the length of the path, and height counts too.
  if (qv::distance(start, destination) < kArrivalDistance) {
    setEnabled(false);
    return;
  }
  // Without a floor near the destination or a way to it, the last line stays.
  qv::nav::Navigation& navigation = qv::nav::Navigation::of(world());
  std::optional<qv::nav::NavHit> floor = navigation.samplePosition(destination, kFloorSearchDistance, kWalkableOnly);
  if (!floor) return;
  if (!navigation.calculatePath(start, floor->position, kWalkableOnly, path)) return;
  qv::LineRenderer* l = line.get();
  if (!l) return;
  std::vector<qv::Vec3> points;
  points.reserve(path.corners.size() + 1);
  // Corners are lifted one unit off the floor, while the destination is added as given, so the
  // line ends at the target itself and not at the floor point found near it.
  for (qv::Vec3 corner : path.corners) points.push_back(corner + qv::Vec3::up());
  points.push_back(destination);
  l->setPositions(std::move(points));
}

void Route::SetDestination(qv::World& world, qv::SceneObject& from, qv::Vec3 to) {
  Route* route = singleton(world);
  if (!route) return;
  route->source = &from;
  route->destination = to;
  route->setEnabled(true);
}

void Route::SetDestination(qv::World& world, qv::SceneObject& from, qv::Vec3 to, float duration) {
  SetDestination(world, from, to);
  Hide(world, duration);
}

void Route::Hide(qv::World& world, float delay) {
  Route* route = singleton(world);
  if (!route) return;
  if (delay <= 0) route->setEnabled(false);
  // Not cancelled by a later destination: it hides whatever is shown when it runs out.
  else route->startRoutine(route->HideAfter(delay));
}

// With a delay of 5, a destination set 3 seconds later is shown for just 2.
qv::Routine Route::HideAfter(float delay) {
  co_await qv::wait::seconds(delay);
  setEnabled(false);
}
