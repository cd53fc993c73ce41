#include "src/crew/path_finder.h"

#include "engine/core/scene_object.h"
#include "engine/core/world.h"
#include "engine/math/math.h"
#include "engine/navigation/components.h"
#include "src/core/match_roles.h"
#include "src/crew/waypoint.h"

namespace {

// Retry pace when the scene offers no waypoint at all (each draw logs an error).
constexpr double kNoWaypointRetrySeconds = 1.0;

std::string quoted(const std::string& name) { return "\"" + name + "\""; }

}  // namespace

void PathFinder::awake() {
  agent = object().getComponent<qv::nav::NavMeshAgent>();
  animat = object().getComponent<qv::Animator>();
}

void PathFinder::start() {
  if (simulatesCrew(world())) {
    SetWaypoint();
  } else if (qv::nav::NavMeshAgent* a = agent.get()) {
    // This client never steers the crew member; its movement comes from the network.
    a->setEnabled(false);
  }
}

void PathFinder::SetWaypoint() {
  Waypoint* next = Waypoint::GetRandom(world());
  currentWaypoint = next;
  qv::nav::NavMeshAgent* a = agent.get();
  if (!next || !a) return;
  if (!a->setDestination(next->object().position()) && !reportedUnreachable_) {
    // It keeps walking as far as it can and never gives up; one line is enough.
    reportedUnreachable_ = true;
    world().log().warning("Crew member " + quoted(object().name()) + " cannot reach waypoint " +
                              quoted(next->object().name()) + " and keeps trying",
                          object().name());
  }
}

void PathFinder::update() {
  if (!simulatesCrew(world())) return;
  qv::nav::NavMeshAgent* a = agent.get();
  if (!a || !a->isActiveAndEnabled()) return;

  if (!isWaiting && a->remainingDistanceBelow(kArrivalDistance)) {
    isWaiting = true;
    startRoutine(waitAt(currentWaypoint));
  }

  if (qv::Animator* anim = animat.get()) {
    qv::Vec3 v = a->desiredVelocity();
    if (v != qv::Vec3{}) {
      anim->speed = a->speed > 0 ? qv::length(v) / a->speed : 1.0f;
      anim->setFloat(qv::Animator::speedParameter, 1);
    } else {
      anim->speed = 1;
      anim->setFloat(qv::Animator::speedParameter, 0);
    }
  }
}

qv::Routine PathFinder::waitAt(qv::Ref<Waypoint> waypoint) {
  if (Waypoint* p = waypoint.get(); p && p->warteZeit > 0) {
    qv::Vec3 look = p->LookDirection();
    if (look != qv::Vec3{}) object().setForward(look);
    co_await qv::wait::seconds(waitFactor * p->GetRandomWaitTime());
  }
  SetWaypoint();
  if (!currentWaypoint) {
    // A scene without waypoints: each draw logs an error, so draw once a second.
    if (!reportedNoWaypoint_) {
      reportedNoWaypoint_ = true;
      world().log().error("Crew member " + quoted(object().name()) + " has no waypoint to walk to",
                          object().name());
    }
    co_await qv::wait::seconds(kNoWaypointRetrySeconds);
  }
  isWaiting = false;
}

void PathFinder::onAnimatorMove() {
  // The animation never moves the body by itself. On the master client its
  // pace becomes the agent's; elsewhere (and in the tutorial) it is dropped.
  if (!isMasterClient(world())) return;
  qv::nav::NavMeshAgent* a = agent.get();
  qv::Animator* anim = animat.get();
  if (a && anim && a->isActiveAndEnabled()) a->setVelocity(anim->velocity());
}
