/*
 * Tests buttons, sliders, toggles and keyboard focus from input event to reported change. Widgets
 * come either from scene text, where they call operations by name on a Receiver, or from the
 * fixture's widget helper, where the tests add listeners in code. Pointer, touch and key events
 * are queued and take effect when a frame runs, so a test that sends raw events calls frame()
 * before it checks the result. The click helper runs the frames it needs itself.
 */
#include <gtest/gtest.h>

#include "engine/math/math.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "engine/ui/slider.h"
#include "engine/ui/text.h"
#include "engine/ui/text_input.h"
#include "engine/ui/toggle.h"
#include "tests/widgets/ui_fixture.h"

namespace qv::ui::test {
namespace {

// What a menu controller is to its buttons: operations offered by name.
struct Receiver : Component {
  int presses = 0;
  std::vector<float> values;
  void awake() override {
    offer("Pressed", [this](const MessageArg&) { ++presses; });
    // The argument may hold other types than float; those are ignored, so values lists only the
    // calls that really carried a number.
    offer("Value", [this](const MessageArg& a) {
      if (auto* f = std::get_if<float>(&a)) values.push_back(*f);
    });
  }
};

class Controls : public UiFixture {
 protected:
  // The scene texts name this type, so it has to be registered before a test calls load.
  Controls() { world.registry().add<Receiver>("Receiver"); }
  // Needs a loaded scene that has a Menu object with a Receiver on it.
  Receiver* receiver() { return world.find("Menu")->getComponent<Receiver>(); }
};

// Play makes three calls for each click. The last names an operation that Menu does not offer, and
// the first two must still arrive. The target of Broken does not exist at all.
constexpr const char* menuScene = R"({"objects": [
  {"name": "Menu", "components": [{"type": "Receiver"}]},
  {"name": "MenuCanvas", "components": [{"type": "Canvas", "referenceResolution": [800, 600]}], "children": [
    {"name": "Play", "components": [
      {"type": "RectTransform", "anchorMin": [0.5, 0.5], "anchorMax": [0.5, 0.5], "sizeDelta": [200, 60]},
      {"type": "Image", "color": [0.2, 0.2, 0.3]},
      {"type": "Button", "onClick": [
        {"target": "Menu", "operation": "Pressed"},
        {"target": "Menu", "operation": "Value", "argument": 2.5},
        {"target": "Menu", "operation": "NobodyOffersThis"}]}],
     "children": [{"name": "Label", "components": [{"type": "Text", "text": "Play"}]}]},
    {"name": "Broken", "components": [
      {"type": "RectTransform", "anchoredPosition": [0, -200], "sizeDelta": [200, 60]},
      {"type": "Button", "onClick": [{"target": "No/Such/Object", "operation": "Pressed"}]}]}
  ]}]})";

TEST_F(Controls, AButtonInSceneDataCallsItsTargetsOperations) {
  load(menuScene);
  SceneObject* play = world.find("MenuCanvas/Play");
  ASSERT_TRUE(play);
  // The missing target is reported while the scene loads, before anything is clicked.
  EXPECT_TRUE(log->contains("No/Such/Object")) << "a reference to nothing is an error line";

  // The label lets the press through to its button.
  click(world.find("MenuCanvas/Play/Label"));
  EXPECT_EQ(receiver()->presses, 1);
  EXPECT_EQ(receiver()->values, std::vector<float>{2.5f});

  // Enter while it has the focus (the click gave it) presses it too.
  events().keyDown(Key::Enter);
  frame();
  EXPECT_EQ(receiver()->presses, 2);

  // Pressed, then released elsewhere: no click.
  Vec2 c = centerOf(play);
  // Play covers 300 to 500 by 270 to 330 on the 800 x 600 canvas, so the release at 10, 10 is well
  // outside it.
  events().pointerDown(c);
  events().pointerMove({10, 10});
  events().pointerUp({10, 10});
  frame();
  EXPECT_EQ(receiver()->presses, 2);

  play->getComponent<Button>()->interactable = false;
  click(play);
  EXPECT_EQ(receiver()->presses, 2);

  click(world.find("MenuCanvas/Broken"));  // its target is missing: nothing happens
  EXPECT_EQ(receiver()->presses, 2);
}

