/*
 * Turns SDL's events and gamepad state into calls on the shared device controls, which hold all
 * the game-facing logic. Events go in one at a time through handle, which converts key codes and
 * coordinates and forwards them at once. Sticks and pad buttons are instead read as they stand
 * when poll builds the frame; their events only mark the gamepad as the device in use. The map of
 * open pads links the two paths: plug events fill and empty it, and poll reads it. Mouse mode and
 * text input are global SDL state, switched only to follow what the controls want.
 */
#include "engine/window/device_input.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "engine/core/world.h"

namespace qv {

namespace {

constexpr float stickDeadZone = 0.2f;

// Maps a raw axis to -1..1 with the dead zone cut out: a raw 0.6 gives (0.6 - 0.2) / 0.8 = 0.5.
// The clamp matters on the negative side, where SDL's -32768 divides to slightly less than -1.
float stickValue(SDL_GameController* pad, SDL_GameControllerAxis axis) {
  float v = float(SDL_GameControllerGetAxis(pad, axis)) / 32767.0f;
  if (std::abs(v) < stickDeadZone) return 0;
  // Rescaled past the dead zone so a small push still starts slowly.
  return std::clamp((v - std::copysign(stickDeadZone, v)) / (1 - stickDeadZone), -1.0f, 1.0f);
}

// Goes by the letter the layout produces, unlike playKeyOf, so that copy and paste follow the key
// caps. When it returns false, key is left unset and must not be read.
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

std::optional<PlayKey> playKeyOf(SDL_Scancode code) {
  switch (code) {
    case SDL_SCANCODE_W: return PlayKey::W;
    case SDL_SCANCODE_A: return PlayKey::A;
    case SDL_SCANCODE_S: return PlayKey::S;
    case SDL_SCANCODE_D: return PlayKey::D;
    case SDL_SCANCODE_UP: return PlayKey::Up;
    case SDL_SCANCODE_DOWN: return PlayKey::Down;
    case SDL_SCANCODE_LEFT: return PlayKey::Left;
    case SDL_SCANCODE_RIGHT: return PlayKey::Right;
    case SDL_SCANCODE_E: return PlayKey::E;
    case SDL_SCANCODE_Q: return PlayKey::Q;
    case SDL_SCANCODE_LSHIFT: return PlayKey::LeftShift;
    case SDL_SCANCODE_RSHIFT: return PlayKey::RightShift;
    case SDL_SCANCODE_ESCAPE: return PlayKey::Escape;
    default: return std::nullopt;
  }
}

}  // namespace

DeviceInput::DeviceInput(World& world) : world_(world), controls_(world) {
  if (!SDL_WasInit(SDL_INIT_GAMECONTROLLER)) SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
  // Pads already plugged in arrive as "added" events too. SDL starts with text
  // input on; it stays off until a text input has the focus.
  SDL_StopTextInput();
}

// Must run while SDL is still up, since it closes the pads this object opened and gives back the
// global mouse and text modes if it holds them.
DeviceInput::~DeviceInput() {
  for (auto& [id, pad] : gamepads_) SDL_GameControllerClose(pad);
  if (controls_.pointerLocked()) SDL_SetRelativeMouseMode(SDL_FALSE);
  if (textInput_) SDL_StopTextInput();
}

// Window units with y down become pixels with y up. The height is already in pixels: with scale 2
// and height 1440, window y 100 becomes 1440 - 200 = 1240.
Vec2 DeviceInput::toScreen(float x, float y) const {
  return {x * pixelScale_, float(screenHeight_) - y * pixelScale_};
}

// SDL reports touches as fractions of the window, so pixelScale_ plays no part: y 0.25 on a 720
// pixel high screen becomes 540.
Vec2 DeviceInput::touchToScreen(float x, float y) const {
  Vec2 size = world_.input().screenSize();
  return {x * size.x, (1 - y) * size.y};
}

void DeviceInput::openGamepad(int deviceIndex) {
  if (!SDL_IsGameController(deviceIndex)) return;
  SDL_GameController* pad = SDL_GameControllerOpen(deviceIndex);
  if (!pad) return;
  // The device index shifts as pads come and go; the instance id stays with the pad while it is
  // plugged in, and is what the removal event carries.
  int id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad));
  // Opening a pad twice returns the same one with its reference count raised, so this close drops
  // only the extra reference.
  if (gamepads_.count(id)) {
    SDL_GameControllerClose(pad);
    return;
  }
  gamepads_[id] = pad;
  world_.log().info(std::string("Gamepad connected: ") + (SDL_GameControllerName(pad) ? SDL_GameControllerName(pad) : "unnamed"));
}

