/*
 * Links a component to its world: enable changes are reported there, and routines run in the
 * world's scheduler with the component as owner. Named messages go to handlers stored in the
 * component itself.
 */
#include "engine/core/component.h"

#include "engine/core/scene_object.h"
#include "engine/core/world.h"

namespace qv {

void Component::setEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  // Without a world only the flag changes; starting or stopping routines does need one.
  if (world_) world_->componentEnabledChanged(this);
}

bool Component::isActiveAndEnabled() const {
  return enabled_ && !destroyPending_ && object_ && object_->activeInHierarchy();
}

RoutineHandle Component::startRoutine(Routine routine) {
  return world_->routines().start(this, std::move(routine), *world_);
}

void Component::stopRoutine(RoutineHandle handle) { world_->routines().stop(handle); }

void Component::stopAllRoutines() { world_->routines().stopAll(this); }

bool Component::receive(const std::string& name, const MessageArg& arg) {
  auto it = handlers_.find(name);
  if (it == handlers_.end()) return false;
  auto handler = it->second;  // the handler may replace itself
  handler(arg);
  return true;
}

}  // namespace qv
