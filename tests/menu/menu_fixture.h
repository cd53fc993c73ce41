/*
 * Runs the main menu in its own world and lets a test drive it frame by frame. A MenuWorld wires a
 * memory hub into the world's network session before loading the scene, so connection attempts
 * reach a MenuService or a hub without a listener. From then on frames() is the one place where
 * time moves: it steps the service, if there is one, and then the world. Presses, typing and waits
 * all end in it, so their effects can be checked as soon as the call returns. Widgets are looked
 * up afresh by the paths in menu_paths on each call.
 */
#pragma once
// The main menu scene in a headless game world, with or without the service
// to connect to (the in-memory transport), pressed through its widgets the
// way a person presses them.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <unistd.h>

#include "engine/core/world.h"
#include "engine/net/objects/network_session.h"
#include "engine/net/transport/memory_transport.h"
#include "engine/ui/event_system.h"
#include "engine/ui/layout.h"
#include "engine/ui/text.h"
#include "service/service.h"
#include "src/game/game_world.h"
#include "src/menu/menu_gameplay.h"
#include "src/menu/menu_start.h"
#include "src/net/qv_network_manager.h"

// The networking service over the in-memory transport, for one or more menus.
class MenuService {
 public:
  MenuService() : service(*endpoint, qv::net::ServiceSettings{}, log, 0) {}
  // The destructor's body runs before any member is destroyed, so the service shuts down while its
  // endpoint, log and hub still exist.
  ~MenuService() { service.shutdown(); }
  // With a shared service each menu calls this from its own frames(), passing its own world's
  // time.
  void tick(double now) {
    service.tick(now);
    service.poll();
  }

  qv::net::MemoryHub hub;  // first: it outlives every endpoint
  qv::Log log{"service", "", false};
  std::unique_ptr<qv::net::MemoryEndpoint> endpoint = hub.listen("game");
  // Declared last because its constructor is given the endpoint and the log: members are built in
  // the order of declaration and destroyed in reverse.
  qv::net::Service service;
};

class MenuWorld {
 public:
  struct Options {
    // When false, and nothing is shared, the menu still loads but finds nobody to connect to.
    bool service = true;
    // A service shared with other menus (the service flag is then ignored).
    MenuService* shared = nullptr;
    std::string language = "English";
    // Runs before the scene loads (stored settings of an earlier session).
    std::function<void(qv::World&)> beforeLoad;
  };

  explicit MenuWorld(Options options) {
    static int count = 0;
    // A shared service is only borrowed; otherwise own_ holds the new one and service_ points to
    // it. With neither, service_ stays null and frames() steps the world alone.
    if (options.shared) service_ = options.shared;
    else if (options.service) service_ = (own_ = std::make_unique<MenuService>()).get();
    GameWorldOptions o;
    // One folder per process and world: CTest runs the tests side by side.
    o.dataFolder = (std::filesystem::temp_directory_path() /
                    ("qv-menu-" + std::to_string(::getpid()) + "-" + std::to_string(++count)))
                       .string();
    dataFolder_ = o.dataFolder;
    o.assetsFolder = std::string(QV_SOURCE_DIR) + "/assets";
    o.deviceLanguage = options.language;
    o.logToConsole = false;
    o.logToFile = false;
    o.persistentSettings = false;
    world = createGameWorld(o);
    log = world->log().capture();
    keys = std::make_shared<qv::ScriptedInput>();
    world->input().addSource(keys);
    // The first string has to match the name MenuService listens under, "game".
    world->state<NetworkConnectionSettings>() = {"game", ""};
    // Set before the scene loads, so that whatever the scene starts already finds the in-memory
    // transport.
    qv::NetworkSession::of(*world).setClientFactory(qv::NetworkSession::memoryFactory(service_ ? service_->hub : noService_));
    if (options.beforeLoad) options.beforeLoad(*world);
    // EXPECT rather than ASSERT: the fatal form returns from the function, which a constructor
    // does not allow.
    EXPECT_TRUE(world->scenes().loadNow(0));
    frames(2);
  }
  ~MenuWorld() {
    // The world is declared before the hub and the service, so by default it would be destroyed
    // after them. Resetting it here ends it while both still exist, and before its data folder is
    // removed.
    world.reset();
    // With an error code the removal reports failure without throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(dataFolder_, ignored);
  }

