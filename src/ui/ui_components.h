#pragma once
namespace qv {
class ComponentRegistry;
}

// Registers the user-interface components by their class names.
void registerUiComponents(qv::ComponentRegistry& registry);
