#pragma once
namespace qv {
class ComponentRegistry;
}

// Registers the player and camera components by their class names.
void registerPlayerComponents(qv::ComponentRegistry& registry);
