#pragma once
// The main menu's component kinds.
namespace qv {
class ComponentRegistry;
}

void registerMenuComponents(qv::ComponentRegistry& registry);
