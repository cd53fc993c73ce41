#pragma once
// The widgets' input of one world: pointer, touch, wheel, key and text events
// in screen pixels (origin lower left, y up, as engine/core/input.h). Devices
// (the SDL layer), tests and AI players feed the same calls; the events wait in
// a queue and reach the widgets at the input step of the next frame, so a press
// runs at one place in the frame whoever made it.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <variant>

#include "engine/core/ref.h"
#include "engine/math/types.h"

namespace qv {
class World;
class SceneObject;
}  // namespace qv

namespace qv::ui {

class Selectable;

// The keys widgets understand; a device maps its own codes onto them.
enum class Key {
  Backspace, Delete, Left, Right, Up, Down, Home, End,
  Enter, Escape, Tab, Space, A, C, V, X
};

struct KeyModifiers {
  bool shift = false;
  bool control = false;  // Ctrl, or Cmd where that is the custom
};

class EventSystem {
 public:
  explicit EventSystem(World& world);
  ~EventSystem();
  EventSystem(const EventSystem&) = delete;
  EventSystem& operator=(const EventSystem&) = delete;

  static EventSystem& of(World& world);

  // ---- mouse (button 0 left, 1 right, 2 middle; only the left presses widgets) ----
  void pointerMove(Vec2 screen);
  void pointerDown(Vec2 screen, int button = 0);
  void pointerUp(Vec2 screen, int button = 0);
  // Wheel steps: positive y is a wheel turned away from the user, showing what lies above.
  void scroll(Vec2 screen, Vec2 delta);

  // ---- touch: each finger is its own pointer ----
  void touchDown(int fingerId, Vec2 screen);
  void touchMove(int fingerId, Vec2 screen);
  void touchUp(int fingerId, Vec2 screen);
  void touchCancel(int fingerId);

  // A mouse click at the middle of a widget, as a person makes it: what the
  // widget under that point does (nothing when another covers it). False when
  // the widget is on no active canvas.
  bool clickAt(const SceneObject& widget);

  // ---- keyboard: a key press (and its repeats), and typed text in UTF-8 ----
  void keyDown(Key key, KeyModifiers modifiers = {});
  void textInput(const std::string& utf8);

  // ---- what devices and game code may ask ----
  // A text input has the focus: the device should deliver text events (and a
  // touch screen show its keyboard).
  bool wantsTextInput() const;
  // The selectable widget with the keyboard focus, or none.
  SceneObject* focused() const { return focused_.get(); }
  void setFocus(SceneObject* object);
  // Whether a widget that takes pointer events lies under the point; the game
  // leaves such a press alone (no look, no interact).
  bool isOverWidget(Vec2 screen) { return widgetAt(screen) != nullptr; }
  // The topmost widget that takes the pointer at a point, over all canvases.
  SceneObject* widgetAt(Vec2 screen);
  // Runs for every button a person presses (a world's click sound); unset by default.
  std::function<void(SceneObject& button)> onButtonPressed;
  // Holds a text that a clipboard-less headless world copies and pastes.
  std::string clipboard;

  // Delivers the queued events now; the world does it at its input step.
  void dispatch();

 private:
  struct PointerMove { int pointerId; Vec2 position; };
  struct PointerDown { int pointerId; Vec2 position; };
  struct PointerUp { int pointerId; Vec2 position; bool canceled; };
  struct Scroll { Vec2 position; Vec2 delta; };
  struct KeyDown { Key key; KeyModifiers modifiers; };
  struct TypedText { std::string text; };
  using Event = std::variant<PointerMove, PointerDown, PointerUp, Scroll, KeyDown, TypedText>;

  void enqueue(Event e);
  void deliverMove(int pointerId, Vec2 position);
  void deliverDown(int pointerId, Vec2 position);
  void deliverUp(int pointerId, Vec2 position, bool canceled);
  void deliverScroll(Vec2 position, Vec2 delta);
  void deliverKey(Key key, KeyModifiers modifiers);
  void deliverText(const std::string& text);
  void moveFocus(bool forward);
  void setHover(int pointerId, Selectable* selectable);

  World& world_;
  int hook_ = 0;
  std::deque<Event> queue_;
  bool overflowReported_ = false;
  Ref<SceneObject> focused_;
  struct Pointers;
  std::unique_ptr<Pointers> pointers_;  // what each pointer id presses or drags
};

}  // namespace qv::ui
