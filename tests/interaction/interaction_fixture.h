#pragma once
// One headless world with physics and no network, where a call to all runs
// here at once: a local player with a camera, the devices and crew a test
// places in front of it, an in-match hint line, and stand-ins for the match
// state and the replay recorder that remember what they were told.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/world.h"
#include "engine/net/objects/network_view.h"
#include "engine/physics/collider.h"
#include "engine/render/render_assets.h"
#include "engine/render/renderers.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "src/core/gameplay_settings.h"
#include "src/core/local_player.h"
#include "src/core/match_progress.h"
#include "src/core/match_recorder.h"
#include "src/core/match_roles.h"
#include "src/core/network_messages.h"
#include "src/crew/bot_aussehen.h"
#include "src/interaction/interakt_besatzung.h"
#include "src/interaction/interakt_sammel.h"
#include "src/interaction/interakt_sender.h"
#include "src/interaction/spieler_interakt.h"
#include "src/ui/overlay_ui.h"

namespace interaction_test {

using namespace Interaktion;

// The match state as the devices see it; the setter caps at the goal as the
// real one does.
class FakeMatch : public qv::Component, public MatchProgress {
 public:
  float progress = 0;
  int nextStep = 1000;
  int wrong = 0;
  std::vector<std::pair<bool, std::string>> ends;
  int progressSets = 0;

  float SaboteurProgress() const override { return progress; }
  void SetSaboteurProgress(float value) override {
    ++progressSets;
    progress = std::min(value, float(GameplaySettings::singleton(world())->uploadGoal));
  }
  int nextMessageStep() const override { return nextStep; }
  int nextMessageStepIdx() const override { return 0; }
  int wrongAccusations() const override { return wrong; }
  void SetWrongAccusations(int value) override { wrong = value; }
  void GameOver(bool traitorWon, const std::string& reason) override { ends.emplace_back(traitorWon, reason); }
  void TraitorAccused() override { traitorAccused = true; }
  bool traitorAccused = false;
  void awake() override { MatchProgress::setCurrent(world(), this); }
};

class FakeRecorder : public qv::Component, public MatchRecorder {
 public:
  std::vector<std::pair<std::string, bool>> accusations;
  std::vector<BotColors> colors;
  void AddAccusation(qv::SceneObject* accused, bool success) override {
    accusations.emplace_back(accused ? accused->name() : "", success);
  }
  void AddColorChange(BotColors color) override { colors.push_back(color); }
  void AddUploadWarning() override {}
  void setInitialTraitorColor(BotColors) override {}
  void startTracking() override {}
};

struct InteractionWorld {
  explicit InteractionWorld(GameType type = GameType::MultiplayerHost, bool traitor = true) {
    qv::WorldOptions o;
    o.assetsFolder = std::string(QV_SOURCE_DIR) + "/assets";
    o.platform.logToConsole = false;
    o.platform.logToFile = false;
    o.platform.persistentSettings = false;
    o.platform.dataFolder = (std::filesystem::temp_directory_path() / "qv-interaction-test").string();
    world = std::make_unique<qv::World>(o);
    log = world->log().capture();
    MatchRoles::of(*world).gameType = type;
    input = std::make_shared<qv::ScriptedInput>();
    world->input().addSource(input);

    qv::SceneObject* canvas = world->createObject("Canvas Overlay");
    hint = world->createObject("Hinweis", canvas)->addComponent<qv::ui::Text>();
    touchButton = world->createObject("Interagieren", canvas)->addComponent<qv::ui::Image>();
    touchButton->setEnabled(false);
    portrait = world->createObject("Image Portrait", canvas)->addComponent<qv::ui::Image>();
    auto* overlay = canvas->addComponent<OverlayUI>();
    overlay->txtHint = hint;

    match = world->createObject("PlayerMessages")->addComponent<FakeMatch>();
    recorder = world->createObject("ReplayManager")->addComponent<FakeRecorder>();

    qv::SceneObject* body = world->createObject("MeinPlayer");
    body->setTag("Player");
    view = body->addComponent<qv::NetworkView>();
    camera = world->createObject("FirstPersonCharacter", body);
    camera->setLocalPosition({0, kEyeHeight, 0});
    renderer = world->createObject("Koerper", body)->addComponent<qv::MeshRenderer>();
    renderer->mesh = "body";
    renderer->setMaterialCount(BotAussehen::bodyMaterialCount);
    player = body->addComponent<SpielerInterakt>();
    player->myCamera = camera;
    player->MainRenderer = renderer;
    player->istSaboteur = traitor;
    player->InteragierButtonMobileImage = touchButton;
    LocalPlayer::of(*world).meinPlayer = body;
  }

  static constexpr float kEyeHeight = 1.65f;

  // An interactable kind T whose front face stands `distance` metres straight
  // ahead of the camera (+z) at eye height, `side` metres to the right, with
  // one mesh renderer below it. setup runs before the component is created.
  template <class T>
  T* place(const std::string& name, float distance, float side = 0, std::function<void(T&)> setup = {}) {
    qv::SceneObject* o = world->createObject(name);
    o->setPosition({side, kEyeHeight, distance + kDepth / 2});
    o->addComponent<qv::phys::BoxCollider>()->size = {0.8f, 0.8f, kDepth};
    world->createObject("Gehaeuse", o)->addComponent<qv::MeshRenderer>()->setMaterialCount(2);
    auto component = std::make_unique<T>();
    component->outlineMaterial = qv::RenderAssets::of(*world).material("Highlight");
    if (setup) setup(*component);
    return static_cast<T*>(o->attach(std::move(component)));
  }
  // A collider with nothing to interact with.
  void wall(float distance) {
    qv::SceneObject* o = world->createObject("Wand");
    o->setPosition({0, kEyeHeight, distance + kDepth / 2});
    o->addComponent<qv::phys::BoxCollider>()->size = {3, 3, kDepth};
  }
  // Turns the camera to look at a point.
  void lookAt(qv::Vec3 target) { camera->lookAt(target); }

  void frames(int n) {
    for (int i = 0; i < n; ++i) world->frame(1.0 / 60.0);
  }
  void run(double seconds) { frames(int(seconds * 60 + 0.5)); }

  int errors(const std::string& text) const { return log->count(qv::LogLevel::Error, text); }

  // Counts the calls of a remote method that this world runs.
  template <class... Args>
  std::shared_ptr<int> countCalls(const qv::RemoteCallKind<Args...>& kind) {
    auto count = std::make_shared<int>(0);
    kind.handle(*view, nullptr, [count](const Args&..., int32_t) { ++*count; });
    return count;
  }

  static constexpr float kDepth = 0.2f;

  std::unique_ptr<qv::World> world;
  std::shared_ptr<qv::LogCapture> log;
  std::shared_ptr<qv::ScriptedInput> input;
  qv::ui::Text* hint = nullptr;
  qv::ui::Image* touchButton = nullptr;
  qv::ui::Image* portrait = nullptr;
  FakeMatch* match = nullptr;
  FakeRecorder* recorder = nullptr;
  qv::NetworkView* view = nullptr;
  qv::SceneObject* camera = nullptr;
  qv::MeshRenderer* renderer = nullptr;
  SpielerInterakt* player = nullptr;
};

}  // namespace interaction_test
