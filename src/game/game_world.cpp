/*
 * Builds a world that can run the game but loads no scene into it; that is left to the caller.
 * createGameWorld translates the options, settles the clock, constructs the world and then fills
 * it with component kinds, the button click hook and the scene list. A scene list that cannot be
 * read is logged and leaves the list empty, so a world comes back even then.
 */
#include "src/game/game_world.h"

#include <fstream>
#include <sstream>

#include "engine/animation/register.h"
#include "engine/audio/audio_system.h"
#include "engine/audio/register.h"
#include "engine/navigation/components.h"
#include "engine/platform/json_read.h"
#include "engine/physics/registration.h"
#include "engine/render/register.h"
#include "engine/ui/event_system.h"
#include "engine/ui/register.h"
#include "src/core/core_components.h"
#include "src/core/game_sounds.h"
#include "src/crew/crew_components.h"
#include "src/environment/environment_components.h"
#include "src/environment/environment_effects.h"
#include "src/interaction/interaction_components.h"
#include "src/localization/register.h"
#include "src/match/register.h"
#include "src/match/match_controller.h"
#include "src/menu/menu_components.h"
#include "src/net/register.h"
#include "src/pause/register.h"
#include "src/player/player_components.h"
#include "src/replay/replay_components.h"
#include "src/tutorial/register.h"
#include "src/ui/ui_components.h"

// Engine kinds are registered first, then those of the game. A new module's register function has
// to be called here for worlds from createGameWorld to know its components.
void registerAllComponents(qv::ComponentRegistry& registry) {
  qv::registerWidgetComponents(registry);
  qv::registerAnimationComponents(registry);
  qv::registerAudioComponents(registry);
  qv::phys::registerPhysicsComponents(registry);
  qv::nav::registerNavigationComponents(registry);
  qv::registerRenderComponents(registry);
  registerCoreComponents(registry);
  registerLocalizationComponents(registry);
  registerEnvironmentComponents(registry);
  registerEnvironmentEffectsComponents(registry);
  registerCrewComponents(registry);
  registerNetComponents(registry);
  registerInteractionComponents(registry);
  registerPlayerComponents(registry);
  registerReplayComponents(registry);
  registerMatchComponents(registry);
  registerUiComponents(registry);
  registerMenuComponents(registry);
  registerPauseComponents(registry);
  registerTutorialComponents(registry);
}

std::vector<qv::SceneInfo> readSceneList(qv::World& world) {
  std::string path = world.assetsFolder() + "/scenes/scenes.json";
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    world.log().error("The scene list " + path + " is missing");
    return {};
  }
  std::stringstream ss;
  ss << in.rdbuf();
  qv::Json doc = qv::parseJson(ss.str());
  // A text that fails to parse arrives as a discarded value, not as an exception, so it is tested
  // together with the wrong top-level type.
  if (doc.is_discarded() || !doc.is_array()) {
    world.log().error("The scene list " + path + " is not a JSON array");
    return {};
  }
  std::vector<qv::SceneInfo> list;
  for (const auto& e : doc) {
    // The order of the tests matters: indexing a const JSON object with a missing key is
    // undefined, so contains comes before each lookup.
    if (!e.is_object() || !e.contains("name") || !e["name"].is_string() || !e.contains("file") ||
        !e["file"].is_string()) {
      world.log().error("The scene list " + path + " has an entry without \"name\" and \"file\"");
      // A skipped entry moves the later ones up: with the second of three broken, the third lands
      // at position 1.
      continue;
    }
    list.push_back({e["name"].get<std::string>(), e["file"].get<std::string>()});
  }
  return list;
}

std::unique_ptr<qv::World> createGameWorld(const GameWorldOptions& o) {
  qv::WorldOptions w;
  w.platform.dataFolder = o.dataFolder;
  w.platform.deviceLanguage = o.deviceLanguage;
  w.platform.logTag = o.logTag;
  w.platform.logToConsole = o.logToConsole;
  w.platform.logToFile = o.logToFile;
  w.platform.persistentSettings = o.persistentSettings;
  w.platform.capture = o.logCapture;
  w.assetsFolder = o.assetsFolder;
  w.headless = o.headless;
  w.seed = o.seed;
  w.clock = o.clock;
  // A clock passed in wins in both modes; practice uses this to run its headless opponent on the
  // person's clock.
  if (!w.clock && !o.headless) w.clock = std::make_shared<qv::SystemClock>();
  auto world = std::make_unique<qv::World>(w);
  registerAllComponents(world->registry());
  // The widgets' events: devices, tests and AI players press the same buttons,
  // and every press clicks.
  qv::World* made = world.get();
  qv::ui::EventSystem::of(*world).onButtonPressed = [made](qv::SceneObject&) { qv::playClipFlat(*made, GameSounds::kClick); };
  world->scenes().setList(readSceneList(*world));
  MatchController::of(*world);
  return world;
}
