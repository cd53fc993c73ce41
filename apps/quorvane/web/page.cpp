/*
 * Joins the page's JavaScript to the game in both directions. Inward, it turns the address's
 * parameters into options and mounts the data folder, whose asynchronous read ends by calling
 * qvStart. Outward, it shows errors in the page and lets scripts ask for the game's state. The
 * frame loop only hands over the world and a few figures through showPageState; the exported query
 * functions read the live world when called and answer in JSON, which the wrappers on Module
 * parse.
 */
#include "apps/quorvane/web/page.h"

#include <emscripten.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "engine/core/scenes.h"
#include "engine/core/world.h"
#include "engine/math/types.h"
#include "engine/render/renderers.h"
#include "engine/ui/layout.h"
#include "engine/ui/text.h"
#include "engine/ui/text_input.h"
#include "src/core/local_player.h"
#include "src/interaction/interagierbar.h"
#include "src/interaction/spieler_interakt.h"
#include "src/player/pause_state.h"
#include "src/localization/stringtable.h"

namespace {

// The frame that the state describes; the state itself is built when a script asks.
qv::World* shownWorld = nullptr;
// Set together with shownWorld by showPageState and read by qvState.
bool shownOver = false;
double shownFrameMs = 0;
// The exported functions return pointers into these strings, so they must outlive the call; ccall
// copies the text into a JavaScript string before another query can overwrite it.
std::string stateText, centreText, widgetText;  // the answers, kept until the next call

// An absent parameter gives a null pointer, while one present without a value gives an empty
// string. The text is allocated with malloc, so the caller must free it.
EM_JS(char*, pageParameter, (const char* name), {
  var value = new URLSearchParams(location.search).get(UTF8ToString(name));
  return value === null ? 0 : stringToNewUTF8(value);
});

// The service serves the page too (or the page names it): its own host by default.
EM_JS(char*, pageHostWebSocket, (), {
  return stringToNewUTF8((location.protocol === 'https:' ? 'wss://' : 'ws://') + location.host);
});

// mkdir throws when the folder already exists, hence the empty catch. Passing true to syncfs fills
// the memory file system from IndexedDB; it finishes later, so the game is started from the
// callback and not after this call returns.
EM_JS(void, mountIndexedDb, (const char* folder), {
  var path = UTF8ToString(folder);
  try { FS.mkdir(path); } catch (e) {}
  FS.mount(IDBFS, {}, path);
  FS.syncfs(true, function (error) {
    if (error) console.error('Quorvane: IndexedDB could not be read: ' + error);
    // A failed read still starts the game, passing 0 so that it can log a warning.
    _qvStart(error ? 0 : 1);
  });
});

// Reuses the box with this id if the page has one, so a second error replaces the first. Setting
// textContent keeps markup in the message from being interpreted.
EM_JS(void, showError, (const char* text), {
  var box = document.getElementById('qv-error') || document.body.appendChild(document.createElement('div'));
  box.id = 'qv-error';
  box.textContent = UTF8ToString(text);
  console.error('Quorvane: ' + UTF8ToString(text));
});

// The property has a getter, so each read of Module.qvState asks the game afresh. An empty answer
// is falsy and becomes null instead of reaching JSON.parse, which would throw on it.
EM_JS(void, offerPageState, (), {
  Object.defineProperty(Module, 'qvState', {
    get: function () {
      var text = Module.ccall('qvState', 'string', [], []);
      return text ? JSON.parse(text) : null;
    },
  });
  Module.qvCenterOf = function (name) {
    var text = Module.ccall('qvCenterOf', 'string', ['string'], [name]);
    return text ? JSON.parse(text) : null;
  };
  Module.qvTextOf = function (name) {
    var text = Module.ccall('qvTextOf', 'string', ['string'], [name]);
    return text ? JSON.parse(text) : null;
  };
});

// Owns the malloc'd text through unique_ptr and copies it out, so it is freed on return.
std::optional<std::string> parameter(const char* name) {
  std::unique_ptr<char, decltype(&std::free)> value(pageParameter(name), &std::free);
  if (!value) return std::nullopt;
  return std::string(value.get());
}

// Four fixed decimals, so 1.5 becomes 1.5000.
std::string number(float v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4f", double(v));
  return text;
}

std::string vec3(qv::Vec3 v) { return "[" + number(v.x) + "," + number(v.y) + "," + number(v.z) + "]"; }

// Names are the scenes' own and the game's axis names; quotes and
// backslashes are all that JSON needs escaped of them.
std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    // Control characters are dropped, not escaped: a line break between a and b leaves ab. The
    // cast keeps UTF-8 bytes, negative where char is signed, from being dropped too.
    if (static_cast<unsigned char>(c) >= 0x20) out += c;
  }
  return out + "\"";
}

}  // namespace

PageOptions readPageOptions() {
  PageOptions options;
  std::unique_ptr<char, decltype(&std::free)> own(pageHostWebSocket(), &std::free);
  options.server = parameter("server").value_or(own ? own.get() : "");
  if (auto plan = parameter("autopilot")) {
    // The security's plans are tried first, so a name known to both sides would go to the
    // security. Plan and side are set together, since the side later decides between hosting and
    // joining.
    for (Side side : {Side::Security, Side::Traitor}) {
      if (auto kind = planFromName(side, *plan)) {
        options.autopilot = kind;
        options.side = side;
        break;
      }
    }
    // An unknown plan leaves autopilot empty, so the page goes on to show a scene.
    if (!options.autopilot)
      std::fprintf(stderr, "quorvane: no side has the plan \"%s\" (the traitor's: %s; the security's: %s)\n",
                   plan->c_str(), planNames(Side::Traitor).c_str(), planNames(Side::Security).c_str());
  }
  // With both present join wins: join=A and host=B give A.
  options.key = parameter("join").value_or(parameter("host").value_or(""));
  options.scene = parameter("scene").value_or("");
  // Text that is no number counts as 0, and 100 is cut to 64; without the parameter the default in
  // PageOptions stays.
  if (auto crew = parameter("crew")) options.crew = std::clamp(std::atoi(crew->c_str()), 0, 64);
  return options;
}

