#pragma once
// The station's automatic doors. A sliding door is a pair of DoorHori panels
// run by a HoriDoorManager on a trigger volume: it opens for the first body
// that enters and closes some time after the last has left. A vertical door
// is one DoorVert panel run by a VertDoorManager: every body that enters
// opens it, and it closes by itself after a fixed time. Panels move by value
// tweens whose update callback places them.
//
// A panel slides against its own x (DoorHori) or y (DoorVert) axis, taken as
// a world direction and added to its local position: a panel's parent must
// not be turned.
#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/core/routine.h"
#include "engine/math/types.h"
#include "src/environment/otween.h"

// What both kinds of panel share: the tween-driven movement.
class DoorPanel : public qv::Component {
 public:
  float translateValue = 0;  // distance slid when opening
  float easeTime = 0;        // seconds of one movement
  OTween::EaseType ease = OTween::EaseType::Linear;
  float waitTime = 0;        // seconds from the end of an opening to the first close check
  qv::Vec3 StartlocalPos;    // the closed position, taken at start
  qv::Vec3 endlocalPos;      // where the last opening ended

  virtual void OpenDoor();
  void UpdateOpenDoor(float f);
  void UpdateCloseDoor(float f);
  void EndOpen();

  void awake() override;
  void start() override;

 protected:
  explicit DoorPanel(qv::Vec3 axis) : axis_(axis) {}
  virtual qv::Routine WaitToClose() = 0;
  // The closing tween with its sound.
  void startClosing();
  void playSound();

 private:
  qv::Vec3 axis_;  // in the panel's own space
};

class DoorHori final : public DoorPanel {
 public:
  bool canClose = false;    // written by the manager
  bool doorIsOpen = false;  // from the start of an opening to the start of the next closing

  DoorHori() : DoorPanel({1, 0, 0}) {}
  void OpenDoor() override;
  // Checks every second until canClose, then closes.
  qv::Routine CloseDoor();

 protected:
  qv::Routine WaitToClose() override;
};

class DoorVert final : public DoorPanel {
 public:
  DoorVert() : DoorPanel({0, 1, 0}) {}

 protected:
  qv::Routine WaitToClose() override;
};

// On a trigger volume in front of a sliding pair; counts the bodies inside.
class HoriDoorManager final : public qv::Component {
 public:
  qv::Ref<DoorHori> door1;
  qv::Ref<DoorHori> door2;
  bool turGesperrt = false;  // locked: entering bodies open nothing
  int32_t warteZeit = 30;    // seconds after locking until the pair opens for those inside
  int32_t triggerCount = 0;  // bodies inside the volume

  // Locks the pair: it may close, and opens only for those inside after warteZeit.
  void TurSperren();
  // Unlocks; opens at once for those inside.
  void TurEntSperren();

  void awake() override;
  void start() override;
  void onTriggerEnter(qv::Component& other) override;
  void onTriggerExit(qv::Component& other) override;

 private:
  qv::Routine StartOffnenCountdown();
  // Bodies count; the pair's own panels moving through the volume do not.
  bool counts(const qv::Component& collider) const;
  void setCanClose(bool value);
  void openBoth();
  qv::RoutineHandle countdown_;
};

// On a trigger volume in front of a vertical door; its own panel moving
// through the volume opens nothing.
class VertDoorManager final : public qv::Component {
 public:
  qv::Ref<DoorVert> door1;
  void onTriggerEnter(qv::Component& other) override;
};
