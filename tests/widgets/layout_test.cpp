#include <gtest/gtest.h>

#include <cmath>

#include "engine/ui/image.h"
#include "tests/widgets/ui_fixture.h"

namespace qv::ui::test {
namespace {

void expectRect(const Rect& r, Rect want, const std::string& what) {
  EXPECT_NEAR(r.x, want.x, 0.01f) << what;
  EXPECT_NEAR(r.y, want.y, 0.01f) << what;
  EXPECT_NEAR(r.width, want.width, 0.01f) << what;
  EXPECT_NEAR(r.height, want.height, 0.01f) << what;
}

class Layout : public UiFixture {};

TEST_F(Layout, AnchorsPivotsAndOffsetsFollowTheWindow) {
  // Margins all round, a top-right corner, a centred half-width bar, and a child
  // filling the lower half of the corner widget.
  SceneObject* margins = widget("Margins", nullptr, {0, 0}, {-20, -20}, {0, 0}, {1, 1}, {0.5f, 0.5f});
  SceneObject* corner = widget("Corner", nullptr, {-10, -10}, {100, 50}, {1, 1}, {1, 1}, {1, 1});
  SceneObject* bar = widget("Bar", nullptr, {0, 20}, {0, 40}, {0.25f, 0.5f}, {0.75f, 0.5f}, {0.5f, 0});
  SceneObject* lower = widget("Lower", corner, {0, 0}, {0, 0}, {0, 0}, {1, 0.5f}, {0.5f, 0.5f});
  // A plain object inside takes its parent's rectangle.
  SceneObject* plain = world.createObject("Plain", corner);

  struct Case {
    Vec2 screen;
    float match;
    Rect margins, corner, bar, lower;
  };
  const Case cases[] = {
      {{800, 600}, 0.5f, {10, 10, 780, 580}, {690, 540, 100, 50}, {200, 320, 400, 40}, {690, 540, 100, 25}},
      // Wider at the same height, following the height: the same scale, more room.
      {{1200, 600}, 1, {10, 10, 1180, 580}, {1090, 540, 100, 50}, {300, 320, 600, 40}, {1090, 540, 100, 25}},
      // Twice the reference: everything twice as large.
      {{1600, 1200}, 0, {20, 20, 1560, 1160}, {1380, 1080, 200, 100}, {400, 640, 800, 80}, {1380, 1080, 200, 50}},
      // Twice as wide but no higher, following the width: scale 2, a canvas only 300 high.
      {{1600, 600}, 0, {20, 20, 1560, 560}, {1380, 480, 200, 100}, {400, 340, 800, 80}, {1380, 480, 200, 50}},
  };
  for (const Case& c : cases) {
    world.input().setScreenSize(c.screen);
    canvas->matchWidthOrHeight = c.match;
    std::string at = std::to_string(int(c.screen.x)) + "x" + std::to_string(int(c.screen.y));
    expectRect(*screenRectOf(*margins), c.margins, "margins at " + at);
    expectRect(*screenRectOf(*corner), c.corner, "corner at " + at);
    expectRect(*screenRectOf(*bar), c.bar, "bar at " + at);
    expectRect(*screenRectOf(*lower), c.lower, "lower half at " + at);
    expectRect(*screenRectOf(*plain), c.corner, "plain child at " + at);
  }
}

TEST_F(Layout, CanvasScaleBlendsWidthAndHeight) {
  struct Case {
    CanvasScaleMode mode;
    Vec2 screen;
    float match;
    float scale;
  };
  const Case cases[] = {
      {CanvasScaleMode::ScaleWithScreenSize, {800, 600}, 0.5f, 1},
      {CanvasScaleMode::ScaleWithScreenSize, {1600, 600}, 0.5f, 1.41421f},
      {CanvasScaleMode::ScaleWithScreenSize, {1600, 600}, 1, 1},
      {CanvasScaleMode::ScaleWithScreenSize, {400, 300}, 0, 0.5f},
      {CanvasScaleMode::ScaleWithScreenSize, {0, 0}, 0.5f, 1},  // a minimised window
      {CanvasScaleMode::ScaleWithScreenSize, {800, 600}, std::nanf(""), 1},  // damaged scene data
      {CanvasScaleMode::ConstantPixelSize, {1920, 1080}, 0.5f, 1.5f},
  };
  canvas->scaleFactor = 1.5f;
  for (const Case& c : cases) {
    canvas->scaleMode = c.mode;
    canvas->matchWidthOrHeight = c.match;
    EXPECT_NEAR(canvas->scaleAt(c.screen), c.scale, 1e-4f) << c.screen.x << "x" << c.screen.y << " match " << c.match;
  }
}

TEST_F(Layout, CanvasFitsTheReferenceTurnedLikeTheScreen) {
  struct Case {
    Vec2 screen;
    Vec2 portraitReference;
    float scale;
    bool portrait;
  };
  const Case cases[] = {
      {{1280, 720}, {0, 0}, 1, false},  // 16:9 as before: the whole reference, nothing more
      {{800, 450}, {0, 0}, 0.625f, false},
      {{1024, 768}, {0, 0}, 0.8f, false},        // 4:3: the width decides, the canvas grows taller
      {{720, 1280}, {0, 0}, 1, true},            // upright: 720 x 1280
      {{390, 844}, {0, 0}, 390.0f / 720, true},  // a phone: 720 units across, taller than the reference
      {{390, 844}, {540, 960}, 390.0f / 540, true},
      {{0, 0}, {0, 0}, 1, false},  // a minimised window
  };
  canvas->scaleMode = CanvasScaleMode::FitScreenShape;
  canvas->referenceResolution = {1280, 720};
  for (const Case& c : cases) {
    canvas->portraitReferenceResolution = c.portraitReference;
    std::string at = std::to_string(int(c.screen.x)) + "x" + std::to_string(int(c.screen.y));
    EXPECT_NEAR(canvas->scaleAt(c.screen), c.scale, 1e-4f) << at;
    EXPECT_EQ(canvas->portraitAt(c.screen), c.portrait) << at;
  }
  // Damaged scene data scales by 1.
  canvas->referenceResolution = {std::nanf(""), 720};
  EXPECT_EQ(canvas->scaleAt({390, 844}), 1);
}

TEST_F(Layout, APortraitCanvasTakesThePortraitPlacement) {
  // A row across the top on a wide screen, a column down the left on a tall one;
  // its child follows its parent's rectangle either way.
  SceneObject* row = widget("Row", nullptr, {0, 0}, {0, 100}, {0, 1}, {1, 1}, {0.5f, 1});
  auto* upright = row->addComponent<PortraitRect>();
  upright->anchorMin = {0, 0};
  upright->anchorMax = {0, 1};
  upright->pivot = {0, 0.5f};
  upright->sizeDelta = {100, 0};
  SceneObject* half = widget("Half", row, {0, 0}, {0, 0}, {0, 0}, {0.5f, 1}, {0.5f, 0.5f});
  half->addComponent<Image>();

  world.input().setScreenSize({800, 600});
  expectRect(*screenRectOf(*row), {0, 500, 800, 100}, "wide");
  expectRect(*screenRectOf(*half), {0, 500, 400, 100}, "wide child");
  world.input().setScreenSize({600, 800});
  canvas->referenceResolution = {600, 800};
  expectRect(*screenRectOf(*row), {0, 0, 100, 800}, "tall");
  expectRect(*screenRectOf(*half), {0, 0, 50, 800}, "tall child");
  // The pointer meets what is drawn: the walk takes the same placement.
  EXPECT_EQ(events().widgetAt({25, 700}), half);
  EXPECT_EQ(events().widgetAt({300, 750}), nullptr);
  upright->setEnabled(false);
  expectRect(*screenRectOf(*row), {0, 700, 600, 100}, "tall, variant switched off");
}

TEST_F(Layout, NothingOutsideACanvasHasARectangle) {
  SceneObject* loose = world.createObject("Loose");
  loose->addComponent<RectTransform>();
  EXPECT_FALSE(screenRectOf(*loose).has_value());
  canvasObject->setActive(false);
  SceneObject* inside = widget("Inside", nullptr, {0, 0}, {10, 10});
  EXPECT_FALSE(screenRectOf(*inside).has_value());
}

class HitTest : public UiFixture {
 protected:
  SceneObject* panel(const std::string& name, SceneObject* parent, Vec2 at, Vec2 size) {
    SceneObject* o = widget(name, parent, at, size);
    o->addComponent<Image>();
    return o;
  }
  std::string hitName(Vec2 p) {
    SceneObject* o = events().widgetAt(p);
    return o ? o->name() : "none";
  }
};

TEST_F(HitTest, TheTopmostTargetUnderThePointWins) {
  SceneObject* back = panel("Back", nullptr, {100, 100}, {300, 300});
  panel("Child", back, {10, 10}, {50, 50});
  panel("Front", nullptr, {200, 200}, {100, 100});
  SceneObject* glass = panel("Glass", nullptr, {0, 0}, {800, 600});
  glass->getComponent<Image>()->raycastTarget = false;
  SceneObject* hidden = panel("Hidden", nullptr, {0, 0}, {800, 600});
  hidden->setActive(false);
  SceneObject* masked = panel("Masked", nullptr, {500, 100}, {100, 100});
  masked->addComponent<RectMask>();
  panel("Overflow", masked, {50, 50}, {200, 200});  // reaches past its mask

  struct Case {
    Vec2 point;
    const char* hit;
  };
  const Case cases[] = {
      {{120, 120}, "Child"},     // a child over its parent
      {{150, 300}, "Back"},
      {{250, 250}, "Front"},     // a later sibling over an earlier one
      {{50, 50}, "none"},        // only glass and a hidden panel there
      {{400, 400}, "Back"},      // the edge belongs to the rectangle
      {{580, 180}, "Overflow"},
      {{650, 180}, "none"},      // the overflow beyond the mask is cut away
      {{520, 120}, "Masked"},
  };
  for (const Case& c : cases) EXPECT_EQ(hitName(c.point), c.hit) << "at " << c.point.x << ", " << c.point.y;
}

TEST_F(HitTest, HigherCanvasesAreHitFirst) {
  panel("Low", nullptr, {0, 0}, {400, 400});
  SceneObject* popupCanvas = world.createObject("Popup");
  popupCanvas->addComponent<Canvas>()->referenceResolution = {800, 600};
  // Created later but sorted lower: it is under the first canvas.
  popupCanvas->getComponent<Canvas>()->sortingOrder = -1;
  panel("Under", popupCanvas, {0, 0}, {800, 600});
  EXPECT_EQ(hitName({100, 100}), "Low");
  EXPECT_EQ(hitName({600, 500}), "Under");
  popupCanvas->getComponent<Canvas>()->sortingOrder = 5;
  EXPECT_EQ(hitName({100, 100}), "Under");
}

}  // namespace
}  // namespace qv::ui::test
