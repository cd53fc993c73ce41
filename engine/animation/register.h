#pragma once
#include "engine/core/registry.h"

namespace qv {

// "Animator" with its fields "speed", "applyRootMotion" and "createRig".
void registerAnimationComponents(ComponentRegistry& registry);

}  // namespace qv