TEST_F(Controls, DamagedWidgetDataIsReportedAndTheRestLoads) {
  // Each widget mixes good and bad fields: a word for a number, a word for a list of calls, a
  // number for a target path, a word as an argument, and a call that names no operation. Every
  // fault may cost only its own field or call.
  load(R"({"objects": [{"name": "C", "components": [{"type": "Canvas"}], "children": [
    {"name": "S", "components": [
      {"type": "Slider", "minValue": "low", "maxValue": 5, "onValueChanged": "everything"},
      {"type": "Button", "pressedColor": [0, 1, 0], "interactable": false,
       "onClick": [{"target": 7, "operation": "Pressed"}, {"operation": "Value", "argument": "x"}]},
      {"type": "Toggle", "onValueChanged": [{"target": "C"}]}]}]}]})");
  SceneObject* s = world.find("C/S");
  ASSERT_TRUE(s);
  // The upper limit loads although the lower one beside it was refused.
  EXPECT_EQ(s->getComponent<Slider>()->maxValue, 5);
  EXPECT_TRUE(log->contains("minValue"));
  EXPECT_TRUE(log->contains("onValueChanged"));
  EXPECT_TRUE(log->contains("not a path"));
  EXPECT_TRUE(log->contains("not a number or vector"));
  EXPECT_TRUE(s->getComponent<Toggle>()->onValueChanged.calls.empty()) << "a call without an operation is refused";
  EXPECT_EQ(s->getComponent<Button>()->colors.pressed, Color(0, 1, 0, 1)) << "the good fields beside the bad ones load";
  EXPECT_FALSE(s->getComponent<Button>()->interactable);
  click(s);  // nothing to call, nothing breaks
}

TEST_F(Controls, EventsWaitForTheInputStepOfTheNextFrame) {
  load(menuScene);
  Vec2 c = centerOf(world.find("MenuCanvas/Play"));
  // Press and release wait in the queue together, and one frame must still make a full click of
  // them.
  events().pointerDown(c);
  events().pointerUp(c);
  EXPECT_EQ(receiver()->presses, 0);
  frame();
  EXPECT_EQ(receiver()->presses, 1);
}

TEST_F(Controls, AWorldThatDoesNotStepDropsEventsBeyondItsQueue) {
  load(menuScene);
  // Far more moves than the queue holds, with no frame between them to empty it.
  for (int i = 0; i < 10000; ++i) events().pointerMove({float(i % 800), 300});
  // The whole flood gives one warning, not one for each dropped event.
  EXPECT_EQ(log->count(LogLevel::Warning, "queue is full"), 1);
  click(world.find("MenuCanvas/Play"));  // the moves already queued come first; the click is dropped
  frame();
  click(world.find("MenuCanvas/Play"));
  // Only the second click counts, because it came after the queue had been emptied.
  EXPECT_EQ(receiver()->presses, 1);
}

TEST_F(Controls, TouchesPressButtonsEachWithItsOwnFinger) {
  int left = 0, right = 0;
  SceneObject* a = widget("Left", nullptr, {100, 100}, {100, 100});
  a->addComponent<Button>()->onClick.addListener([&](const std::monostate&) { ++left; });
  SceneObject* b = widget("Right", nullptr, {500, 100}, {100, 100});
  b->addComponent<Button>()->onClick.addListener([&](const std::monostate&) { ++right; });

  // Both fingers go down before the same frame, so each button has to keep track of the finger
  // that pressed it.
  events().touchDown(0, centerOf(a));
  events().touchDown(1, centerOf(b));
  frame();
  EXPECT_TRUE(a->getComponent<Button>()->isPressed());
  EXPECT_TRUE(b->getComponent<Button>()->isPressed());
  // Right covers 500 to 600 by 100 to 200, so finger 1 lifts outside it and must not click, while
  // finger 0 lifts on Left and does.
  events().touchMove(1, {700, 500});  // slides off its button
  events().touchUp(1, {700, 500});
  events().touchUp(0, centerOf(a));
  frame();
  EXPECT_EQ(left, 1);
  EXPECT_EQ(right, 0);
  EXPECT_FALSE(a->getComponent<Button>()->isPointerInside()) << "a lifted finger hovers over nothing";

  events().touchDown(2, centerOf(a));
  // A cancel ends the press as a lift would, but must not count as a click even though the finger
  // is still over the button.
  events().touchCancel(2);
  frame();
  EXPECT_EQ(left, 1) << "a cancelled touch is no click";
  EXPECT_FALSE(a->getComponent<Button>()->isPressed());
}

