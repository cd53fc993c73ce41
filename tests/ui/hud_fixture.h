#pragma once
// A headless world with the station scene's overlay canvas and route guide,
// as one client of a match sees them: the traitor (the master client of a
// room on an in-memory service), the security (a client that is not the
// master), or the tutorial.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "engine/core/scenes.h"
#include "engine/core/world.h"
#include "engine/navigation/components.h"
#include "engine/navigation/navigation.h"
#include "engine/net/objects/network_session.h"
#include "engine/net/transport/memory_transport.h"
#include "engine/render/register.h"
#include "engine/ui/register.h"
#include "service/service.h"
#include "src/core/gameplay_settings.h"
#include "src/core/match_roles.h"
#include "src/ui/overlay_ui.h"
#include "src/ui/route.h"
#include "src/ui/ui_components.h"

enum class Seat { Traitor, Security, Tutorial };

inline const char* seatName(Seat seat) {
  switch (seat) {
    case Seat::Traitor: return "traitor";
    case Seat::Security: return "security";
    case Seat::Tutorial: return "tutorial";
  }
  return "?";
}

// The objects of the station scene whose names are listed, as a scene of their own.
inline qv::Json stationObjects(std::initializer_list<const char*> names) {
  std::ifstream in(std::string(QV_SOURCE_DIR) + "/assets/scenes/SpaceStation.json");
  qv::Json station = qv::Json::parse(in);
  qv::Json picked = qv::Json::array();
  for (const auto& o : station["objects"])
    for (const char* name : names)
      if (o.value("name", "") == name) picked.push_back(o);
  return {{"objects", picked}};
}

class HudWorld {
 public:
  explicit HudWorld(Seat seat, std::shared_ptr<GameplaySettings> rules = GameplaySettings::PublicDefault()) {
    qv::WorldOptions o;
    o.platform.logToConsole = false;
    o.platform.logToFile = false;
    o.platform.persistentSettings = false;
    o.assetsFolder = std::string(QV_SOURCE_DIR) + "/assets";
    o.platform.dataFolder = (std::filesystem::temp_directory_path() / ("qv-ui-" + std::string(seatName(seat)))).string();
    world = std::make_unique<qv::World>(o);
    log = world->log().capture();
    qv::registerWidgetComponents(world->registry());
    qv::registerRenderComponents(world->registry());
    qv::nav::registerNavigationComponents(world->registry());
    registerUiComponents(world->registry());
    qv::nav::Navigation::of(*world).setCacheEnabled(false);
    GameplaySettings::setSingleton(*world, std::move(rules));
    if (seat == Seat::Tutorial) MatchRoles::of(*world).gameType = GameType::Tutorial;
    if (seat == Seat::Traitor) hostRoom();
    qv::SceneLoader(*world).instantiateScene(stationObjects({"Canvas Overlay", "Route"}), "station", 1);
  }
  ~HudWorld() {
    world.reset();
    if (service) service->shutdown();
  }

  void frames(int n = 1) {
    for (int i = 0; i < n; ++i) world->frame();
  }
  void run(double seconds) { frames(int(seconds * 60 + 0.5)); }

  OverlayUI& ui() const { return *OverlayUI::singleton(*world); }
  qv::SceneObject& object(const std::string& path) const {
    // Hidden widgets too: the root by name, then the rest of the path below it.
    size_t slash = path.find('/');
    std::string rootName = path.substr(0, slash);
    qv::SceneObject* o = nullptr;
    for (qv::SceneObject* root : world->roots())
      if (root->name() == rootName && !root->destroyPending())
        o = slash == std::string::npos ? root : root->findChild(path.substr(slash + 1));
    EXPECT_NE(o, nullptr) << path;
    return *o;
  }
  std::string text(const std::string& path) const { return object(path).getComponent<qv::ui::Text>()->text; }
  bool shown(const std::string& path) const { return object(path).activeInHierarchy(); }
  qv::ui::RectTransform& rect(const std::string& path) const {
    return *object(path).getComponent<qv::ui::RectTransform>();
  }

  std::unique_ptr<qv::World> world;
  std::shared_ptr<qv::LogCapture> log;

 private:
  // This world creates a room on a service of its own and so becomes its master client.
  void hostRoom() {
    endpoint = hub.listen("game");
    service = std::make_unique<qv::net::Service>(*endpoint, qv::net::ServiceSettings{}, serviceLog, 0);
    world->addHook(qv::FramePhase::Network, [this](qv::World& w) {
      service->tick(w.time().realtimeAsDouble);
      service->poll();
    });
    qv::NetworkSession& session = qv::NetworkSession::of(*world);
    session.setClientFactory(qv::NetworkSession::memoryFactory(hub));
    ASSERT_TRUE(session.connect("game", "ui-test"));
    for (int i = 0; i < 300 && !session.isConnected(); ++i) world->frame();
    ASSERT_TRUE(session.createRoom({}));
    for (int i = 0; i < 300 && !session.isMasterClient(); ++i) world->frame();
    ASSERT_TRUE(isMasterClient(*world));
  }

  qv::net::MemoryHub hub;
  qv::Log serviceLog{"service", "", false};
  std::unique_ptr<qv::net::MemoryEndpoint> endpoint;
  std::unique_ptr<qv::net::Service> service;
};
