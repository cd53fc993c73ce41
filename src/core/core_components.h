#pragma once
namespace qv {
class ComponentRegistry;
}

// Registers the match-rule components by their class names for scene data.
void registerCoreComponents(qv::ComponentRegistry& registry);
