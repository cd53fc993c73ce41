#include "engine/window/web/browser_input.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/world.h"
#include "engine/window/web/browser_window.h"

namespace qv {

namespace {

constexpr int kMouseDown = 0, kMouseUp = 1, kMouseMove = 2;
constexpr int kTouchStart = 0, kTouchMove = 1, kTouchEnd = 2, kTouchCancel = 3;
// A lock lost this soon after an Escape the page saw is that Escape's (ms).
constexpr double kEscapeEcho = 500;

BrowserInput& owner(void* user) { return *static_cast<BrowserInput*>(user); }

std::optional<PlayKey> playKeyOf(std::string_view code) {
  static constexpr std::pair<std::string_view, PlayKey> keys[] = {
      {"KeyW", PlayKey::W},       {"KeyA", PlayKey::A},         {"KeyS", PlayKey::S},
      {"KeyD", PlayKey::D},       {"ArrowUp", PlayKey::Up},     {"ArrowDown", PlayKey::Down},
      {"ArrowLeft", PlayKey::Left}, {"ArrowRight", PlayKey::Right}, {"KeyE", PlayKey::E},
      {"KeyQ", PlayKey::Q},       {"ShiftLeft", PlayKey::LeftShift}, {"ShiftRight", PlayKey::RightShift},
      {"Escape", PlayKey::Escape},
  };
  for (auto [name, key] : keys)
    if (name == code) return key;
  return std::nullopt;
}

std::optional<ui::Key> widgetKeyOf(std::string_view key, std::string_view code) {
  static constexpr std::pair<std::string_view, ui::Key> named[] = {
      {"Backspace", ui::Key::Backspace}, {"Delete", ui::Key::Delete}, {"ArrowLeft", ui::Key::Left},
      {"ArrowRight", ui::Key::Right},    {"ArrowUp", ui::Key::Up},     {"ArrowDown", ui::Key::Down},
      {"Home", ui::Key::Home},           {"End", ui::Key::End},        {"Enter", ui::Key::Enter},
      {"Escape", ui::Key::Escape},       {"Tab", ui::Key::Tab},        {" ", ui::Key::Space},
  };
  for (auto [name, k] : named)
    if (name == key) return k;
  // The editing shortcuts by place, as the desktop's.
  static constexpr std::pair<std::string_view, ui::Key> letters[] = {
      {"KeyA", ui::Key::A}, {"KeyC", ui::Key::C}, {"KeyV", ui::Key::V}, {"KeyX", ui::Key::X}};
  for (auto [name, k] : letters)
    if (name == code) return k;
  return std::nullopt;
}

// One character typed: a key value of a single code point.
bool isTypedCharacter(std::string_view key) {
  if (key.empty()) return false;
  unsigned char lead = static_cast<unsigned char>(key[0]);
  size_t length = lead < 0x80 ? 1 : lead >> 5 == 0x6 ? 2 : lead >> 4 == 0xe ? 3 : lead >> 3 == 0x1e ? 4 : 0;
  return length == key.size() && lead >= 0x20 && lead != 0x7f;
}

EM_BOOL keyCallback(int type, const EmscriptenKeyboardEvent* e, void* user) {
  return owner(user).onKey(e, type == EMSCRIPTEN_EVENT_KEYDOWN);
}
EM_BOOL mouseCallback(int type, const EmscriptenMouseEvent* e, void* user) {
  int kind = type == EMSCRIPTEN_EVENT_MOUSEDOWN ? kMouseDown : type == EMSCRIPTEN_EVENT_MOUSEUP ? kMouseUp : kMouseMove;
  return owner(user).onMouse(e, kind);
}
EM_BOOL wheelCallback(int, const EmscriptenWheelEvent* e, void* user) { return owner(user).onWheel(e); }
EM_BOOL touchCallback(int type, const EmscriptenTouchEvent* e, void* user) {
  int kind = type == EMSCRIPTEN_EVENT_TOUCHSTART ? kTouchStart
             : type == EMSCRIPTEN_EVENT_TOUCHMOVE ? kTouchMove
             : type == EMSCRIPTEN_EVENT_TOUCHEND  ? kTouchEnd
                                                  : kTouchCancel;
  return owner(user).onTouch(e, kind);
}
EM_BOOL pointerLockCallback(int, const EmscriptenPointerlockChangeEvent* e, void* user) {
  owner(user).onPointerLock(e->isActive);
  return EM_FALSE;
}
EM_BOOL pointerLockErrorCallback(int, const void*, void* user) {
  owner(user).onPointerLockRefused();
  return EM_FALSE;
}
EM_BOOL blurCallback(int, const EmscriptenFocusEvent*, void* user) {
  owner(user).onBlur();
  return EM_FALSE;
}

void listen(const char* canvas, BrowserInput* self) {
  const char* page = EMSCRIPTEN_EVENT_TARGET_WINDOW;
  emscripten_set_keydown_callback(page, self, EM_TRUE, self ? keyCallback : nullptr);
  emscripten_set_keyup_callback(page, self, EM_TRUE, self ? keyCallback : nullptr);
  emscripten_set_mousedown_callback(canvas, self, EM_TRUE, self ? mouseCallback : nullptr);
  // Releases and motion count wherever the pointer is by then.
  emscripten_set_mouseup_callback(page, self, EM_TRUE, self ? mouseCallback : nullptr);
  emscripten_set_mousemove_callback(page, self, EM_TRUE, self ? mouseCallback : nullptr);
  emscripten_set_wheel_callback(canvas, self, EM_TRUE, self ? wheelCallback : nullptr);
  emscripten_set_touchstart_callback(canvas, self, EM_TRUE, self ? touchCallback : nullptr);
  emscripten_set_touchmove_callback(canvas, self, EM_TRUE, self ? touchCallback : nullptr);
  emscripten_set_touchend_callback(canvas, self, EM_TRUE, self ? touchCallback : nullptr);
  emscripten_set_touchcancel_callback(canvas, self, EM_TRUE, self ? touchCallback : nullptr);
  emscripten_set_pointerlockchange_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, self, EM_TRUE,
                                            self ? pointerLockCallback : nullptr);
  emscripten_set_pointerlockerror_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, self, EM_TRUE,
                                           self ? pointerLockErrorCallback : nullptr);
  emscripten_set_blur_callback(page, self, EM_TRUE, self ? blurCallback : nullptr);
}

}  // namespace

