#pragma once
namespace qv {
class ComponentRegistry;
// Registers the widget kinds for scene data: "Text", "RectTransform", "Image".
void registerWidgetComponents(ComponentRegistry& registry);
}  // namespace qv