class SliderDrag : public UiFixture {
 protected:
  // A slider 400 units wide at x 100 with a fill and a handle area.
  SliderDrag() {
    SceneObject* o = widget("Volume", nullptr, {100, 300}, {400, 20});
    slider = o->addComponent<Slider>();
    // The fill starts with both anchors at the left edge and so has no width; the slider widens it
    // by moving anchorMax.x.
    SceneObject* fill = widget("Fill", o, {0, 0}, {0, 0}, {0, 0}, {0, 1});
    fill->addComponent<Image>();
    SceneObject* area = widget("Handle Area", o, {0, 0}, {0, 0}, {0, 0}, {1, 1});
    // The handle is 20 wide with its pivot in the middle, so its centre lies exactly at the
    // value's place in the area.
    SceneObject* handle = widget("Handle", area, {0, 0}, {20, 0}, {0, 0}, {0, 1}, {0.5f, 0.5f});
    slider->fillRect = fill->getComponent<RectTransform>();
    slider->handleRect = handle->getComponent<RectTransform>();
    slider->minValue = 0;
    slider->maxValue = 10;
    // With whole numbers from 0 to 10 over 400 units, one step of the value is 40 units of pointer
    // travel.
    slider->wholeNumbers = true;
    // Added before any listener of a test, so seen gets a value before a later listener can change
    // it again.
    slider->onValueChanged.addListener([this](const float& v) { seen.push_back(v); });
  }
  Slider* slider = nullptr;
  std::vector<float> seen;
};

TEST_F(SliderDrag, ThePointerSetsTheValueAndTheFillAndHandleFollow) {
  // The two moves reach x 200 and x 300, which are 0.25 and 0.5 of the width, or 2.5 and 5. The
  // press at x 100 gives 0, the value it already had, and reports nothing.
  drag({100, 310}, {300, 310}, 2);  // 0 -> half way
  EXPECT_EQ(slider->value, 5);
  // 2.5 at the half-way step rounds to the even 2, as the engine rounds.
  EXPECT_EQ(seen, (std::vector<float>{2, 5}));
  EXPECT_NEAR(slider->fillRect->anchorMax.x, 0.5f, 1e-5f);
  EXPECT_NEAR(slider->handleRect->anchorMin.x, 0.5f, 1e-5f);
  EXPECT_NEAR(screenCenterOf(slider->handleRect->object())->x, 300, 0.01f);

  seen.clear();
  drag({300, 310}, {790, 50});  // far past the end, and off the slider: still dragging it
  EXPECT_EQ(slider->value, 10);
  EXPECT_EQ(seen.back(), 10);
  for (size_t i = 1; i < seen.size(); ++i) EXPECT_NE(seen[i], seen[i - 1]) << "only changes are reported";

  // One key press moves a whole-number slider by 1, from 10 to 9.
  events().keyDown(Key::Left);  // the drag left the focus on it
  frame();
  EXPECT_EQ(slider->value, 9);

  slider->setValue(42);
  EXPECT_EQ(slider->value, 10) << "clamped to the range";
  slider->setValueWithoutNotify(std::nanf(""));
  EXPECT_EQ(slider->value, 0) << "not a number reads as the lowest value";
}

TEST_F(SliderDrag, AListenerMaySnapTheValueItHears) {
  slider->wholeNumbers = false;
  slider->maxValue = 5000;
  // Snaps to steps of 500 from inside its own change report, as a settings screen does.
  slider->onValueChanged.addListener([this](const float& v) { slider->setValue(roundHalfEven(v / 500) * 500); });
  // 1740 / 500 is 3.48, which rounds to 3 and gives 1500.
  slider->setValue(1740);
  EXPECT_EQ(slider->value, 1500);
  EXPECT_EQ(seen, (std::vector<float>{1740, 1500})) << "the snapped value is reported once, then nothing changes";
}

