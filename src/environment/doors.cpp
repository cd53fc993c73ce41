/*
 * Slides door panels with tweens and decides when they open and close. A manager's trigger events
 * call OpenDoor(), which launches an OTween that sends UpdateOpenDoor and then EndOpen back to the
 * panel by name; EndOpen() starts the wait that leads to the closing tween. HoriDoorManager steers
 * its pair through canClose, which each panel's CloseDoor() polls, while VertDoorManager just
 * opens its panel.
 */
#include "src/environment/doors.h"

#include <algorithm>

#include "engine/audio/audio_source.h"
#include "engine/core/scene_object.h"
#include "engine/core/world.h"

// ---------------------------------------------------------------- panels

void DoorPanel::awake() {
  // These names must match the strings given to OTween::ValueTo; a message whose argument is not a
  // float is ignored.
  offer("UpdateOpenDoor", [this](const qv::MessageArg& a) {
    if (auto* f = std::get_if<float>(&a)) UpdateOpenDoor(*f);
  });
  offer("UpdateCloseDoor", [this](const qv::MessageArg& a) {
    if (auto* f = std::get_if<float>(&a)) UpdateCloseDoor(*f);
  });
  offer("EndOpen", [this](const qv::MessageArg&) { EndOpen(); });
  offer("OpenDoor", [this](const qv::MessageArg&) { OpenDoor(); });
}

void DoorPanel::start() { StartlocalPos = object().localPosition(); }

void DoorPanel::OpenDoor() {
  OTween::ValueTo(&object(), ease, 0.0f, -translateValue, easeTime, 0, "StartOpen", "UpdateOpenDoor", "EndOpen");
  playSound();
}

void DoorPanel::UpdateOpenDoor(float f) {
  object().setLocalPosition(StartlocalPos + object().transformDirection(axis_) * f);
}

// Closing counts from endlocalPos, and the two minus signs cancel: with translateValue 2, opening
// ends 2 back along the axis and closing adds 0 up to +2, which returns the panel to
// StartlocalPos.
void DoorPanel::UpdateCloseDoor(float f) {
  object().setLocalPosition(endlocalPos - object().transformDirection(axis_ * -f));
}

// OTween sends the exact end value before this callback, so endlocalPos is the fully open
// position.
void DoorPanel::EndOpen() {
  endlocalPos = object().localPosition();
  startRoutine(WaitToClose());
}

void DoorPanel::startClosing() {
  OTween::ValueTo(&object(), ease, 0.0f, translateValue, easeTime, 0, "StartClose", "UpdateCloseDoor", "EndClose");
  playSound();
}

void DoorPanel::playSound() {
  if (auto* sound = object().getComponent<qv::AudioSource>()) sound->play();
}

void DoorHori::OpenDoor() {
  DoorPanel::OpenDoor();
  doorIsOpen = true;
}

// A waitTime of 5 gives 4 seconds here plus the one CloseDoor() waits before its first check.
qv::Routine DoorHori::WaitToClose() {
  // Below one second this ends at the next frame; the check waits its second.
  co_await qv::wait::seconds(std::max(0.0f, waitTime - 1));
  startRoutine(CloseDoor());
}

qv::Routine DoorHori::CloseDoor() {
  co_await qv::wait::seconds(1);
  if (!canClose) {
    startRoutine(CloseDoor());
    co_return;
  }
  doorIsOpen = false;
  startClosing();
}

qv::Routine DoorVert::WaitToClose() {
  co_await qv::wait::seconds(std::max(0.0f, waitTime));
  startClosing();
}

// ---------------------------------------------------------------- managers

void HoriDoorManager::awake() {
  offer("TurSperren", [this](const qv::MessageArg&) { TurSperren(); });
  offer("TurEntSperren", [this](const qv::MessageArg&) { TurEntSperren(); });
}

void HoriDoorManager::start() {
  if (!door1 || !door2) world().log().warning("HoriDoorManager: a door panel is not set", object().name());
}

void HoriDoorManager::setCanClose(bool value) {
  if (door1) door1->canClose = value;
  if (door2) door2->canClose = value;
}

void HoriDoorManager::openBoth() {
  if (door1) door1->OpenDoor();
  if (door2) door2->OpenDoor();
}

namespace {
// A panel sliding through its own sensor volume is not a body passing the door.
bool isPanelOf(const qv::Component& collider, const DoorPanel* panel) {
  return panel && collider.object().isChildOf(&panel->object());
}
}  // namespace

bool HoriDoorManager::counts(const qv::Component& collider) const {
  return !isPanelOf(collider, door1.get()) && !isPanelOf(collider, door2.get());
}

void HoriDoorManager::onTriggerEnter(qv::Component& other) {
  if (!counts(other)) return;
  // Counted before the lock test, so that the number stays right while locked and TurEntSperren()
  // can tell whether somebody is inside.
  ++triggerCount;
  if (turGesperrt) return;
  // Later bodies open nothing but still hold back a close that is pending.
  setCanClose(false);
  if (triggerCount == 1 && door1 && !door1->doorIsOpen) openBoth();
}

void HoriDoorManager::onTriggerExit(qv::Component& other) {
  if (!counts(other)) return;
  --triggerCount;
  if (triggerCount == 0) setCanClose(true);
}

void HoriDoorManager::TurSperren() {
  turGesperrt = true;
  // canClose becomes true even with bodies inside, so an open pair closes at its next check; the
  // countdown then reopens it for them.
  setCanClose(true);
  // Locking again restarts the countdown rather than running a second one.
  if (countdown_) stopRoutine(countdown_);
  countdown_ = startRoutine(StartOffnenCountdown());
}

qv::Routine HoriDoorManager::StartOffnenCountdown() {
  co_await qv::wait::seconds(warteZeit);
  if (triggerCount > 0) {
    setCanClose(false);
    openBoth();
  }
}

void HoriDoorManager::TurEntSperren() {
  turGesperrt = false;
  if (countdown_) stopRoutine(countdown_);
  countdown_ = {};
  if (triggerCount > 0) {
    setCanClose(false);
    openBoth();
  }
}

void VertDoorManager::onTriggerEnter(qv::Component& other) {
  if (door1 && !isPanelOf(other, door1.get())) door1->OpenDoor();
}
