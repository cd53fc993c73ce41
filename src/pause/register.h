#pragma once
namespace qv {
class ComponentRegistry;
}
// "PauseMenu" and "MenuEinstellungen".
void registerPauseComponents(qv::ComponentRegistry& registry);
