#include "engine/window/device_input.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "engine/core/world.h"
#include "engine/ui/event_system.h"
#include "engine/ui/layout.h"

namespace qv {

namespace {

constexpr float stickDeadZone = 0.2f;

float stickValue(SDL_GameController* pad, SDL_GameControllerAxis axis) {
  float v = float(SDL_GameControllerGetAxis(pad, axis)) / 32767.0f;
  if (std::abs(v) < stickDeadZone) return 0;
  // Rescaled past the dead zone so a small push still starts slowly.
  return std::clamp((v - std::copysign(stickDeadZone, v)) / (1 - stickDeadZone), -1.0f, 1.0f);
}

bool keyOf(SDL_Keycode code, ui::Key& key) {
  switch (code) {
    case SDLK_BACKSPACE: key = ui::Key::Backspace; return true;
    case SDLK_DELETE: key = ui::Key::Delete; return true;
    case SDLK_LEFT: key = ui::Key::Left; return true;
    case SDLK_RIGHT: key = ui::Key::Right; return true;
    case SDLK_UP: key = ui::Key::Up; return true;
    case SDLK_DOWN: key = ui::Key::Down; return true;
    case SDLK_HOME: key = ui::Key::Home; return true;
    case SDLK_END: key = ui::Key::End; return true;
    case SDLK_RETURN: case SDLK_KP_ENTER: key = ui::Key::Enter; return true;
    case SDLK_ESCAPE: key = ui::Key::Escape; return true;
    case SDLK_TAB: key = ui::Key::Tab; return true;
    case SDLK_SPACE: key = ui::Key::Space; return true;
    case SDLK_a: key = ui::Key::A; return true;
    case SDLK_c: key = ui::Key::C; return true;
    case SDLK_v: key = ui::Key::V; return true;
    case SDLK_x: key = ui::Key::X; return true;
    default: return false;
  }
}

// Which device an event shows a person using; a mouse made up from touches
// counts as touch, a stick resting in its dead zone as nothing.
InputDevice deviceOf(const SDL_Event& e) {
  switch (e.type) {
    case SDL_KEYDOWN: case SDL_MOUSEWHEEL: return InputDevice::KeyboardMouse;
    case SDL_MOUSEMOTION: return e.motion.which == SDL_TOUCH_MOUSEID ? InputDevice::Touch : InputDevice::KeyboardMouse;
    case SDL_MOUSEBUTTONDOWN: return e.button.which == SDL_TOUCH_MOUSEID ? InputDevice::Touch : InputDevice::KeyboardMouse;
    case SDL_CONTROLLERBUTTONDOWN: return InputDevice::Gamepad;
    case SDL_CONTROLLERAXISMOTION:
      return std::abs(float(e.caxis.value) / 32767.0f) >= stickDeadZone ? InputDevice::Gamepad : InputDevice::None;
    case SDL_FINGERDOWN: case SDL_FINGERMOTION: return InputDevice::Touch;
    default: return InputDevice::None;
  }
}

}  // namespace

DeviceInput::DeviceInput(World& world) : world_(world) {
  if (!SDL_WasInit(SDL_INIT_GAMECONTROLLER)) SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
  // Pads already plugged in arrive as "added" events too. SDL starts with text
  // input on; it stays off until a text input has the focus.
  SDL_StopTextInput();
}

DeviceInput::~DeviceInput() {
  for (auto& [id, pad] : gamepads_) SDL_GameControllerClose(pad);
  if (pointerLocked_) SDL_SetRelativeMouseMode(SDL_FALSE);
  if (textInput_) SDL_StopTextInput();
}

Vec2 DeviceInput::toScreen(float x, float y) const {
  return {x * pixelScale_, float(screenHeight_) - y * pixelScale_};
}

Vec2 DeviceInput::touchToScreen(float x, float y) const {
  Vec2 size = world_.input().screenSize();
  return {x * size.x, (1 - y) * size.y};
}

void DeviceInput::openGamepad(int deviceIndex) {
  if (!SDL_IsGameController(deviceIndex)) return;
  SDL_GameController* pad = SDL_GameControllerOpen(deviceIndex);
  if (!pad) return;
  int id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad));
  if (gamepads_.count(id)) {
    SDL_GameControllerClose(pad);
    return;
  }
  gamepads_[id] = pad;
  world_.log().info(std::string("Gamepad connected: ") + (SDL_GameControllerName(pad) ? SDL_GameControllerName(pad) : "unnamed"));
}