BrowserInput::BrowserInput(World& world, BrowserWindow& window)
    : world_(world), window_(window), controls_(world) {
  listen(window_.canvas().c_str(), this);
}

BrowserInput::~BrowserInput() {
  listen(window_.canvas().c_str(), nullptr);
  if (controls_.pointerLocked()) emscripten_exit_pointerlock();
}

Vec2 BrowserInput::toScreen(long cssX, long cssY) const {
  int width = 0, height = 0;
  window_.drawableSize(width, height);
  float scale = window_.pixelScale();
  return {float(cssX) * scale, float(height) - float(cssY) * scale};
}

bool BrowserInput::onKey(const void* event, bool down) {
  const auto& e = *static_cast<const EmscriptenKeyboardEvent*>(event);
  std::string_view code = e.code, key = e.key;
  if (down) controls_.used(InputDevice::KeyboardMouse);
  if (down && code == "Escape") lastEscape_ = emscripten_get_now();
  if (down && !e.repeat && (code == "F11" || (code == "Enter" && e.altKey))) {
    window_.toggleFullscreen();
    return true;
  }
  bool handled = false;
  if (auto play = playKeyOf(code)) {
    controls_.playKey(*play, down);
    handled = true;
  }
  if (!down) return handled;
  bool shortcut = e.ctrlKey || e.metaKey;
  if (auto widget = widgetKeyOf(key, code); widget && (shortcut || !isTypedCharacter(key) || key == " ")) {
    ui::KeyModifiers mods;
    mods.shift = e.shiftKey;
    mods.control = shortcut;
    controls_.widgetKey(*widget, mods);
    handled = true;
  }
  // A typed character goes to the widgets, which give it to the text input
  // that has the keyboard when they take their events: also to a field
  // focused by a click earlier in the same frame.
  if (!shortcut && isTypedCharacter(key)) {
    controls_.text(std::string(key));
    handled = handled || controls_.typing();
  }
  // The browser keeps its own keys (reload, developer tools, zoom).
  return handled && !(shortcut && !widgetKeyOf(key, code));
}