  void frames(int n = 1) {
    for (int i = 0; i < n; ++i) {
      if (service_) service_->tick(world->time().realtimeAsDouble);
      world->frame();
    }
  }
  // Counts 60 frames to the second, rounded to the nearest: 0.5 s gives 30 frames, 0.01 s gives
  // one.
  void run(double seconds) { frames(int(seconds * 60 + 0.5)); }
  bool runUntil(const std::function<bool()>& done, double seconds = 10) {
    // The condition is checked before each frame, so one that already holds costs no frame. The
    // default 10 s allows 600 frames.
    for (int i = 0; i < int(seconds * 60); ++i) {
      if (done()) return true;
      frames();
    }
    // Catches a condition that the last frame made true.
    return done();
  }
  bool connect() {
    // Only waits for the connection, for up to 10 s; the manager may not exist yet during the
    // first frames.
    return runUntil([&] { return manager() && manager()->QVConnected; });
  }

  // The scene must hold this component, since the result is dereferenced directly; manager() below
  // returns a pointer to check instead.
  MenuStart& menu() const { return *world->findComponent<MenuStart>(true); }
  MenuGameplay& rules() const { return *world->findComponent<MenuGameplay>(true); }
  QVNetworkManager* manager() const { return QVNetworkManager::singleton(*world); }

  qv::SceneObject* object(const std::string& path) const {
    qv::SceneObject* root = world->findIncludingInactive("MainMenuCanvasOverlay");
    return root ? root->findChild(path) : nullptr;
  }
  // Shown: active itself and in every ancestor.
  bool shown(const std::string& path) const {
    qv::SceneObject* o = object(path);
    // A missing widget counts as not shown, so false does not tell the two apart.
    return o && o->activeInHierarchy();
  }
  std::string textOf(const std::string& path) const {
    qv::SceneObject* o = object(path);
    auto* t = o ? o->getComponentInChildren<qv::ui::Text>(true) : nullptr;
    // The marker keeps a missing widget or text apart from a text that is empty.
    return t ? t->text : "<none>";
  }
  bool usable(const std::string& path) const {
    qv::SceneObject* o = object(path);
    // Looks on the widget itself, not its children as textOf does, so the path must name the
    // object with the Selectable.
    auto* s = o ? o->getComponent<qv::ui::Selectable>() : nullptr;
    return s && s->isInteractable();
  }
  // Presses a widget where a person would; true when something took the press.
  bool click(const std::string& path) {
    qv::SceneObject* o = object(path);
    if (!o) {
      // A wrong path fails the test by itself, even where the caller ignores the result.
      ADD_FAILURE() << "no widget " << path;
      return false;
    }
    bool onCanvas = qv::ui::EventSystem::of(*world).clickAt(*o);
    frames();
    return onCanvas;
  }
  // Turns the wheel over a scroll view to show what lies below, and lets it settle.
  void scrollDown(const std::string& path, float steps = 20) {
    std::optional<qv::Vec2> centre = qv::ui::screenCenterOf(*object(path));
    ASSERT_TRUE(centre.has_value()) << path;
    // A negative y turns the wheel downwards.
    qv::ui::EventSystem::of(*world).scroll(*centre, {0, -steps});
    run(1);
  }
  void type(const std::string& path, const std::string& text) {
    qv::ui::EventSystem::of(*world).setFocus(object(path));
    qv::ui::EventSystem::of(*world).textInput(text);
    frames();
  }
  void erase(const std::string& path, int characters) {
    qv::ui::EventSystem::of(*world).setFocus(object(path));
    // All the key presses go in before a single frame runs.
    for (int i = 0; i < characters; ++i) qv::ui::EventSystem::of(*world).keyDown(qv::ui::Key::Backspace);
    frames();
  }
  void escape() {
    keys->tap("Cancel");
    frames();
  }