void DeviceInput::fingerDown(int64_t id, Vec2 p) {
  Finger f{p, p, p};
  SceneObject* area = joystickArea_.get();
  if (!area) {
    area = world_.find("JoystickArea");
    joystickArea_ = area;
  }
  auto rect = area ? ui::screenRectOf(*area) : std::nullopt;
  bool joystickTaken = false, lookTaken = false;
  for (auto& [other, g] : fingers_) {
    joystickTaken |= g.role == Finger::Role::Joystick;
    lookTaken |= g.role == Finger::Role::Look;
  }
  if (rect && rect->contains(p) && !joystickTaken) f.role = Finger::Role::Joystick;
  else if (rect && p.x > rect->x + rect->width && !lookTaken) f.role = Finger::Role::Look;
  fingers_[id] = f;
}

bool DeviceInput::handle(const SDL_Event& e) {
  if (InputDevice used = deviceOf(e); used != InputDevice::None) used_ = used;
  ui::EventSystem& ui = ui::EventSystem::of(world_);
  switch (e.type) {
    case SDL_QUIT: return true;
    case SDL_MOUSEMOTION:
      if (e.motion.which == SDL_TOUCH_MOUSEID) break;
      if (pointerLocked_) {
        mouseDelta_.x += float(e.motion.xrel);
        mouseDelta_.y -= float(e.motion.yrel);
      } else {
        pointer_ = toScreen(float(e.motion.x), float(e.motion.y));
        hasPointer_ = true;
        ui.pointerMove(pointer_);
      }
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      if (e.button.which == SDL_TOUCH_MOUSEID) break;
      bool down = e.type == SDL_MOUSEBUTTONDOWN;
      int button = e.button.button == SDL_BUTTON_LEFT ? 0 : e.button.button == SDL_BUTTON_RIGHT ? 1 : 2;
      Vec2 p = toScreen(float(e.button.x), float(e.button.y));
      if (e.button.button == SDL_BUTTON_LEFT) {
        leftMouse_ = down;
        leftMouseTapped_ = leftMouseTapped_ || down;
        // A press on a widget belongs to the widget, not to the game.
        if (down) leftMouseInteracts_ = pointerLocked_ || !ui.isOverWidget(p);
      }
      if (!pointerLocked_) {
        pointer_ = p;
        hasPointer_ = true;
        if (down) ui.pointerDown(p, button);
        else ui.pointerUp(p, button);
      }
      break;
    }
    case SDL_MOUSEWHEEL:
      if (!pointerLocked_) ui.scroll(pointer_, {float(e.wheel.x), float(e.wheel.y)});
      break;
    case SDL_KEYUP:
      if (unsigned(e.key.keysym.scancode) < keys_.size()) keys_[size_t(e.key.keysym.scancode)] = false;
      break;
    case SDL_WINDOWEVENT:
      // Keys released while another window had the focus never report it.
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
        keys_.fill(false);
        tapped_.fill(false);
        leftMouse_ = leftMouseTapped_ = false;
      }
      break;
    case SDL_KEYDOWN: {
      if (unsigned(e.key.keysym.scancode) < keys_.size())
        keys_[size_t(e.key.keysym.scancode)] = tapped_[size_t(e.key.keysym.scancode)] = true;
      ui::Key key;
      if (keyOf(e.key.keysym.sym, key)) {
        ui::KeyModifiers mods;
        mods.shift = (e.key.keysym.mod & KMOD_SHIFT) != 0;
        mods.control = (e.key.keysym.mod & (KMOD_CTRL | KMOD_GUI)) != 0;
        ui.keyDown(key, mods);
      }
      break;
    }
    case SDL_TEXTINPUT: ui.textInput(e.text.text); break;
    case SDL_CONTROLLERDEVICEADDED: openGamepad(e.cdevice.which); break;
    case SDL_CONTROLLERDEVICEREMOVED: {
      auto it = gamepads_.find(e.cdevice.which);
      if (it != gamepads_.end()) {
        SDL_GameControllerClose(it->second);
        gamepads_.erase(it);
        world_.log().info("Gamepad disconnected");
      }
      break;
    }
    case SDL_FINGERDOWN: {
      Vec2 p = touchToScreen(e.tfinger.x, e.tfinger.y);
      fingerDown(int64_t(e.tfinger.fingerId), p);
      ui.touchDown(int(e.tfinger.fingerId), p);
      break;
    }
    case SDL_FINGERMOTION: {
      auto it = fingers_.find(int64_t(e.tfinger.fingerId));
      if (it == fingers_.end()) break;
      it->second.position = touchToScreen(e.tfinger.x, e.tfinger.y);
      ui.touchMove(int(e.tfinger.fingerId), it->second.position);
      break;
    }
    case SDL_FINGERUP: {
      auto it = fingers_.find(int64_t(e.tfinger.fingerId));
      if (it == fingers_.end()) break;
      it->second.position = touchToScreen(e.tfinger.x, e.tfinger.y);
      it->second.phase = TouchPhase::Ended;
      ui.touchUp(int(e.tfinger.fingerId), it->second.position);
      break;
    }
    default: break;
  }
  return false;
}

