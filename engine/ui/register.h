#pragma once
namespace qv {
class ComponentRegistry;
// Registers the widget kinds for scene data ("Text": text, color, fontSize).
void registerWidgetComponents(ComponentRegistry& registry);
}  // namespace qv
