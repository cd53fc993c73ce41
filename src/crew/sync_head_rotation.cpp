/*
 * Turns a head bone in half circles. CmdSetHeadDir sends a direction through the networked view,
 * or applies it locally when there is none; RpcSetHeadDir turns it into a target progress, and
 * lateUpdate advances towards that target and writes the angle to the bone. At the default speed
 * of 2, half a circle takes a quarter of a second.
 */
#include "src/crew/sync_head_rotation.h"

#include "engine/animation/rig.h"
#include "engine/core/registry.h"
#include "engine/core/scene_object.h"
#include "engine/core/world.h"
#include "engine/net/objects/network_view.h"
#include "src/core/network_messages.h"


void SyncHeadRotation::awake() { bindView(); }

void SyncHeadRotation::start() {
  bindView();
  if (!head) head = qv::findDescendant(object(), qv::headBoneName);
}

void SyncHeadRotation::bindView() {
  // Called from awake, start and each command, so a view found late is still bound; the flag keeps
  // the handler from being registered twice.
  if (bound_) return;
  auto* view = object().getComponent<qv::NetworkView>();
  if (!view) return;
  view_ = view;
  bound_ = true;
  NetworkMessages::RpcSetHeadDir.handle(*view, this, [this](bool newDirection, int32_t) { RpcSetHeadDir(newDirection); });
}

void SyncHeadRotation::CmdSetHeadDir(bool newDirection) {
  bindView();
  if (qv::NetworkView* view = view_.get()) {
    NetworkMessages::RpcSetHeadDir.send(*view, newDirection);
    return;
  }
  // Without a networked view the object exists only here.
  RpcSetHeadDir(newDirection);
}

void SyncHeadRotation::RpcSetHeadDir(bool newDirection) {
  if (newDirection == headForward) return;
  headForward = newDirection;
  targetRotation = newDirection ? 1.0f : 0.5f;
}

void SyncHeadRotation::lateUpdate() {
  if (turnProgress < targetRotation) {
    turnProgress += turnSpeed * world().time().deltaTime;
    if (turnProgress >= 1) {
      // The circle is complete: the head faces forward again.
      targetRotation = 0;
      // Reset before the angle is computed, so a step from 0.98 to 1.02 gives 0 degrees rather
      // than 367.
      turnProgress = 0;
    } else if (turnProgress > targetRotation) {
      // Stops an overshoot: 0.48 plus a step of 0.04 is held at 0.5, exactly 180 degrees.
      turnProgress = targetRotation;
    }
    currentRotation_ = 360 * turnProgress;
  }
  // Every frame, so the twist overrides whatever yaw the animation gave the head.
  if (qv::SceneObject* bone = head.get()) {
    qv::Vec3 e = bone->localEulerAngles();
    bone->setLocalEulerAngles({e.x, currentRotation_, e.z});
  }
}

void registerHeadRotationComponents(qv::ComponentRegistry& registry) {
  registry.add<SyncHeadRotation>("SyncHeadRotation")
      .field("headForward", &SyncHeadRotation::headForward)
      .field("turnSpeed", &SyncHeadRotation::turnSpeed)
      .field("head", &SyncHeadRotation::head);
}
