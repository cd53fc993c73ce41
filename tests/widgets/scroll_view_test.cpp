/*
 * Drives a scroll view with simulated drags, wheel turns and clicks and checks where its content
 * comes to rest. Each test starts from the fixture's freshly built view, moves the pointer through
 * the event system and runs frames so that gliding and springing back can play out. Results are
 * read mostly from the content's anchored y, which grows as the list moves up and further rows
 * come into view.
 */
#include <gtest/gtest.h>

#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "engine/ui/scroll_view.h"
#include "tests/widgets/ui_fixture.h"

namespace qv::ui::test {
namespace {

// A 200 x 200 viewport at (300, 200) over a list 600 high, its top at the viewport's top.
class Scrolling : public UiFixture {
 protected:
  Scrolling() {
    SceneObject* view = widget("Scroll", nullptr, {300, 200}, {200, 200});
    view->addComponent<Image>();
    view->addComponent<RectMask>();
    scroll = view->addComponent<ScrollView>();
    // Anchored and pivoted at the top edge, so y 0 shows the list's start and y 400 its end: 600
    // high less the 200 of the viewport.
    SceneObject* list = widget("Content", view, {0, 0}, {0, 600}, {0, 1}, {1, 1}, {0.5f, 1});
    scroll->content = list->getComponent<RectTransform>();
    item = widget("Item", list, {0, -50}, {180, 40}, {0.5f, 1}, {0.5f, 1}, {0.5f, 0.5f});
    item->addComponent<Image>();
    item->addComponent<Button>()->onClick.addListener([this](const std::monostate&) { ++clicks; });
    frame();
  }
  float position() const { return scroll->content->anchoredPosition.y; }
  // Counts 60 frames to a second, so the default runs 120 frames.
  void settle(double seconds = 2) { frame(int(seconds * 60)); }

  ScrollView* scroll = nullptr;
  SceneObject* item = nullptr;
  int clicks = 0;
};

TEST_F(Scrolling, PulledPastTheTopItResistsAndSpringsBack) {
  drag({400, 300}, {400, 200}, 5);  // pulls the list down, past its top
  EXPECT_LT(position(), 0);
  // The pointer went down 100, so -100 would mean the list followed it one to one.
  EXPECT_GT(position(), -100) << "an elastic view follows less than the pointer past its end";
  EXPECT_GT(scroll->overshoot().y, 0.0f) << "still past the end when let go";
  frame(6);
  EXPECT_GT(position(), -100);
  settle();
  EXPECT_NEAR(position(), 0, 0.01f);
  EXPECT_EQ(scroll->overshoot().y, 0);
  EXPECT_EQ(scroll->velocity().y, 0);
}

TEST_F(Scrolling, InsideItsRangeItFollowsThePointerAndGlidesToRest) {
  events().pointerDown({400, 220});
  // Five moves of 20 with a frame after each, 100 in all; the release follows without a pause, so
  // there is still speed to glide on.
  for (int y = 240; y <= 320; y += 20) {
    events().pointerMove({400, float(y)});
    frame();
  }
  EXPECT_NEAR(position(), 100, 0.01f);
  events().pointerUp({400, 320});
  frame();
  EXPECT_GT(position(), 100) << "released while moving, it glides on";
  settle(4);
  float rest = position();
  EXPECT_GE(rest, 100);
  EXPECT_LE(rest, 400.01f) << "never left past the bottom end";
  settle(1);
  // Compared exactly: a glide that only kept getting slower would still shift the list here.
  EXPECT_EQ(position(), rest) << "comes to rest";
}

TEST_F(Scrolling, AClampedViewStopsAtItsEnds) {
  scroll->movementType = MovementType::Clamped;
  drag({400, 300}, {400, 150}, 5);
  EXPECT_EQ(position(), 0);
  // One drag inside the viewport covers 190, so it takes three, 570 in all, to run into the end at
  // 400.
  drag({400, 200}, {400, 390}, 2);
  drag({400, 200}, {400, 390}, 2);
  drag({400, 200}, {400, 390}, 2);
  settle();
  EXPECT_NEAR(position(), 400, 0.01f);
}

TEST_F(Scrolling, UprightItMovesThePortraitPlacementWithinItsLength) {
  // Upright, the list is 1000 high: it scrolls as far as that, and the wide
  // placement stays where it was for the screen turned back.
  auto* upright = scroll->content->object().addComponent<PortraitRect>();
  // Assigning through the base type copies just the placement values, so the portrait variant
  // differs from the wide one only in the height set next.
  static_cast<Placement&>(*upright) = *scroll->content;
  upright->sizeDelta = {0, 1000};
  scroll->movementType = MovementType::Clamped;
  world.input().setScreenSize({600, 800});
  canvas->referenceResolution = {600, 800};
  // Three drags of 380 make 1140, more than the 800 there is to scroll; each ends well above the
  // view, which keeps the drag all the same.
  drag({400, 220}, {400, 600}, 8);
  drag({400, 220}, {400, 600}, 8);
  drag({400, 220}, {400, 600}, 8);
  settle();
  EXPECT_NEAR(upright->anchoredPosition.y, 800, 0.01f) << "1000 high in a view of 200";
  EXPECT_EQ(position(), 0);
  // Turned back, the wide placement scrolls again.
  world.input().setScreenSize({800, 600});
  canvas->referenceResolution = {800, 600};
  drag({400, 220}, {400, 300}, 4);
  settle();
  EXPECT_GT(position(), 40);
  EXPECT_NEAR(upright->anchoredPosition.y, 800, 0.01f);
}

TEST_F(Scrolling, TheWheelScrollsAndADragCancelsAPressInside) {
  events().scroll({400, 300}, {0, -2});  // towards the user: further down the list
  frame();
  EXPECT_NEAR(position(), 2 * scroll->scrollSensitivity, 0.01f);
  events().scroll({100, 100}, {0, -2});  // not over the view
  frame();
  EXPECT_NEAR(position(), 2 * scroll->scrollSensitivity, 0.01f);

  // Undoes the wheel's scrolling, so the item is back at its starting place for the click.
  scroll->content->anchoredPosition = {0, 0};
  click(item);
  EXPECT_EQ(clicks, 1);
  // The drag starts on the item itself, so the button gets the press first and the view has to
  // take it over.
  Vec2 at = centerOf(item);
  drag(at, at + Vec2{0, 60}, 3);
  EXPECT_EQ(clicks, 1) << "dragging the list is no press of the item";
  EXPECT_GT(position(), 50);
}

}  // namespace
}  // namespace qv::ui::test
