/*
 * Works out where widgets lie by climbing from an object to its outermost canvas and applying each
 * placement on the way back down. The arithmetic stays in canvas units, and the canvas' scale is
 * applied once at the end for screen pixels. No rectangle is cached, so each query repeats the
 * climb with the current screen size; only the list of root canvases reuses its memory.
 */
#include "engine/ui/layout.h"

#include <algorithm>
#include <utility>

#include "engine/core/world.h"

namespace qv::ui {

Vec2 screenSizeOf(World& world) {
  Vec2 s = world.input().screenSize();
  return {std::max(s.x, 1.0f), std::max(s.y, 1.0f)};
}

// Each enabled canvas met on the way up replaces the one before, so the outermost wins. If that
// one is not active the answer is null, even when an inner canvas was found.
Canvas* rootCanvasOf(const SceneObject& object) {
  Canvas* found = nullptr;
  for (const SceneObject* o = &object; o; o = o->parent())
    if (Canvas* c = o->getComponent<Canvas>(); c && c->enabled()) found = c;
  return found && found->isActiveAndEnabled() ? found : nullptr;
}

CanvasList& CanvasList::of(World& world) { return world.state<CanvasList>(); }

// Nested canvases drop out because their root is another canvas. One vector serves every mode, so
// asking for a second mode overwrites the first answer. Sorting orders 0, 5, 0 come out as first
// 0, second 0, 5.
const std::vector<Canvas*>& rootCanvases(World& world, CanvasRenderMode mode) {
  CanvasList& list = CanvasList::of(world);
  std::vector<Canvas*>& roots = list.roots;
  roots.clear();
  list.canvases.forEach([&](Canvas& c) {
    if (c.renderMode != mode || rootCanvasOf(c.object()) != &c) return;
    // Insertion keeps equals in order; there are a handful of canvases.
    auto at = std::upper_bound(roots.begin(), roots.end(), c.sortingOrder,
                               [](int order, const Canvas* other) { return order < other->sortingOrder; });
    roots.insert(at, &c);
  });
  return roots;
}

const Placement* placementOf(const SceneObject& object, bool portrait) {
  if (portrait)
    if (const PortraitRect* p = object.getComponent<PortraitRect>(); p && p->enabled()) return p;
  return object.getComponent<RectTransform>();
}

Placement* placementOf(SceneObject& object, bool portrait) {
  return const_cast<Placement*>(placementOf(std::as_const(object), portrait));
}

Rect scaled(const Rect& r, float s) { return {r.x * s, r.y * s, r.width * s, r.height * s}; }

Rect intersect(const Rect& a, const Rect& b) {
  float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  float x1 = std::min(a.x + a.width, b.x + b.width), y1 = std::min(a.y + a.height, b.y + b.height);
  // Rectangles that do not meet give a size of zero, not a negative one: spans 0..10 and 15..20
  // give x0 = 15, x1 = 10 and width 0.
  return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

namespace {
// The recursion ends at the canvas' object, whose own placement is ignored in favour of the
// canvas' rectangle. Running out of parents first means the object is not below this canvas, and
// that empty result passes through every level.
std::optional<Rect> rectBelow(const SceneObject& object, const Canvas& canvas, Vec2 screen, bool portrait) {
  if (&object == &canvas.object()) return canvas.rectAt(screen);
  if (!object.parent()) return std::nullopt;
  std::optional<Rect> parent = rectBelow(*object.parent(), canvas, screen, portrait);
  if (!parent) return std::nullopt;
  const Placement* placement = placementOf(object, portrait);
  return placement ? placement->rectIn(*parent) : *parent;
}

// Decides on portrait once, so that all levels of the climb choose their placements alike.
std::optional<Rect> rectBelow(const SceneObject& object, const Canvas& canvas, Vec2 screen) {
  return rectBelow(object, canvas, screen, canvas.portraitAt(screen));
}
}  // namespace

std::optional<Rect> canvasRectOf(const SceneObject& object) {
  Canvas* canvas = rootCanvasOf(object);
  if (!canvas) return std::nullopt;
  return rectBelow(object, *canvas, screenSizeOf(object.world()));
}

std::optional<Rect> screenRectOf(const SceneObject& object) {
  Canvas* canvas = rootCanvasOf(object);
  if (!canvas) return std::nullopt;
  Vec2 screen = screenSizeOf(object.world());
  std::optional<Rect> r = rectBelow(object, *canvas, screen);
  if (!r) return std::nullopt;
  return scaled(*r, canvas->scaleAt(screen));
}

std::optional<Vec2> screenCenterOf(const SceneObject& object) {
  std::optional<Rect> r = screenRectOf(object);
  if (!r) return std::nullopt;
  return Vec2{r->x + r->width * 0.5f, r->y + r->height * 0.5f};
}

}  // namespace qv::ui
