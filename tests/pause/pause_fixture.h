#pragma once
// A headless game world with the station's overlay canvas, which carries the
// pause button and the pause and settings panels, as one client sees them.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include <unistd.h>

#include "engine/core/input.h"
#include "engine/core/scenes.h"
#include "engine/core/world.h"
#include "engine/ui/event_system.h"
#include "engine/ui/image.h"
#include "engine/ui/slider.h"
#include "engine/ui/text.h"
#include "src/core/match_roles.h"
#include "src/game/game_world.h"
#include "src/localization/settings.h"
#include "src/localization/stringtable.h"
#include "src/pause/pause_menu.h"
#include "src/player/pause_state.h"
#include "tests/ui/hud_fixture.h"

inline const std::string kPause = "Canvas Overlay/Pause/";
inline const std::string kSettings = kPause + "PanelEinstellungen/";
inline const std::string kSlider = kSettings + "Empfindlichkeit/Regler";
inline const std::string kSensitivityLabel = kSettings + "Empfindlichkeit/Beschriftung";

class PauseWorld {
 public:
  explicit PauseWorld(GameType gameType = GameType::MultiplayerClient, bool leftPaused = false,
                      const char* language = Stringtable::kBuiltInLanguage) {
    GameWorldOptions o;
    // A folder of this process's own: the main menu writes language files there.
    o.dataFolder = dataFolder.string();
    o.assetsFolder = std::string(QV_SOURCE_DIR) + "/assets";
    o.logToConsole = false;
    o.logToFile = false;
    o.persistentSettings = false;
    world = createGameWorld(o);
    world->input().addSource(input);
    MatchRoles::of(*world).gameType = gameType;
    // What an earlier scene may have left behind.
    PauseState::of(*world).Aktiv = leftPaused;
    loadGerman();
    Stringtable::SetLanguage(*world, language);
    qv::SceneLoader(*world).instantiateScene(stationObjects({"Canvas Overlay", "Canvas Waiting"}), "station", 1);
    frames(2);
  }

  ~PauseWorld() {
    world.reset();
    std::error_code ignored;
    std::filesystem::remove_all(dataFolder, ignored);
  }

  void frames(int n = 1) {
    for (int i = 0; i < n; ++i) world->frame();
  }
  qv::SceneObject& object(const std::string& path) const {
    qv::SceneObject* o = nullptr;
    size_t slash = path.find('/');
    for (qv::SceneObject* root : world->roots())
      if (root->name() == path.substr(0, slash)) o = root->findChild(path.substr(slash + 1));
    EXPECT_NE(o, nullptr) << path;
    return *o;
  }
  bool shown(const std::string& path) const { return object(path).activeInHierarchy(); }
  std::string text(const std::string& path) const { return object(path).getComponentInChildren<qv::ui::Text>(true)->text; }
  bool imageOn(const std::string& path) const { return object(path).getComponent<qv::ui::Image>()->enabled(); }
  qv::ui::Slider& slider() const { return *object(kSlider).getComponent<qv::ui::Slider>(); }

  // A person's press of the escape key (down for a frame, then up), or a click on a widget.
  void escape() {
    input->tap("Cancel");
    frames(2);
  }
  void click(const std::string& path) {
    EXPECT_TRUE(qv::ui::EventSystem::of(*world).clickAt(object(path))) << path;
    frames();
  }
  // The game's German next to the built-in English ("german", "default").
  void loadGerman() {
    Stringtable::LoadFileList(*world, {std::string(QV_SOURCE_DIR) + "/assets/localization/German.json"});
  }
  // Every text widget under the canvases, by path.
  std::map<std::string, std::string> texts() const {
    std::map<std::string, std::string> out;
    std::function<void(const qv::SceneObject&, const std::string&)> visit = [&](const qv::SceneObject& o,
                                                                                const std::string& path) {
      if (auto* t = o.getComponent<qv::ui::Text>()) out[path] = t->text;
      for (const qv::SceneObject* c : o.children()) visit(*c, path + "/" + c->name());
    };
    for (const qv::SceneObject* root : world->roots()) visit(*root, root->name());
    return out;
  }
  // The sensitivity under "Sensitivity" in the stored settings; -1 when none is stored.
  float stored() { return world->settings().getFloat(Data::Settings::kSensitivityKey, -1); }
  float& sensitivity() { return Data::Settings::Sensitivity(*world); }
  bool paused() { return PauseMenu::Aktiv(*world); }

  const std::filesystem::path dataFolder =
      std::filesystem::temp_directory_path() / ("qv-pause-" + std::to_string(::getpid()));
  std::unique_ptr<qv::World> world;
  std::shared_ptr<qv::ScriptedInput> input = std::make_shared<qv::ScriptedInput>();
};
