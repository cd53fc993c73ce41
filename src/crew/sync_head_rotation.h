#pragma once
// The head twist of crew members and player objects: a direction command
// (look back, or face forward) goes to every client as "RpcSetHeadDir"; each
// client then animates the twist itself and puts it on the head bone after
// the animation of every frame. The head always turns the same way round:
// forward, back at 180 degrees, on to 360, where it snaps to 0.
#include "engine/core/component.h"
#include "engine/core/ref.h"

namespace qv {
class ComponentRegistry;
class NetworkView;
class SceneObject;
}  // namespace qv

class SyncHeadRotation : public qv::Component {
 public:
  bool headForward = true;       // the last commanded direction
  float turnSpeed = 2;           // twist progress per second; 1 is a full circle
  float targetRotation = 0;      // 0 idle, 0.5 looking back, 1 completing the circle
  float turnProgress = 0;        // of the current twist, 0..1
  qv::Ref<qv::SceneObject> head; // the bone that is turned; the rig's "Head" when unset

  // The twist angle in degrees, 0..360.
  float currentRotation() const { return currentRotation_; }

  // Sends "RpcSetHeadDir" to every client including this one, which applies
  // it at once. Repeating the current direction has no effect.
  void CmdSetHeadDir(bool newDirection);
  // What every client does with a received direction.
  void RpcSetHeadDir(bool newDirection);

  void awake() override;
  void start() override;
  void lateUpdate() override;

 private:
  // Finds the object's networked view and takes the remote call from it.
  void bindView();

  float currentRotation_ = 0;
  qv::Ref<qv::NetworkView> view_;
  bool bound_ = false;
};

// "SyncHeadRotation" with its fields "headForward", "turnSpeed" and "head".
void registerHeadRotationComponents(qv::ComponentRegistry& registry);
