#pragma once
namespace qv {
class ComponentRegistry;
}

// Registers the station environment's components by their class names.
void registerEnvironmentComponents(qv::ComponentRegistry& registry);
