#pragma once
namespace qv {
class ComponentRegistry;
}

// Registers the crew simulation's components by their class names.
void registerCrewComponents(qv::ComponentRegistry& registry);
