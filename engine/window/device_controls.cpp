#include "engine/window/device_controls.h"

#include <algorithm>

#include "engine/core/world.h"
#include "engine/ui/layout.h"

namespace qv {

DeviceControls::DeviceControls(World& world) : world_(world), ui_(ui::EventSystem::of(world)) {}

void DeviceControls::playKey(PlayKey key, bool down) {
  held_[size_t(key)] = down;
  if (down) tapped_[size_t(key)] = true;
}

void DeviceControls::widgetKey(ui::Key key, ui::KeyModifiers modifiers) { ui_.keyDown(key, modifiers); }

void DeviceControls::text(const std::string& utf8) { ui_.textInput(utf8); }

void DeviceControls::lockedMotion(Vec2 delta) {
  if (pointerLocked_) mouseDelta_ = mouseDelta_ + delta;
}

void DeviceControls::pointerMove(Vec2 screen) {
  if (pointerLocked_) return;
  pointer_ = screen;
  hasPointer_ = true;
  ui_.pointerMove(screen);
}

void DeviceControls::pointerButton(Vec2 screen, int button, bool down) {
  if (button == 0) {
    leftMouse_ = down;
    leftMouseTapped_ = leftMouseTapped_ || down;
    // A press on a widget belongs to the widget, not to the game.
    if (down) leftMouseInteracts_ = pointerLocked_ || !ui_.isOverWidget(screen);
  }
  if (pointerLocked_) return;
  pointer_ = screen;
  hasPointer_ = true;
  if (down) ui_.pointerDown(screen, button);
  else ui_.pointerUp(screen, button);
}

void DeviceControls::scroll(Vec2 delta) {
  if (!pointerLocked_) ui_.scroll(pointer_, delta);
}

SceneObject* DeviceControls::joystickArea() {
  SceneObject* area = joystickArea_.get();
  if (!area) {
    area = world_.find("JoystickArea");
    joystickArea_ = area;
  }
  return area;
}

void DeviceControls::fingerDown(int64_t id, Vec2 p) {
  Finger f{p, p, p};
  SceneObject* area = joystickArea();
  auto rect = area ? ui::screenRectOf(*area) : std::nullopt;
  bool joystickTaken = false, lookTaken = false;
  for (auto& [other, g] : fingers_) {
    joystickTaken |= g.role == Finger::Role::Joystick && g.phase != TouchPhase::Ended;
    lookTaken |= g.role == Finger::Role::Look && g.phase != TouchPhase::Ended;
  }
  if (rect && rect->contains(p) && !joystickTaken) f.role = Finger::Role::Joystick;
  else if (rect && p.x > rect->x + rect->width && !lookTaken) f.role = Finger::Role::Look;
  fingers_[id] = f;
  ui_.touchDown(int(id), p);
}

void DeviceControls::fingerMove(int64_t id, Vec2 p) {
  auto it = fingers_.find(id);
  if (it == fingers_.end()) return;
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
  leftMouse_ = leftMouseTapped_ = false;
}

void DeviceControls::setPointerLocked(bool locked) {
  if (locked == pointerLocked_) return;
  pointerLocked_ = locked;
  mouseDelta_ = {};
}

void DeviceControls::poll(InputFrame& frame) {
  auto down = [&](PlayKey k) { return held_[size_t(k)] || tapped_[size_t(k)]; };
  // While a text input has the keyboard, typing does not walk.
  auto key = [&](PlayKey k) { return !typing_ && down(k) ? 1.0f : 0.0f; };
  float horizontal = key(PlayKey::D) + key(PlayKey::Right) - key(PlayKey::A) - key(PlayKey::Left);
  float vertical = key(PlayKey::W) + key(PlayKey::Up) - key(PlayKey::S) - key(PlayKey::Down);
  float lookX = mouseDelta_.x * mouseSensitivity, lookY = mouseDelta_.y * mouseSensitivity;
  mouseDelta_ = {};
  auto hold = [&](const char* name, bool on) {
    if (on) frame.buttons.insert(name);
  };
  hold("Interact", key(PlayKey::E) > 0 || ((leftMouse_ || leftMouseTapped_) && leftMouseInteracts_));
  hold("Run", key(PlayKey::LeftShift) > 0 || key(PlayKey::RightShift) > 0);
  hold("ShoulderCheck", key(PlayKey::Q) > 0);
  hold("Cancel", down(PlayKey::Escape));
  tapped_.fill(false);
  leftMouseTapped_ = false;

  // Touch: the joystick finger steers, the look finger turns, all are touches.
  std::vector<int64_t> ended;
  for (auto& [id, f] : fingers_) {
    Touch t;
    t.fingerId = int(id);
    t.position = f.position;
    t.deltaPosition = f.position - f.previous;
    bool over = f.phase == TouchPhase::Ended || f.phase == TouchPhase::Canceled;
    if (f.phase != TouchPhase::Began && !over)
      f.phase = t.deltaPosition.x != 0 || t.deltaPosition.y != 0 ? TouchPhase::Moved : TouchPhase::Stationary;
    t.phase = f.phase;
    frame.touches.push_back(t);
    if (f.role == Finger::Role::Joystick && !over) {
      SceneObject* area = joystickArea();
      auto rect = area ? ui::screenRectOf(*area) : std::nullopt;
      float radius = rect ? std::max(std::min(rect->width, rect->height) * 0.5f, 1.0f) : 100.0f;
      Vec2 offset = f.position - f.start;
      horizontal += std::clamp(offset.x / radius, -1.0f, 1.0f);
      vertical += std::clamp(offset.y / radius, -1.0f, 1.0f);
    } else if (f.role == Finger::Role::Look) {
      lookX += t.deltaPosition.x * touchLookSensitivity;
      lookY += t.deltaPosition.y * touchLookSensitivity;
    }
    f.previous = f.position;
    if (f.phase == TouchPhase::Began) f.phase = TouchPhase::Stationary;
    if (over) ended.push_back(id);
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
}

}  // namespace qv