  std::unique_ptr<qv::World> world;
  std::shared_ptr<qv::LogCapture> log;
  std::shared_ptr<qv::ScriptedInput> keys;

 private:
  std::string dataFolder_;
  qv::net::MemoryHub noService_;  // a hub nobody listens on
  std::unique_ptr<MenuService> own_;
  // Not owned when shared: that MenuService must outlive this menu.
  MenuService* service_ = nullptr;
};

// Steps two menus in turn until done holds (at most `frames` frames each).
inline bool runBoth(MenuWorld& a, MenuWorld& b, const std::function<bool()>& done, int frames = 900) {
  // Checked before each round, so the menus stay within one frame of each other; 900 rounds are 15
  // s at 60 frames a second.
  for (int i = 0; i < frames && !done(); ++i) {
    a.frames();
    b.frames();
  }
  return done();
}

// Paths of the scene's widgets below "MainMenuCanvasOverlay".
namespace menu_paths {
// The names are those of the scene's objects and must match them exactly, or object() finds
// nothing.
inline const std::string kLeft = "Menu/Linke Spalte";
inline const std::string kOnline = "Menu/Linke Spalte/Button Online";
inline const std::string kPrivate = "Menu/Linke Spalte/Button Privat";
inline const std::string kTutorial = "Menu/Linke Spalte/Button Tutorial";
inline const std::string kCredits = "Menu/Linke Spalte/Button Credits";
inline const std::string kQuit = "Menu/Linke Spalte/Button Quit";
inline const std::string kCreditsText = "Menu/Rechte Spalte/Credits";
inline const std::string kSearch = "Menu/Rechte Spalte/Suche";
inline const std::string kLoading = "Menu/Rechte Spalte/Suche/Ladebild";
inline const std::string kCancelJoin = "Menu/Abbrechen";
inline const std::string kNotice = "Menu/Verbindung";
inline const std::string kVersion = "Menu/Version";
inline const std::string kSides = "Menu/Seitenwahl";
inline const std::string kInstructions = "Menu/Seitenwahl/Anleitung";
inline const std::string kTraitor = "Menu/Seitenwahl/Verraeter/Button";
inline const std::string kSecurity = "Menu/Seitenwahl/Sicherheit/Button";
inline const std::string kBack = "Menu/Seitenwahl/Button Zurueck";
inline const std::string kKeyPopup = "Menu/Schluesselfenster";
inline const std::string kKeyField = "Menu/Schluesselfenster/Schluessel";
inline const std::string kKeyJoin = "Menu/Schluesselfenster/Button Beitreten";
inline const std::string kKeyCancel = "Menu/Schluesselfenster/Button Abbrechen";
inline const std::string kRules = "Menu/Spieleinstellungen";
inline const std::string kRows = "Menu/Spieleinstellungen/Bereich/Inhalt";
inline const std::string kPreset = "Menu/Spieleinstellungen/Voreinstellung/Name";
inline const std::string kPrevPreset = "Menu/Spieleinstellungen/Voreinstellung/Zurueck";
inline const std::string kNextPreset = "Menu/Spieleinstellungen/Voreinstellung/Weiter";
inline const std::string kHeadTurn = "Menu/Spieleinstellungen/Bereich/Inhalt/Kopfdrehen/Schalter";
inline const std::string kRoomKey = "Menu/Spieleinstellungen/Schluessel";
inline const std::string kStart = "Menu/Spieleinstellungen/Button Start";
inline const std::string kRulesBack = "Menu/Spieleinstellungen/Button Zurueck";
// This branch and the one of kRatePrompt lie beside "Menu", not in it, so hiding "Menu" does not
// hide them.
inline const std::string kErrorPopup = "Fehlermeldung/Popup";
inline const std::string kErrorText = "Fehlermeldung/Popup/Text";
inline const std::string kErrorOk = "Fehlermeldung/Popup/Button";
inline const std::string kRatePrompt = "Bewertung/Fenster";
inline const std::string kRateNow = "Bewertung/Fenster/Button Bewerten";
inline const std::string kRateNo = "Bewertung/Fenster/Button Nein";
}  // namespace menu_paths