void DeviceInput::syncPointerLock() {
  bool wanted = world_.input().pointerLocked();
  if (wanted == pointerLocked_) return;
  if (SDL_SetRelativeMouseMode(wanted ? SDL_TRUE : SDL_FALSE) == 0 || !wanted) pointerLocked_ = wanted;
  mouseDelta_ = {};
}

void DeviceInput::syncTextInput() {
  bool wanted = ui::EventSystem::of(world_).wantsTextInput();
  if (wanted == textInput_) return;
  if (wanted) SDL_StartTextInput();
  else SDL_StopTextInput();
  textInput_ = wanted;
}

void DeviceInput::poll(InputFrame& frame) {
  syncPointerLock();
  syncTextInput();
  // While a text input has the keyboard, typing does not walk.
  bool typing = textInput_;
  auto down = [&](SDL_Scancode code) { return keys_[size_t(code)] || tapped_[size_t(code)]; };
  auto key = [&](SDL_Scancode code) { return !typing && down(code) ? 1.0f : 0.0f; };
  float horizontal = key(SDL_SCANCODE_D) + key(SDL_SCANCODE_RIGHT) - key(SDL_SCANCODE_A) - key(SDL_SCANCODE_LEFT);
  float vertical = key(SDL_SCANCODE_W) + key(SDL_SCANCODE_UP) - key(SDL_SCANCODE_S) - key(SDL_SCANCODE_DOWN);
  float lookX = mouseDelta_.x * mouseSensitivity, lookY = mouseDelta_.y * mouseSensitivity;
  mouseDelta_ = {};
  auto hold = [&](const char* name, bool on) {
    if (on) frame.buttons.insert(name);
  };
  hold("Interact", key(SDL_SCANCODE_E) > 0 || ((leftMouse_ || leftMouseTapped_) && leftMouseInteracts_));
  hold("Run", key(SDL_SCANCODE_LSHIFT) > 0 || key(SDL_SCANCODE_RSHIFT) > 0);
  hold("ShoulderCheck", key(SDL_SCANCODE_Q) > 0);
  hold("Cancel", down(SDL_SCANCODE_ESCAPE));
  tapped_.fill(false);
  leftMouseTapped_ = false;

  float dt = float(world_.time().unscaledDeltaTime);
  for (auto& [id, pad] : gamepads_) {
    horizontal += stickValue(pad, SDL_CONTROLLER_AXIS_LEFTX);
    vertical -= stickValue(pad, SDL_CONTROLLER_AXIS_LEFTY);
    lookX += stickValue(pad, SDL_CONTROLLER_AXIS_RIGHTX) * stickLookSpeed * dt * 60;
    lookY -= stickValue(pad, SDL_CONTROLLER_AXIS_RIGHTY) * stickLookSpeed * dt * 60;
    hold("Interact", SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_A));
    hold("Run", SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER));
    hold("ShoulderCheck", SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_LEFTSHOULDER));
    hold("Cancel", SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_START));
  }

  // Touch: the joystick finger steers, the look finger turns, all are touches.
  for (auto& [id, f] : fingers_) {
    Touch t;
    t.fingerId = int(id);
    t.position = f.position;
    t.deltaPosition = f.position - f.previous;
    if (f.phase != TouchPhase::Began && f.phase != TouchPhase::Ended)
      f.phase = t.deltaPosition.x != 0 || t.deltaPosition.y != 0 ? TouchPhase::Moved : TouchPhase::Stationary;
    t.phase = f.phase;
    frame.touches.push_back(t);
    if (f.role == Finger::Role::Joystick && f.phase != TouchPhase::Ended) {
      auto rect = joystickArea_ ? ui::screenRectOf(*joystickArea_) : std::nullopt;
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
    if (f.phase == TouchPhase::Ended) endedFingers_.push_back(id);
  }
  for (int64_t id : endedFingers_) fingers_.erase(id);
  endedFingers_.clear();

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