void mountDataFolder(const std::string& folder) { mountIndexedDb(folder.c_str()); }

void showPageError(const std::string& text) { showError(text.c_str()); }

void showPageState(qv::World& world, bool over, double frameMs) {
  // Offered only on the first call, because defining the same non-configurable property again
  // would throw. Later calls just replace the figures, and the world must stay alive while scripts
  // can ask.
  if (!shownWorld) offerPageState();
  shownWorld = &world;
  shownOver = over;
  shownFrameMs = frameMs;
}

// The state of the frame last shown, as JSON; "" before the first.
extern "C" EMSCRIPTEN_KEEPALIVE const char* qvState() {
  stateText.clear();
  if (!shownWorld) return "";
  qv::World& world = *shownWorld;
  bool over = shownOver;
  double frameMs = shownFrameMs;
  std::string json = "{\"scene\":" + quoted(world.scenes().activeName()) +
                     ",\"frame\":" + std::to_string(world.time().frameCount) + ",\"frameMs\":" + number(float(frameMs)) +
                     ",\"over\":" + (over ? "true" : "false");
  qv::Vec2 screen = world.input().screenSize();
  json += ",\"screen\":[" + std::to_string(int(screen.x)) + "," + std::to_string(int(screen.y)) + "]";
  json += ",\"language\":" + quoted(Stringtable::Language(world)) +
          ",\"deviceLanguage\":" + quoted(world.platform().deviceLanguage());
  json += ",\"axes\":{";
  const char* axes[] = {"Horizontal", "Vertical", "Mouse X", "Mouse Y"};
  for (size_t i = 0; i < 4; ++i) json += (i ? "," : "") + quoted(axes[i]) + ":" + number(world.input().axis(axes[i]));
  json += "}";
  if (qv::SceneObject* player = LocalPlayer::object(world)) {
    json += ",\"player\":{\"position\":" + vec3(player->position()) + ",\"angles\":" + vec3(player->eulerAngles());
    // Without this component both carried and focus are left out; with it, focus is null when
    // nothing is focused.
    if (auto* driver = player->getComponent<Interaktion::SpielerInterakt>()) {
      Interaktion::Interagierbar* focus = driver->letztesFocusObj.get();
      json += ",\"carried\":" + number(driver->currentData()) +
              ",\"focus\":" + (focus ? quoted(focus->object().name()) : std::string("null"));
    }
    json += "}";
  }
  // What the display shows for the device in use, and the pointer's capture.
  static constexpr const char* devices[] = {"none", "keyboardMouse", "gamepad", "touch"};
  qv::Input& input = world.input();
  // The device's enum value indexes the names, so their order must follow that enum.
  json += ",\"device\":" + quoted(devices[int(input.deviceInUse())]) +
          ",\"touchControls\":" + (world.find("Canvas Overlay/MobileButtons") ? "true" : "false") +
          ",\"centreMark\":" + (world.find("Canvas Overlay/Fadenkreuz") ? "true" : "false") +
          ",\"pointerLocked\":" + (input.pointerLocked() ? "true" : "false") +
          ",\"paused\":" + (PauseState::of(world).Aktiv ? "true" : "false");
  if (qv::Camera* camera = qv::Camera::main(world))
    json += ",\"camera\":{\"position\":" + vec3(camera->object().position()) +
            ",\"angles\":" + vec3(camera->object().eulerAngles()) + "}";
  json += "}";
  stateText = std::move(json);
  return stateText.c_str();
}

// The screen centre of the first active object of that name, for a script
// that presses a button where a person would; "" when there is none.
extern "C" EMSCRIPTEN_KEEPALIVE const char* qvCenterOf(const char* name) {
  centreText.clear();
  qv::SceneObject* object = shownWorld ? shownWorld->find(name) : nullptr;
  auto centre = object ? qv::ui::screenCenterOf(*object) : std::nullopt;
  if (!centre) return "";
  // Screen pixels from the lower left to CSS pixels from the top left.
  double ratio = 1;
  // Without a canvas or a laid-out width this is 0, and the ratio stays 1 to avoid dividing by it.
  double cssWidth = EM_ASM_DOUBLE({ return Module.canvas ? Module.canvas.clientWidth : 0; });
  qv::Vec2 size = shownWorld->input().screenSize();
  if (cssWidth > 0) ratio = size.x / cssWidth;
  // With a screen of 1600x1200 and a canvas 800 CSS pixels wide the ratio is 2, so a centre at
  // (400, 900) becomes [200.0000,150.0000]. The height is flipped before scaling.
  centreText = "[" + number(float(centre->x / ratio)) + "," + number(float((size.y - centre->y) / ratio)) + "]";
  return centreText.c_str();
}

// What a text input of that name holds, or a text widget shows, as JSON; ""
// when there is none.
extern "C" EMSCRIPTEN_KEEPALIVE const char* qvTextOf(const char* name) {
  widgetText.clear();
  qv::SceneObject* object = shownWorld ? shownWorld->find(name) : nullptr;
  if (!object) return "";
  // The input is checked first, so an object with both components reports what was typed. With
  // neither, the answer stays empty and the script gets null.
  if (auto* input = object->getComponent<qv::ui::TextInput>()) widgetText = ::quoted(input->text);
  else if (auto* text = object->getComponent<qv::ui::Text>()) widgetText = ::quoted(text->text);
  return widgetText.c_str();
}
