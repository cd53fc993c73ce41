#pragma once
#include "engine/core/registry.h"

namespace qv {

// NetworkView and MovementSync, by their class names.
void registerNetObjectComponents(ComponentRegistry& registry);

}  // namespace qv
