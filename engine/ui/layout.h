#pragma once
// Where widgets lie this frame. A widget's rectangle is its RectTransform in
// its parent's rectangle (on a canvas taller than wide, its PortraitRect where
// it has one); an object without one takes its parent's rectangle, and a
// canvas' object has the canvas' rectangle (the screen). Everything is
// computed from the current screen size, so a resized or turned window needs
// no refresh.
#include <optional>
#include <vector>

#include "engine/core/scene_object.h"
#include "engine/render/enabled_list.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"

namespace qv {
class World;
}

namespace qv::ui {

// The screen the widgets are laid out on: the input's screen size, at least 1 x 1.
Vec2 screenSizeOf(World& world);

class Text;

// The enabled canvases of a world, kept by the canvases themselves, and its
// enabled texts (those outside every canvas are drawn in the world).
struct CanvasList {
  static CanvasList& of(World& world);
  EnabledList<Canvas> canvases;
  EnabledList<Text> texts;
  std::vector<Canvas*> roots;  // rootCanvases' answer, its memory kept
};

// The outermost active canvas among the object and its ancestors, or null.
Canvas* rootCanvasOf(const SceneObject& object);
// The world's active, enabled root canvases of one render mode from the lowest
// sortingOrder to the highest (in the order they were enabled among equals):
// drawing order. Valid until the next call; builds no new memory in a steady
// frame. The pointer meets only those over the screen.
const std::vector<Canvas*>& rootCanvases(World& world, CanvasRenderMode mode = CanvasRenderMode::ScreenOverlay);

// The placement a widget takes: its enabled PortraitRect on a portrait canvas,
// else its RectTransform; null for an object with neither.
const Placement* placementOf(const SceneObject& object, bool portrait);
Placement* placementOf(SceneObject& object, bool portrait);

Rect scaled(const Rect& r, float s);
Rect intersect(const Rect& a, const Rect& b);

// The widget's rectangle in canvas units or screen pixels; none outside a canvas.
std::optional<Rect> canvasRectOf(const SceneObject& object);
std::optional<Rect> screenRectOf(const SceneObject& object);
// The middle of a widget on the screen: where a test or an AI player presses it.
std::optional<Vec2> screenCenterOf(const SceneObject& object);

struct WidgetVisit {
  SceneObject& object;
  Rect screen;  // the widget's rectangle, screen pixels
  Rect clip;    // what of the screen it may draw on and be hit in
  float scale;  // screen pixels per canvas unit
};

namespace detail {
template <class Visitor>
void walkWidget(SceneObject& object, const Rect& parentCanvas, const Rect& clip, float scale, bool portrait,
                Visitor& visit) {
  if (!object.activeSelf()) return;
  const Placement* placement = placementOf(object, portrait);
  Rect own = placement ? placement->rectIn(parentCanvas) : parentCanvas;
  Rect screen = scaled(own, scale);
  visit(WidgetVisit{object, screen, clip, scale});
  Rect childClip = object.getComponent<RectMask>() ? intersect(clip, screen) : clip;
  for (SceneObject* child : object.children()) walkWidget(*child, own, childClip, scale, portrait, visit);
}
}  // namespace detail

// Visits the canvas' active widgets in drawing order: a parent before its
// children, siblings in order (later ones over earlier ones).
template <class Visitor>
void walkWidgets(Canvas& canvas, Vec2 screenSize, Visitor&& visit) {
  float scale = canvas.scaleAt(screenSize);
  Rect root = canvas.rectAt(screenSize);
  Rect screen = scaled(root, scale);
  bool portrait = root.height > root.width;
  SceneObject& object = canvas.object();
  visit(WidgetVisit{object, screen, screen, scale});
  for (SceneObject* child : object.children()) detail::walkWidget(*child, root, screen, scale, portrait, visit);
}

}  // namespace qv::ui
