#pragma once
namespace qv {
class ComponentRegistry;
// Registers the widget kinds for scene data: "Canvas", "RectTransform",
// "RectMask", "Text", "Image", "Button", "Toggle", "Slider", "TextInput" and
// "ScrollView".
void registerWidgetComponents(ComponentRegistry& registry);
}  // namespace qv