TEST_F(SliderDrag, ADisabledSliderDoesNotMove) {
  slider->interactable = false;
  drag({100, 310}, {500, 310});
  EXPECT_EQ(slider->value, 0);
  EXPECT_TRUE(seen.empty());
}

TEST_F(Controls, AToggleFlipsShowsItsMarkAndReportsItsState) {
  load(R"({"objects": [
    {"name": "Menu", "components": [{"type": "Receiver"}]},
    {"name": "C", "components": [{"type": "Canvas"}], "children": [
      {"name": "HeadTurn", "components": [
        {"type": "RectTransform", "sizeDelta": [40, 40]},
        {"type": "Toggle", "isOn": true, "graphic": "C/HeadTurn/Check",
         "onValueChanged": [{"target": "Menu", "operation": "Value"}]}],
       "children": [{"name": "Check", "components": [{"type": "Image"}]}]}]}]})");
  SceneObject* toggle = world.find("C/HeadTurn");
  SceneObject* check = world.findIncludingInactive("Check");
  click(toggle);
  EXPECT_FALSE(toggle->getComponent<Toggle>()->isOn);
  EXPECT_FALSE(check->activeSelf());
  click(toggle);
  EXPECT_TRUE(check->activeSelf());
  // The scene's call has no argument of its own, so the toggle's new state is passed along as a
  // number: 0 for off, then 1 for on.
  EXPECT_EQ(receiver()->values, (std::vector<float>{0, 1}));
}

TEST_F(Controls, FocusMovesInDrawingOrderAndLeavesHiddenWidgets) {
  std::vector<std::string> pressed;
  auto button = [&](const std::string& name, Vec2 at) {
    SceneObject* o = widget(name, nullptr, at, {100, 40});
    // The name is copied because the parameter is gone by the time a click comes; pressed outlives
    // the buttons' use and is held by reference.
    o->addComponent<Button>()->onClick.addListener([&pressed, name](const std::monostate&) { pressed.push_back(name); });
    return o;
  };
  SceneObject* first = button("First", {100, 500});
  SceneObject* off = button("Off", {100, 400});
  // Off stays visible but cannot be used, so the focus has to step over it.
  off->getComponent<Button>()->interactable = false;
  SceneObject* second = button("Second", {100, 300});
  SceneObject* third = button("Third", {100, 200});

  auto focusedName = [&] { return events().focused() ? events().focused()->name() : std::string("none"); };
  const std::pair<Key, KeyModifiers> steps[] = {
      {Key::Tab, {}}, {Key::Tab, {}}, {Key::Tab, {}}, {Key::Tab, {}}, {Key::Tab, {true, false}}, {Key::Down, {}}};
  // Tab goes forward past Off and wraps from Third to First. With the modifier it goes back and
  // wraps to Third, and Down then moves forward like Tab, to First.
  const char* expected[] = {"First", "Second", "Third", "First", "Third", "First"};
  for (size_t i = 0; i < std::size(steps); ++i) {
    events().keyDown(steps[i].first, steps[i].second);
    frame();
    EXPECT_EQ(focusedName(), expected[i]) << "step " << i;
  }
  events().keyDown(Key::Space);
  frame();
  EXPECT_EQ(pressed, std::vector<std::string>{"First"});

  // A click moves the focus and also presses, so this adds a second entry to pressed, and the
  // click on third below adds another.
  click(second);
  EXPECT_EQ(focusedName(), "Second");
  click(Vec2{700, 50});  // on nothing
  EXPECT_EQ(focusedName(), "none");

  click(third);
  // The focus is given up when the next frame runs.
  third->setActive(false);
  frame();
  EXPECT_EQ(focusedName(), "none") << "a hidden widget keeps no focus";
  events().keyDown(Key::Enter);
  frame();
  // First by Space, then Second and Third by clicks, make three; Enter must not add a fourth.
  EXPECT_EQ(pressed.size(), 3u) << "Enter with no focus presses nothing";
  (void)first;
}

}  // namespace
}  // namespace qv::ui::test
