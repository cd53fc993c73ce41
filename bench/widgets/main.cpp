// widgets-bench: the cost of the widgets each frame, for a display like the
// in-match one (bars, labels with colour tags, a list in a scroll view) at
// 1280 x 720. Prints the median and p99 time to build the draw list, the time
// of a hit test, and the memory requests a steady frame makes (should be 0).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "engine/core/world.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/draw_list.h"
#include "engine/ui/event_system.h"
#include "engine/ui/image.h"
#include "engine/ui/scroll_view.h"
#include "engine/ui/text.h"

namespace {
// Bumped by every call of the replaced operator new below, from any thread, hence atomic. Its
// constant initialisation comes before any dynamic one, so allocations made by other static
// objects before main find it ready.
std::atomic<long> allocations{0};
}  // namespace

// Replaces the global allocation function for the whole program, engine included; the default
// array and nothrow forms end up here too. malloc(0) may return null, which operator new must not,
// so an empty request asks for one byte.
void* operator new(std::size_t n) {
  ++allocations;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
// Memory from the operator new above comes from malloc, so both forms of delete have to hand it to
// free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

using namespace qv;
using namespace qv::ui;

namespace {

// Adds a widget with its pivot in the lower left corner. The size is added to the span between the
// anchors: with equal anchors it is the whole size, with anchors 0 to 1 and a size of -16 the
// widget is 16 narrower than its parent.
SceneObject* widget(World& w, const std::string& name, SceneObject* parent, Vec2 at, Vec2 size,
                    Vec2 anchorMin = {0, 0}, Vec2 anchorMax = {0, 0}) {
  SceneObject* o = w.createObject(name, parent);
  auto* rt = o->addComponent<RectTransform>();
  rt->anchorMin = anchorMin;
  rt->anchorMax = anchorMax;
  rt->pivot = {0, 0};
  rt->anchoredPosition = at;
  rt->sizeDelta = size;
  return o;
}

void buildDisplay(World& w) {
  SceneObject* canvas = w.createObject("Canvas Overlay");
  canvas->addComponent<Canvas>();
  // Twelve bars, 40 units apart, going down from y = 680 to y = 240.
  for (int i = 0; i < 12; ++i) {
    SceneObject* frame = widget(w, "Bar " + std::to_string(i), canvas, {20, 680 - 40.f * float(i)}, {300, 24});
    frame->addComponent<Image>()->color = {0, 0, 0, 0.5f};
    // No size of its own: the anchors alone make it 60% of the frame's 300 units, so 180 wide, and
    // as high as the frame.
    SceneObject* bar = widget(w, "Fill", frame, {0, 0}, {0, 0}, {0, 0}, {0.6f, 1});
    bar->addComponent<Image>()->color = {0.2f, 0.8f, 1, 1};
    auto* label = widget(w, "Label", frame, {8, 0}, {-16, 0}, {0, 0}, {1, 1})->addComponent<Text>();
    // The colour tag gives the text markup to handle; i % 10 keeps the seconds at two digits.
    label->text = "<color=red>Traitor discovered</color>: 9:0" + std::to_string(i % 10);
    label->fontSize = 18;
    label->alignment = TextAlignment::MiddleLeft;
  }
  SceneObject* view = widget(w, "Scroll", canvas, {900, 100}, {340, 500});
  view->addComponent<Image>()->color = {0, 0, 0, 0.4f};
  view->addComponent<RectMask>();
  auto* scroll = view->addComponent<ScrollView>();
  // Hangs from the top edge of the view: 2000 high and placed 2000 below that edge, so its top
  // meets the view's. The 50 rows of 40 units fill it exactly, while the view shows 500 units,
  // about 12 rows; the others lie outside the mask.
  SceneObject* content = widget(w, "Content", view, {0, -2000}, {0, 2000}, {0, 1}, {1, 1});
  scroll->content = content->getComponent<RectTransform>();
  for (int i = 0; i < 50; ++i) {
    SceneObject* item = widget(w, "Item", content, {10, 2000 - 40.f * float(i + 1)}, {320, 36});
    item->addComponent<Image>();
    item->addComponent<Button>();
    auto* t = widget(w, "Text", item, {0, 0}, {0, 0}, {0, 0}, {1, 1})->addComponent<Text>();
    t->text = "Room " + std::to_string(i);
    t->color = {0, 0, 0, 1};
    t->alignment = TextAlignment::MiddleCenter;
  }
}

// Takes a copy because it sorts. The vector must not be empty. For 2000 values and p = 0.99 it
// returns the one at index 1980; the min keeps p = 1 inside the vector.
double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

}  // namespace

int main(int argc, char** argv) {
  int frames = argc > 1 ? std::max(10, std::atoi(argv[1])) : 2000;
  WorldOptions options;
  options.platform.logToFile = false;
  options.platform.persistentSettings = false;
  World world(options);
  world.input().setScreenSize({1280, 720});
  buildDisplay(world);
  // One frame before the measurement, so the new objects have been through the world's own update
  // once. The loop below does not step the world, so each pass builds the same display.
  world.frame();

  // Lives outside the loop, so storage it has grown can serve the next pass again.
  DrawList list;
  std::vector<double> build, hits;
  // Room for all samples up front, so the vectors do not grow and copy between measured passes.
  build.reserve(size_t(frames));
  hits.reserve(size_t(frames));
  EventSystem& events = EventSystem::of(world);
  long steadyAllocations = 0;
  for (int i = 0; i < frames; ++i) {
    long before = allocations.load();
    auto t0 = std::chrono::steady_clock::now();
    buildDrawList(world, list);
    auto t1 = std::chrono::steady_clock::now();
    // The point moves up one unit per pass, from y = 300 to 399 at x = 1000. That is inside the
    // scroll view and crosses rows as well as the 4-unit gaps between them.
    SceneObject* hit = events.widgetAt({1000, 300 + float(i % 100)});
    auto t2 = std::chrono::steady_clock::now();
    // The first ten passes are left out, as buffers may still be growing then. The counter is read
    // before the samples are stored.
    if (i >= 10) steadyAllocations += allocations.load() - before;
    (void)hit;
    build.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    hits.push_back(std::chrono::duration<double, std::micro>(t2 - t1).count());
  }
  std::printf("widgets-bench: %d frames, %zu quads in %zu commands\n", frames, list.quadCount(), list.commands.size());
  std::printf("draw list build: median %.1f us, p99 %.1f us\n", percentile(build, 0.5), percentile(build, 0.99));
  std::printf("hit test: median %.1f us, p99 %.1f us\n", percentile(hits, 0.5), percentile(hits, 0.99));
  std::printf("memory requests per steady frame: %.2f\n", double(steadyAllocations) / double(frames - 10));
  return 0;
}
