#pragma once
namespace qv {
class ComponentRegistry;
}

// Registers the replay components by their class names.
void registerReplayComponents(qv::ComponentRegistry& registry);
