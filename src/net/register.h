#pragma once
namespace qv {
class ComponentRegistry;
}

// The networked play's components (the connection manager, the crew spawner
// with its box areas) and the engine's networked-object components.
void registerNetComponents(qv::ComponentRegistry& registry);