bool BrowserInput::onMouse(const void* event, int kind) {
  const auto& e = *static_cast<const EmscriptenMouseEvent*>(event);
  Vec2 screen = toScreen(e.targetX, e.targetY);
  if (kind == kMouseMove) {
    controls_.mouseMove(screen, {float(e.movementX), -float(e.movementY)});
    return false;
  }
  int button = e.button == 0 ? 0 : e.button == 2 ? 1 : 2;
  controls_.mouseButton(screen, button, kind == kMouseDown);
  // The browser grants the lock only while it handles a click or a key: the
  // lock that this click asks for is asked now.
  controls_.syncPointerLock(*this);
  return kind == kMouseDown;
}

bool BrowserInput::onWheel(const void* event) {
  const auto& e = *static_cast<const EmscriptenWheelEvent*>(event);
  // Lines or pixels alike: a notch is about one step of the desktop's wheel.
  double unit = e.deltaMode == DOM_DELTA_PIXEL ? 100.0 : e.deltaMode == DOM_DELTA_LINE ? 3.0 : 1.0;
  controls_.scroll({float(e.deltaX / unit), float(-e.deltaY / unit)});
  return true;
}

bool BrowserInput::onTouch(const void* event, int kind) {
  const auto& e = *static_cast<const EmscriptenTouchEvent*>(event);
  for (int i = 0; i < e.numTouches; ++i) {
    const EmscriptenTouchPoint& t = e.touches[i];
    if (!t.isChanged) continue;
    Vec2 p = toScreen(t.targetX, t.targetY);
    switch (kind) {
      case kTouchStart: controls_.fingerDown(t.identifier, p); break;
      case kTouchMove: controls_.fingerMove(t.identifier, p); break;
      case kTouchEnd: controls_.fingerUp(t.identifier, p, false); break;
      default: controls_.fingerUp(t.identifier, p, true); break;
    }
  }
  // No emulated mouse events, no scrolling or zooming of the page.
  return true;
}

void BrowserInput::onPointerLock(bool active) {
  bool wanted = world_.input().pointerLocked();
  if (!active && wanted && controls_.pointerLocked()) {
    // The browser let the lock go by itself, as it does on Escape (whose key
    // the page then never sees): the person pressed Escape, as on the
    // desktop, unless the page saw that Escape itself.
    world_.input().setPointerLocked(false);
    if (emscripten_get_now() - lastEscape_ > kEscapeEcho) {
      controls_.playKey(PlayKey::Escape, true);
      controls_.playKey(PlayKey::Escape, false);
    }
  }
  controls_.setPointerLocked(active);
}

// Refused too soon after the person let it go, or without a user gesture.
void BrowserInput::onPointerLockRefused() { controls_.pointerLockRefused("the browser refused it"); }

void BrowserInput::onBlur() {
  controls_.focusLost();
  controls_.syncPointerLock(*this);
}

// Asked outside a click or a key, the request waits for the next one.
PointerLockDevice::Answer BrowserInput::lockPointer(std::string& why) {
  EMSCRIPTEN_RESULT r = emscripten_request_pointerlock(window_.canvas().c_str(), EM_TRUE);
  if (r == EMSCRIPTEN_RESULT_SUCCESS || r == EMSCRIPTEN_RESULT_DEFERRED) return Answer::Asked;
  why = "the page may not lock it (" + std::to_string(r) + ")";
  return Answer::Refused;
}

void BrowserInput::freePointer() { emscripten_exit_pointerlock(); }

void BrowserInput::poll(InputFrame& frame) {
  controls_.syncPointerLock(*this);
  controls_.poll(frame);
}

}  // namespace qv
