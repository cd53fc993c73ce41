#pragma once
// A copy of a widget hierarchy made at run time: the objects with their names,
// tags, layers, transforms and active flags, and the widget components that
// lay them out and draw them (rectangles, images, texts).
namespace qv {
class SceneObject;
class World;
}  // namespace qv

namespace qv::ui {

SceneObject* copyWidgetTree(World& world, const SceneObject& source, SceneObject* parent);

}  // namespace qv::ui
