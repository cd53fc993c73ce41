#pragma once
// A crew member's walk: to a random waypoint, a wait there facing the
// waypoint's direction, then on to the next. The navigation agent plans and
// steers; the walk animation sets the pace, since its root motion becomes the
// agent's velocity. Only the client that simulates the crew (the master
// client, or the tutorial's only client) takes decisions; elsewhere the agent
// is off and the object follows the networked movement.
#include "engine/animation/animator.h"
#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/core/routine.h"

namespace qv::nav {
class NavMeshAgent;
}

class Waypoint;

class PathFinder : public qv::Component, public qv::RootMotionHandler {
 public:
  // Nearer than this along the path counts as arrived.
  static constexpr float kArrivalDistance = 0.5f;

  qv::Ref<qv::Animator> animat;
  qv::Ref<qv::nav::NavMeshAgent> agent;
  qv::Ref<Waypoint> currentWaypoint;
  bool isWaiting = false;
  float waitFactor = 1;  // multiplies every wait

  // Draws a new waypoint and sends the agent there.
  void SetWaypoint();

  void awake() override;
  void start() override;
  void update() override;
  void onAnimatorMove() override;

 private:
  qv::Routine waitAt(qv::Ref<Waypoint> waypoint);
  void leaveForNextWaypoint();

  bool reportedUnreachable_ = false;
  bool reportedNoWaypoint_ = false;
};
