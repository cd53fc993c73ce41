#include "engine/window/device_controls.h"

#include <algorithm>
#include <vector>

#include "engine/core/world.h"
#include "engine/ui/layout.h"
#include "engine/ui/on_screen_button.h"

namespace qv {

DeviceControls::DeviceControls(World& world) : world_(world), ui_(ui::EventSystem::of(world)) {}

void DeviceControls::used(InputDevice device) {
  if (device != InputDevice::None) used_ = device;
}

void DeviceControls::playKey(PlayKey key, bool down) {
  held_[size_t(key)] = down;
  if (!down) {
    released_[size_t(key)] = true;
    return;
  }
  tapped_[size_t(key)] = true;
  used(InputDevice::KeyboardMouse);
}

void DeviceControls::widgetKey(ui::Key key, ui::KeyModifiers modifiers) {
  used(InputDevice::KeyboardMouse);
  ui_.keyDown(key, modifiers);
}

void DeviceControls::text(const std::string& utf8) { ui_.textInput(utf8); }

void DeviceControls::mouseMove(Vec2 screen, Vec2 motion) {
  used(InputDevice::KeyboardMouse);
  mouseDelta_ = mouseDelta_ + motion;
  if (pointerLocked_) return;
  pointer_ = screen;
  hasPointer_ = true;
  ui_.pointerMove(screen);
}

void DeviceControls::mouseButton(Vec2 screen, int button, bool down) {
  if (down) used(InputDevice::KeyboardMouse);
  if (button == 0) {
    leftMouse_ = down;
    // A press on a widget belongs to the widget, not to the game.
    bool intoView = pointerLocked_ || !ui_.isOverWidget(screen);
    Input& input = world_.input();
    if (down && intoView && !pointerLocked_ && input.pointerCaptureOffered() && !input.pointerLocked()) {
      // The click that captures the pointer only captures it.
      input.setPointerLocked(true);
      intoView = false;
    }
    if (down) leftMouseInteracts_ = intoView;
    leftMouseTapped_ = leftMouseTapped_ || (down && intoView);
  }
  if (pointerLocked_) return;
  pointer_ = screen;
  hasPointer_ = true;
  if (down) ui_.pointerDown(screen, button);
  else ui_.pointerUp(screen, button);
}

void DeviceControls::scroll(Vec2 delta) {
  used(InputDevice::KeyboardMouse);
  if (!pointerLocked_) ui_.scroll(pointer_, delta);
}

SceneObject* DeviceControls::joystickArea() {
  SceneObject* area = joystickArea_.get();
  if (!area) {
    // Hidden until the first touch is seen: that touch steers all the same.
    area = world_.findIncludingInactive("JoystickArea");
    joystickArea_ = area;
  }
  return area;
}

void DeviceControls::fingerDown(int64_t id, Vec2 p) {
  used(InputDevice::Touch);
  Finger f;
  f.start = f.position = f.previous = p;
  SceneObject* area = joystickArea();
  auto rect = area ? ui::screenRectOf(*area) : std::nullopt;
  bool joystickTaken = false, lookTaken = false;
  for (auto& [other, g] : fingers_) {
    bool on = g.phase != TouchPhase::Ended && g.phase != TouchPhase::Canceled;
    joystickTaken |= on && g.role == Finger::Role::Joystick;
    lookTaken |= on && g.role == Finger::Role::Look;
  }
  if (const ui::OnScreenButton* button = ui::OnScreenButton::at(world_, p)) {
    f.role = Finger::Role::Button;
    f.button = button->button;
  } else if (rect && rect->contains(p) && !joystickTaken) {
    f.role = Finger::Role::Joystick;
    f.radius = std::max(std::min(rect->width, rect->height) * 0.5f, 1.0f);
  } else if (rect && p.x > rect->x + rect->width + lookMargin && !lookTaken) {
    f.role = Finger::Role::Look;
  }
  fingers_[id] = f;
  ui_.touchDown(int(id), p);
}

void DeviceControls::fingerMove(int64_t id, Vec2 p) {
  auto it = fingers_.find(id);
  if (it == fingers_.end()) return;
  used(InputDevice::Touch);
  it->second.position = p;
  ui_.touchMove(int(id), p);
}

void DeviceControls::fingerUp(int64_t id, Vec2 p, bool canceled) {
  auto it = fingers_.find(id);
  if (it == fingers_.end()) return;
  it->second.position = p;
  it->second.phase = canceled ? TouchPhase::Canceled : TouchPhase::Ended;
  if (canceled) ui_.touchCancel(int(id));
  else ui_.touchUp(int(id), p);
}

void DeviceControls::focusLost() {
  held_.fill(false);
  tapped_.fill(false);
  released_.fill(false);
  leftMouse_ = leftMouseTapped_ = false;
  // Nor may the fingers on it ever be lifted for us (SDL on Wayland drops the
  // compositor's cancel; an unplugged screen ends no touch): they go as cancelled.
  for (auto& [id, f] : fingers_)
    if (f.phase != TouchPhase::Ended && f.phase != TouchPhase::Canceled) fingerUp(id, f.position, true);
  // A pointer locked into a window that lost the focus would keep the
  // person's mouse: it goes free with the focus.
  world_.input().setPointerLocked(false);
}

void DeviceControls::syncPointerLock(PointerLockDevice& device) {
  bool wanted = world_.input().pointerLocked();
  if (wanted == pointerLocked_) return;
  if (!wanted) {
    device.freePointer();
    setPointerLocked(false);
    return;
  }
  if (lockAsked_) return;
  std::string why;
  switch (device.lockPointer(why)) {
    case PointerLockDevice::Answer::Locked: setPointerLocked(true); break;
    case PointerLockDevice::Answer::Asked: lockAsked_ = true; break;
    case PointerLockDevice::Answer::Refused: pointerLockRefused(why); break;
  }
}

void DeviceControls::pointerLockRefused(const std::string& why) {
  lockAsked_ = false;
  world_.input().setPointerLocked(false);
  if (!lockRefused_) world_.log().warning("The pointer cannot be locked: " + why);
  lockRefused_ = true;
}

void DeviceControls::setPointerLocked(bool locked) {
  lockAsked_ = false;
  if (locked == pointerLocked_) return;
  pointerLocked_ = locked;
  world_.log().info(locked ? "Pointer locked" : "Pointer released");
  // The jump to or from the locked position is no look.
  mouseDelta_ = {};
}

void DeviceControls::poll(InputFrame& frame, const PadFrame& pads) {
  std::array<bool, size_t(PlayKey::Count)> isDown{};
  for (size_t k = 0; k < isDown.size(); ++k) {
    bool pressed = held_[k] || tapped_[k];
    bool again = pressed && reported_[k] && released_[k];
    isDown[k] = pressed && !again;
    // A press again after a release waits one poll, reported up in between.
    tapped_[k] = again;
    released_[k] = false;
    reported_[k] = isDown[k];
  }
  auto down = [&](PlayKey k) { return isDown[size_t(k)]; };
  // While a text input has the keyboard, typing does not walk.
  bool typing = this->typing();
  auto key = [&](PlayKey k) { return !typing && down(k) ? 1.0f : 0.0f; };
  float horizontal = key(PlayKey::D) + key(PlayKey::Right) - key(PlayKey::A) - key(PlayKey::Left) + pads.move.x;
  float vertical = key(PlayKey::W) + key(PlayKey::Up) - key(PlayKey::S) - key(PlayKey::Down) + pads.move.y;
  float lookX = mouseDelta_.x * mouseSensitivity + pads.look.x, lookY = mouseDelta_.y * mouseSensitivity + pads.look.y;
  mouseDelta_ = {};
  frame.buttons.insert(pads.buttons.begin(), pads.buttons.end());
  auto hold = [&](const char* name, bool on) {
    if (on) frame.buttons.insert(name);
  };
  hold("Interact", key(PlayKey::E) > 0 || ((leftMouse_ || leftMouseTapped_) && leftMouseInteracts_));
  hold("Run", key(PlayKey::LeftShift) > 0 || key(PlayKey::RightShift) > 0);
  hold("ShoulderCheck", key(PlayKey::Q) > 0);
  hold("Cancel", down(PlayKey::Escape));
  leftMouseTapped_ = false;

  // Touch: the joystick finger steers, the look finger turns, a finger on an
  // on-screen button holds it (for one frame at least) and is that button's
  // alone, no touch of the view; the others are touches.
  std::vector<int64_t> ended;
  for (auto& [id, f] : fingers_) {
    bool over = f.phase == TouchPhase::Ended || f.phase == TouchPhase::Canceled;
    if (over) ended.push_back(id);
    if (f.role == Finger::Role::Button) {
      frame.buttons.insert(f.button);
      continue;
    }
    Touch t;
    t.fingerId = int(id);
    t.position = f.position;
    t.deltaPosition = f.position - f.previous;
    if (f.phase != TouchPhase::Began && !over)
      f.phase = t.deltaPosition.x != 0 || t.deltaPosition.y != 0 ? TouchPhase::Moved : TouchPhase::Stationary;
    t.phase = f.phase;
    frame.touches.push_back(t);
    if (f.role == Finger::Role::Joystick && !over) {
      Vec2 offset = f.position - f.start;
      horizontal += std::clamp(offset.x / f.radius, -1.0f, 1.0f);
      vertical += std::clamp(offset.y / f.radius, -1.0f, 1.0f);
    } else if (f.role == Finger::Role::Look) {
      lookX += t.deltaPosition.x * touchLookSensitivity;
      lookY += t.deltaPosition.y * touchLookSensitivity;
    }
    f.previous = f.position;
    if (f.phase == TouchPhase::Began) f.phase = TouchPhase::Stationary;
  }
  for (int64_t id : ended) fingers_.erase(id);

  auto addAxis = [&](const char* name, float v) {
    if (v != 0) frame.axes[name] += v;
  };
  addAxis("Horizontal", std::clamp(horizontal, -1.0f, 1.0f));
  addAxis("Vertical", std::clamp(vertical, -1.0f, 1.0f));
  addAxis("Mouse X", lookX);
  addAxis("Mouse Y", lookY);
  if (hasPointer_) {
    frame.hasPointer = true;
    frame.pointer = pointer_;
  }
  if (used_ != InputDevice::None) frame.device = used_;
  used_ = InputDevice::None;
}

}  // namespace qv