bool DeviceInput::handle(const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT: return true;
    case SDL_MOUSEMOTION: {
      // Mice made up from touches: the fingers themselves arrive as well.
      if (e.motion.which == SDL_TOUCH_MOUSEID) break;
      // A free pointer's first motion after coming back into the window
      // measures from where it left, which is no motion of the mouse.
      Vec2 motion = enteredSinceMotion_ ? Vec2{} : Vec2{float(e.motion.xrel), -float(e.motion.yrel)};
      enteredSinceMotion_ = false;
      controls_.mouseMove(toScreen(float(e.motion.x), float(e.motion.y)), motion);
      break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      if (e.button.which == SDL_TOUCH_MOUSEID) break;
      // Side buttons count as the middle one too.
      int button = e.button.button == SDL_BUTTON_LEFT ? 0 : e.button.button == SDL_BUTTON_RIGHT ? 1 : 2;
      controls_.mouseButton(toScreen(float(e.button.x), float(e.button.y)), button, e.type == SDL_MOUSEBUTTONDOWN);
      break;
    }
    case SDL_MOUSEWHEEL:
      if (e.wheel.which == SDL_TOUCH_MOUSEID) break;
      controls_.scroll({float(e.wheel.x), float(e.wheel.y)});
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      bool down = e.type == SDL_KEYDOWN;
      if (down) controls_.used(InputDevice::KeyboardMouse);
      if (auto play = playKeyOf(e.key.keysym.scancode); play) controls_.playKey(*play, down);
      ui::Key key;
      // Only presses reach the widgets. SDL repeats them while a key is held, so a held Backspace
      // keeps arriving. One press can be both a play key and a widget key, as the arrows and
      // Escape are.
      if (down && keyOf(e.key.keysym.sym, key)) {
        ui::KeyModifiers mods;
        mods.shift = (e.key.keysym.mod & KMOD_SHIFT) != 0;
        // The Command key counts as control, for shortcuts on a Mac.
        mods.control = (e.key.keysym.mod & (KMOD_CTRL | KMOD_GUI)) != 0;
        controls_.widgetKey(key, mods);
      }
      break;
    }
    case SDL_TEXTINPUT: controls_.text(e.text.text); break;
    case SDL_WINDOWEVENT:
      // Under the lock, motion is relative and real, so the first one is not dropped.
      if (e.window.event == SDL_WINDOWEVENT_ENTER) enteredSinceMotion_ = !controls_.pointerLocked();
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
        controls_.focusLost();
        // Done here so the pointer is freed at once, without waiting for the next poll.
        controls_.syncPointerLock(*this);
      }
      break;
    case SDL_CONTROLLERDEVICEADDED: openGamepad(e.cdevice.which); break;
    case SDL_CONTROLLERDEVICEREMOVED: {
      // Here which is an instance id, whereas in the added event it is a device index.
      auto it = gamepads_.find(e.cdevice.which);
      if (it != gamepads_.end()) {
        SDL_GameControllerClose(it->second);
        gamepads_.erase(it);
        world_.log().info("Gamepad disconnected");
      }
      break;
    }
    case SDL_CONTROLLERBUTTONDOWN: controls_.used(InputDevice::Gamepad); break;
    case SDL_CONTROLLERAXISMOTION:
      // A stick resting in its dead zone is no use.
      if (std::abs(float(e.caxis.value) / 32767.0f) >= stickDeadZone) controls_.used(InputDevice::Gamepad);
      break;
    case SDL_FINGERDOWN:
      controls_.fingerDown(int64_t(e.tfinger.fingerId), touchToScreen(e.tfinger.x, e.tfinger.y));
      break;
    case SDL_FINGERMOTION:
      controls_.fingerMove(int64_t(e.tfinger.fingerId), touchToScreen(e.tfinger.x, e.tfinger.y));
      break;
    case SDL_FINGERUP:
      controls_.fingerUp(int64_t(e.tfinger.fingerId), touchToScreen(e.tfinger.x, e.tfinger.y));
      break;
    default: break;
  }
  return false;
}

// Relative mode hides the cursor and reports motion past the window's edge.
PointerLockDevice::Answer DeviceInput::lockPointer(std::string& why) {
  // SDL answers at once, so Asked is never returned here.
  if (SDL_SetRelativeMouseMode(SDL_TRUE) == 0) return Answer::Locked;
  why = SDL_GetError();
  return Answer::Refused;
}

void DeviceInput::freePointer() { SDL_SetRelativeMouseMode(SDL_FALSE); }

// Calls SDL only on a change. textInput_ starts false, matching the stop in the constructor.
void DeviceInput::syncTextInput() {
  bool wanted = controls_.typing();
  if (wanted == textInput_) return;
  if (wanted) SDL_StartTextInput();
  else SDL_StopTextInput();
  textInput_ = wanted;
}

// Sums the sticks of all open pads, and a button held on any of them counts. SDL's stick y grows
// downward, hence the subtractions. Look is scaled by real frame time, so the turn per second does
// not depend on frame rate: a full stick at speed 3 gives 3 units in a 1/60 s frame and 6 in a
// 1/30 s one.
PadFrame DeviceInput::readGamepads() const {
  PadFrame pads;
  float dt = float(world_.time().unscaledDeltaTime);
  for (auto& [id, pad] : gamepads_) {
    pads.move.x += stickValue(pad, SDL_CONTROLLER_AXIS_LEFTX);
    pads.move.y -= stickValue(pad, SDL_CONTROLLER_AXIS_LEFTY);
    pads.look.x += stickValue(pad, SDL_CONTROLLER_AXIS_RIGHTX) * stickLookSpeed * dt * 60;
    pads.look.y -= stickValue(pad, SDL_CONTROLLER_AXIS_RIGHTY) * stickLookSpeed * dt * 60;
    for (auto [button, name] : {std::pair{SDL_CONTROLLER_BUTTON_A, "Interact"},
                                {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, "Run"},
                                {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, "ShoulderCheck"},
                                {SDL_CONTROLLER_BUTTON_START, "Cancel"}})
      if (SDL_GameControllerGetButton(pad, button)) pads.buttons.insert(name);
  }
  return pads;
}

// Both syncs come before the frame is filled, so a wish for the pointer or the keyboard that
// changed without any event still reaches SDL.
void DeviceInput::poll(InputFrame& frame) {
  controls_.syncPointerLock(*this);
  syncTextInput();
  controls_.poll(frame, readGamepads());
}

}  // namespace qv
