#pragma once
namespace qv {
class ComponentRegistry;
}
// "PlayerMessages", "SpielerNetworkSetup" and "CameraFocusSaboteur".
void registerMatchComponents(qv::ComponentRegistry& registry);
