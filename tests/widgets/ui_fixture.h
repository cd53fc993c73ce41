/*
 * Gives each test its own world with a canvas to put widgets on. Tests build widgets with widget
 * or load, then act through click and drag, which send pointer events to the world's event system
 * and run frames so that the widgets react before the test looks at them.
 */
#pragma once
// A headless world with the widget kinds, a canvas at 1:1 scale on an
// 800 x 600 screen, and the presses a person (or an AI player) makes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/core/scenes.h"
#include "engine/core/world.h"
#include "engine/ui/canvas.h"
#include "engine/ui/event_system.h"
#include "engine/ui/font.h"
#include "engine/ui/layout.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/register.h"

namespace qv::ui::test {

inline WorldOptions quietOptions() {
  WorldOptions o;
  o.platform.logToConsole = false;
  o.platform.logToFile = false;
  o.platform.persistentSettings = false;
  o.platform.dataFolder = std::filesystem::temp_directory_path().string() + "/qv-ui-test";
  return o;
}

class UiFixture : public ::testing::Test {
 protected:
  UiFixture() : world(quietOptions()) {
    registerWidgetComponents(world.registry());
    log = world.log().capture();
    // Matches the canvas's reference resolution below; if the two differed, the pixel positions
    // written in the tests would miss their widgets.
    world.input().setScreenSize({800, 600});
    canvasObject = world.createObject("Canvas");
    canvas = canvasObject->addComponent<Canvas>();
    canvas->referenceResolution = {800, 600};
  }

  // A widget by its RectTransform values (lower left anchors by default).
  SceneObject* widget(const std::string& name, SceneObject* parent, Vec2 anchoredPosition, Vec2 size,
                      Vec2 anchorMin = {0, 0}, Vec2 anchorMax = {0, 0}, Vec2 pivot = {0, 0}) {
    SceneObject* o = world.createObject(name, parent ? parent : canvasObject);
    auto* rt = o->addComponent<RectTransform>();
    rt->anchorMin = anchorMin;
    rt->anchorMax = anchorMax;
    rt->pivot = pivot;
    rt->anchoredPosition = anchoredPosition;
    // sizeDelta is added to the span of the anchors: with both anchors at one point it is the full
    // size, while {0, 600} between {0, 1} and {1, 1} gives the parent's width and a height of 600.
    rt->sizeDelta = size;
    return o;
  }

  // Objects from scene text, as a scene file would make them.
  std::vector<SceneObject*> load(const std::string& json) {
    return SceneLoader(world).instantiateScene(Json::parse(json), "test.json", 1);
  }

  Vec2 centerOf(SceneObject* o) {
    std::optional<Vec2> c = screenCenterOf(*o);
    EXPECT_TRUE(c.has_value()) << o->name() << " lies on no canvas";
    return c.value_or(Vec2{-1, -1});
  }
  EventSystem& events() { return EventSystem::of(world); }
  void frame(int n = 1) {
    for (int i = 0; i < n; ++i) world.frame();
  }
  void click(Vec2 p) {
    events().pointerDown(p);
    events().pointerUp(p);
    frame();
  }
  void click(SceneObject* o) {
    EXPECT_TRUE(events().clickAt(*o)) << o->name() << " lies on no canvas";
    frame();
  }
  // Each step gets its own frame, so a view sees steady motion: {400, 300} to {400, 200} in 5
  // steps is 20 px a frame. With 0 steps the pointer would be released without a move.
  void drag(Vec2 from, Vec2 to, int steps = 4) {
    events().pointerDown(from);
    frame();
    for (int i = 1; i <= steps; ++i) {
      events().pointerMove(from + (to - from) * (float(i) / float(steps)));
      frame();
    }
    events().pointerUp(to);
    frame();
  }
  // The default font, or a skip naming the missing package.
  const Font* fontOrSkip() {
    // Null when there is no font; the caller must do the skipping, since GTEST_SKIP leaves only
    // the function it stands in.
    const Font* font = FontLibrary::of(world).defaultFont();
    return font;
  }

  World world;
  std::shared_ptr<LogCapture> log;
  SceneObject* canvasObject = nullptr;
  Canvas* canvas = nullptr;
};

// Works only inside the body of a UiFixture test, as it declares the variable there and calls
// fontOrSkip.
#define QV_REQUIRE_FONT(font)                                                                        \
  const ::qv::ui::Font* font = fontOrSkip();                                                         \
  if (!font) GTEST_SKIP() << "DejaVu Sans is not installed (package fonts-dejavu-core)"

}  // namespace qv::ui::test
