/*
 * Turns mouse, touch, key and text input into calls on widgets. The input methods only queue
 * events; a hook in the world's Input phase runs dispatch, which delivers them in the order they
 * came. A pointer event finds the topmost object under it with hitTest, then the nearest handler
 * on or above that object with findUp. Press, hover and drag are carried from one event to the
 * next in a state kept per pointer, while keys and typed text go to the focused widget. Widget
 * callbacks may change focus, so the code re-reads shared state after them.
 */
#include "engine/ui/event_system.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "engine/core/world.h"
#include "engine/ui/image.h"
#include "engine/ui/layout.h"
#include "engine/ui/pointer.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"

namespace qv::ui {

namespace {

// Negative, while touchPointer clears the sign bit: a finger numbered -1 becomes 2147483647, so
// the two kinds of id cannot meet.
constexpr int mousePointer = -1;
// Fingers keep their ids but never take the mouse's.
int touchPointer(int finger) { return finger & 0x7fffffff; }
constexpr float dragThreshold = 10;  // pixels a press moves before it becomes a drag

// Whether the pointer can land on this object: graphics that are raycast
// targets, and the widgets that take pointer events themselves.
bool isHitTarget(const SceneObject& o) {
  // An image or text that is no raycast target does not rule the object out; a Selectable or
  // handler beside it still makes it a target.
  for (const auto& c : o.components()) {
    if (!c->enabled() || c->destroyPending()) continue;
    if (auto* image = dynamic_cast<const Image*>(c.get())) {
      if (image->raycastTarget) return true;
    } else if (auto* text = dynamic_cast<const Text*>(c.get())) {
      if (text->raycastTarget) return true;
    } else if (dynamic_cast<const Selectable*>(c.get()) || dynamic_cast<const DragHandler*>(c.get()) ||
               dynamic_cast<const ScrollHandler*>(c.get())) {
      return true;
    }
  }
  return false;
}

// The first enabled component of kind T on the object or above it.
template <class T>
T* findUp(SceneObject* o) {
  // The nearest object wins, so a scroll view's handler is reached from a button inside it unless
  // the button has its own. T may be an interface apart from Component, which the dynamic_cast
  // crosses over to.
  for (; o; o = o->parent())
    for (const auto& c : o->components())
      if (c->enabled() && !c->destroyPending())
        if (auto* t = dynamic_cast<T*>(c.get())) return t;
  return nullptr;
}

Component* asComponent(DragHandler* d) { return dynamic_cast<Component*>(d); }

}  // namespace

// A finger's entry is made by its press and erased by its release; the mouse keeps its entry.
// While dragging is set, an onEndDrag is still owed. Widgets are held by Ref and checked for null
// on use, since they can go away between two events.
struct EventSystem::Pointers {
  struct State {
    Vec2 position;
    Vec2 pressPosition;
    bool down = false;
    bool dragging = false;
    bool clickable = false;
    Ref<Selectable> hovered;
    Ref<Selectable> pressed;
    Ref<Component> dragTarget;  // a component that is a DragHandler
  };
  std::map<int, State> states;
};

EventSystem::EventSystem(World& world) : world_(world), pointers_(std::make_unique<Pointers>()) {
  hook_ = world_.addHook(FramePhase::Input, [this](World&) { dispatch(); });
}

// The hook captured this, so it must not stay behind when the object is gone.
EventSystem::~EventSystem() { world_.removeHook(hook_); }

EventSystem& EventSystem::of(World& world) { return world.state<EventSystem>(); }

// ---------------------------------------------------------------- the queue

void EventSystem::enqueue(Event e) {
  // A world that stops stepping while a device still talks must not grow without end.
  constexpr size_t most = 4096;
  // The warning comes once per overflow; dispatch clears the flag when it empties the queue.
  if (queue_.size() >= most) {
    if (!overflowReported_) world_.log().warning("Widget events are dropped: the queue is full");
    overflowReported_ = true;
    return;
  }
  queue_.push_back(std::move(e));
}

void EventSystem::pointerMove(Vec2 p) { enqueue(PointerMove{mousePointer, p}); }
// Other buttons are dropped here and never reach a widget.
void EventSystem::pointerDown(Vec2 p, int button) {
  if (button == 0) enqueue(PointerDown{mousePointer, p});
}
void EventSystem::pointerUp(Vec2 p, int button) {
  if (button == 0) enqueue(PointerUp{mousePointer, p, false});
}
void EventSystem::scroll(Vec2 p, Vec2 delta) { enqueue(Scroll{p, delta}); }
void EventSystem::touchDown(int finger, Vec2 p) { enqueue(PointerDown{touchPointer(finger), p}); }
void EventSystem::touchMove(int finger, Vec2 p) { enqueue(PointerMove{touchPointer(finger), p}); }
void EventSystem::touchUp(int finger, Vec2 p) { enqueue(PointerUp{touchPointer(finger), p, false}); }
// The empty position is not used: deliverUp puts in the pointer's last known one for a canceled
// release.
void EventSystem::touchCancel(int finger) { enqueue(PointerUp{touchPointer(finger), {}, true}); }
// The click happens at the next dispatch. True says that the widget has a screen centre, not that
// it was clicked: whatever lies on top at that point receives the events.
bool EventSystem::clickAt(const SceneObject& widget) {
  std::optional<Vec2> at = screenCenterOf(widget);
  if (!at) return false;
  pointerMove(*at);
  pointerDown(*at);
  pointerUp(*at);
  return true;
}

void EventSystem::keyDown(Key key, KeyModifiers m) { enqueue(KeyDown{key, m}); }
void EventSystem::textInput(const std::string& utf8) {
  if (!utf8.empty()) enqueue(TypedText{utf8});
}

// ---------------------------------------------------------------- focus

namespace {
Selectable* selectableOf(SceneObject* o) {
  if (!o || !o->activeInHierarchy()) return nullptr;
  for (const auto& c : o->components())
    if (auto* s = dynamic_cast<Selectable*>(c.get()); s && s->isActiveAndEnabled()) return s;
  return nullptr;
}
}  // namespace

void EventSystem::setFocus(SceneObject* object) {
  SceneObject* old = focused_.get();
  if (old == object) return;
  // Stored before onBlur runs, so a setFocus made inside that callback is not overwritten
  // afterwards.
  focused_ = object;
  if (Selectable* s = selectableOf(old)) s->onBlur();
  // onBlur may have moved the focus on; the newest choice stands.
  if (focused_.get() != object) return;
  if (Selectable* s = selectableOf(object)) s->onFocus();
}

bool EventSystem::wantsTextInput() const {
  Selectable* s = selectableOf(focused_.get());
  return s && s->takesTextInput();
}

namespace {

// The topmost widget that a point lands on, over all canvases.
SceneObject* hitTest(World& world, Vec2 p) {
  // Canvases are searched from the last drawn to the first, and the first with a hit ends the
  // search. Within a canvas the walk goes in drawing order, so the last match is the one on top.
  Vec2 screen = screenSizeOf(world);
  const std::vector<Canvas*>& canvases = rootCanvases(world);
  for (auto it = canvases.rbegin(); it != canvases.rend(); ++it) {
    SceneObject* top = nullptr;
    walkWidgets(**it, screen, [&](const WidgetVisit& v) {
      // The clip is tested as well, so a part of a widget that a mask cuts away takes no pointer.
      if (v.clip.contains(p) && v.screen.contains(p) && isHitTarget(v.object)) top = &v.object;
    });
    if (top) return top;
  }
  return nullptr;
}

// The interactable widgets in drawing order: the order focus moves in.
std::vector<Selectable*> focusOrder(World& world) {
  // An object counts once, with its first interactable Selectable, even when it holds several.
  std::vector<Selectable*> out;
  Vec2 screen = screenSizeOf(world);
  for (Canvas* c : rootCanvases(world))
    walkWidgets(*c, screen, [&](const WidgetVisit& v) {
      for (const auto& comp : v.object.components())
        if (auto* s = dynamic_cast<Selectable*>(comp.get()); s && s->isInteractable()) {
          out.push_back(s);
          break;
        }
    });
  return out;
}

}  // namespace

SceneObject* EventSystem::widgetAt(Vec2 screen) { return hitTest(world_, screen); }

// ---------------------------------------------------------------- delivery

void EventSystem::dispatch() {
  // The focus of a widget that went away lapses first.
  if (SceneObject* f = focused_.get(); f && !selectableOf(f)) setFocus(nullptr);
  if (!focused_.get()) focused_.reset();

  std::deque<Event> events;
  // Events queued by a callback land in the emptied queue and wait for the next dispatch, so the
  // loop is not disturbed and cannot feed itself.
  events.swap(queue_);
  overflowReported_ = false;
  for (Event& e : events) {
    if (auto* move = std::get_if<PointerMove>(&e)) deliverMove(move->pointerId, move->position);
    else if (auto* down = std::get_if<PointerDown>(&e)) deliverDown(down->pointerId, down->position);
    else if (auto* up = std::get_if<PointerUp>(&e)) deliverUp(up->pointerId, up->position, up->canceled);
    else if (auto* wheel = std::get_if<Scroll>(&e)) deliverScroll(wheel->position, wheel->delta);
    else if (auto* key = std::get_if<KeyDown>(&e)) deliverKey(key->key, key->modifiers);
    else if (auto* text = std::get_if<TypedText>(&e)) deliverText(text->text);
  }
}

// hovers_ counts pointers, so a widget under two fingers stays hovered when one leaves. The early
// return for an unchanged widget keeps a pointer from being counted twice.
void EventSystem::setHover(int pointerId, Selectable* now) {
  auto& state = pointers_->states[pointerId];
  Selectable* before = state.hovered.get();
  if (before == now) return;
  if (before && before->hovers_ > 0) --before->hovers_;
  if (now) ++now->hovers_;
  state.hovered = now;
}

void EventSystem::deliverMove(int pointerId, Vec2 p) {
  // A finger is known from its touch on; a move of another is a stray event.
  if (pointerId != mousePointer && !pointers_->states.count(pointerId)) return;
  auto& state = pointers_->states[pointerId];
  // Built before the stored position is overwritten, as the movement is measured from it.
  PointerEvent e{pointerId, p, p - state.position, state.pressPosition};
  state.position = p;
  if (pointerId == mousePointer || state.down) setHover(pointerId, findUp<Selectable>(hitTest(world_, p)));
  if (!state.down) return;
  Component* target = state.dragTarget.get();
  auto* drag = target ? dynamic_cast<DragHandler*>(target) : nullptr;
  if (!drag) return;
  if (!state.dragging) {
    Vec2 moved = p - state.pressPosition;
    // A move of (6, 8) pixels is exactly 10 and starts the drag; (6, 7), about 9.2, does not.
    if (!drag->dragsAtOnce() && std::hypot(moved.x, moved.y) < dragThreshold) return;
    state.dragging = true;
    // A drag of something else (a scroll view under a button) cancels the press.
    Selectable* pressed = state.pressed.get();
    // A widget that is pressed and dragged itself keeps its press. Otherwise the count is lowered
    // here, because deliverUp will find no pressed widget to do it for; the widget gets neither
    // onPointerUp nor a click.
    if (pressed && static_cast<Component*>(pressed) != target) {
      if (pressed->presses_ > 0) --pressed->presses_;
      state.pressed.reset();
      state.clickable = false;
    }
    // The step that starts a drag is reported here alone; onDrag begins with the next move.
    drag->onBeginDrag(e);
    return;
  }
  drag->onDrag(e);
}

void EventSystem::deliverDown(int pointerId, Vec2 p) {
  auto& state = pointers_->states[pointerId];
  // Ending the old press as canceled evens out its press count and any drag before a new one
  // starts.
  if (state.down) deliverUp(pointerId, state.position, true);  // a lost release
  // For a finger, deliverUp erased the entry, so the reference above may dangle and must not be
  // used again.
  auto& fresh = pointers_->states[pointerId];
  fresh.position = p;
  fresh.pressPosition = p;
  fresh.down = true;
  fresh.dragging = false;
  SceneObject* hit = hitTest(world_, p);
  Selectable* selectable = findUp<Selectable>(hit);
  setHover(pointerId, selectable);
  PointerEvent e{pointerId, p, {}, p};
  if (selectable && selectable->isInteractable()) {
    fresh.pressed = selectable;
    fresh.clickable = true;
    ++selectable->presses_;
    // Focus moves before onPointerDown, so the widget handles the press with the focus already
    // settled.
    setFocus(&selectable->object());
    selectable->onPointerDown(e);
  } else {
    fresh.pressed.reset();
    fresh.clickable = false;
    // A press on empty space, or on a widget that cannot be used, takes the focus away.
    setFocus(nullptr);
  }
  // Searched from the hit object on its own, so a press can hold a button and, above it, the
  // scroll view that may take over as a drag.
  DragHandler* drag = findUp<DragHandler>(hit);
  Component* dragComponent = drag ? asComponent(drag) : nullptr;
  // A slider that cannot be used does not drag either.
  if (auto* s = dynamic_cast<Selectable*>(dragComponent); s && !s->isInteractable()) dragComponent = nullptr;
  auto& after = pointers_->states[pointerId];
  after.dragTarget = dragComponent;
  // Such a handler begins at the press itself; the next move then goes straight to onDrag without
  // the threshold.
  if (dragComponent && drag->dragsAtOnce()) {
    after.dragging = true;
    drag->onBeginDrag(e);
  }
}

void EventSystem::deliverUp(int pointerId, Vec2 p, bool canceled) {
  auto found = pointers_->states.find(pointerId);
  if (found == pointers_->states.end()) return;
  // A copy, because the entry is reset before the callbacks run: they meet a pointer that is
  // already up, while the old press is still at hand here.
  Pointers::State state = found->second;
  if (canceled) p = state.position;
  PointerEvent e{pointerId, p, p - state.position, state.pressPosition};
  found->second.down = false;
  found->second.dragging = false;
  found->second.pressed.reset();
  found->second.dragTarget.reset();
  found->second.position = p;
  if (!state.down) return;
  Selectable* pressed = state.pressed.get();
  if (pressed) {
    if (pressed->presses_ > 0) --pressed->presses_;
    pressed->onPointerUp(e);
  }
  if (Component* target = state.dragTarget.get(); target && state.dragging)
    if (auto* drag = dynamic_cast<DragHandler*>(target)) drag->onEndDrag(e);
  // A click needs a release over the same, still usable widget. Being dragged itself does not
  // cancel it; a drag taken over by another component has emptied pressed already.
  if (pressed && state.clickable && !canceled && pressed->isInteractable() &&
      findUp<Selectable>(hitTest(world_, p)) == pressed)
    pressed->onPointerClick(e);
  // A finger that lifts hovers over nothing.
  if (pointerId != mousePointer) {
    setHover(pointerId, nullptr);
    pointers_->states.erase(pointerId);
  }
}

void EventSystem::deliverScroll(Vec2 p, Vec2 delta) {
  // The wheel goes to what lies under it and leaves focus and press alone.
  if (ScrollHandler* target = findUp<ScrollHandler>(hitTest(world_, p))) target->onScroll(delta);
}

void EventSystem::moveFocus(bool forward) {
  std::vector<Selectable*> order = focusOrder(world_);
  if (order.empty()) return;
  auto at = std::find_if(order.begin(), order.end(), [&](Selectable* s) { return &s->object() == focused_.get(); });
  size_t n = order.size();
  size_t next;
  // Without a focused widget in the list, forward starts at the first and backward at the last.
  // Going back adds n - 1 instead of subtracting, which keeps the unsigned index from wrapping:
  // from 0 of 3, (0 + 2) % 3 = 2.
  if (at == order.end()) next = forward ? 0 : n - 1;
  else next = (size_t(at - order.begin()) + (forward ? 1 : n - 1)) % n;
  setFocus(&order[next]->object());
}

void EventSystem::deliverKey(Key key, KeyModifiers m) {
  Selectable* focused = selectableOf(focused_.get());
  // The focused widget sees the key first, and returning true keeps it from moving the focus or
  // submitting.
  if (focused && focused->isInteractable() && focused->onKey(key, m)) return;
  switch (key) {
    case Key::Tab: moveFocus(!m.shift); break;
    case Key::Down:
    case Key::Right: moveFocus(true); break;
    case Key::Up:
    case Key::Left: moveFocus(false); break;
    case Key::Enter:
    case Key::Space:
      if (focused && focused->isInteractable()) focused->onSubmit();
      break;
    default: break;
  }
}

void EventSystem::deliverText(const std::string& text) {
  // Typed text is dropped when nothing that takes text has the focus.
  Selectable* focused = selectableOf(focused_.get());
  if (focused && focused->takesTextInput()) focused->onTextInput(text);
}

}  // namespace qv::ui
