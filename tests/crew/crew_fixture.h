#pragma once
// Crew on a real navigation mesh: client worlds over the in-memory service
// (a room makes the first one the master client), or a tutorial world, each
// with a floor, a waypoint hierarchy and crew created from the test templates.
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "engine/animation/register.h"
#include "engine/core/world.h"
#include "engine/math/math.h"
#include "engine/navigation/components.h"
#include "engine/navigation/navigation.h"
#include "engine/net/objects/network_session.h"
#include "engine/net/objects/register.h"
#include "engine/ui/register.h"
#include "src/crew/crew_components.h"
#include "src/crew/path_finder.h"
#include "src/crew/unique_bot_name.h"
#include "src/crew/waypoint.h"
#include "src/net/qv_network_manager.h"
#include "src/crew/sync_head_rotation.h"
#include "tests/net_game/harness.h"

namespace crewtest {

using namespace qv;

inline std::string dataFolder() { return std::string(QV_SOURCE_DIR) + "/tests/crew/data"; }

inline float flatDistance(Vec3 a, Vec3 b) { return std::hypot(a.x - b.x, a.z - b.z); }

inline void registerCrewTestComponents(ComponentRegistry& r) {
  registerCrewComponents(r);
  registerNetObjectComponents(r);
  nav::registerNavigationComponents(r);
  registerAnimationComponents(r);
  registerWidgetComponents(r);
}

struct WaypointSpec {
  Vec3 position;
  float yaw = 0;  // degrees about the vertical; 0 faces +z
  float warteZeit = 0;
};

struct CrewClient {
  std::unique_ptr<World> world;
  std::shared_ptr<LogCapture> log;
  NetworkSession& session() const { return NetworkSession::of(*world); }
};

class CrewWorlds : public ::testing::Test {
 protected:
  CrewWorlds() : service(hub) { loop.add(service.world()); }

  CrewClient& addClient() {
    int n = int(clients.size()) + 1;
    WorldOptions o = netgame::quietWorld("crew" + std::to_string(n), 300 + n);
    o.assetsFolder = dataFolder();
    CrewClient c;
    c.world = std::make_unique<World>(o);
    c.log = c.world->log().capture();
    registerCrewTestComponents(c.world->registry());
    nav::Navigation::of(*c.world).setCacheEnabled(false);
    NetworkSession::of(*c.world).setClientFactory(NetworkSession::memoryFactory(hub));
    loop.add(*c.world);
    clients.push_back(std::move(c));
    return clients.back();
  }

  // The first client creates a room (and so is the master client); the others join it.
  void enterRoom() {
    for (auto& c : clients) ASSERT_TRUE(c.session().connect("game", "crew-test"));
    ASSERT_TRUE(loop.runUntil(
        [&] {
          for (auto& c : clients)
            if (!c.session().isConnected()) return false;
          return true;
        },
        10));
    // Named: a room the service names is entered by random matchmaking only.
    ASSERT_TRUE(clients.front().session().createRoom({"crew-test"}));
    ASSERT_TRUE(loop.runUntil([&] { return clients.front().session().inRoom(); }, 10));
    std::string name = clients.front().session().room()->name;
    for (size_t i = 1; i < clients.size(); ++i) ASSERT_TRUE(clients[i].session().joinRoom(name));
    ASSERT_TRUE(loop.runUntil(
        [&] {
          for (auto& c : clients)
            if (!c.session().inRoom() || c.session().room()->playerCount() != int(clients.size())) return false;
          return true;
        },
        10));
    ASSERT_TRUE(clients.front().session().isMasterClient());
  }

  // A world playing the tutorial: no room, no master client.
  static void makeTutorial(World& world) {
    auto* manager = world.createObject("NetworkManager")->addComponent<QVNetworkManager>();
    manager->setGameType(GameType::Tutorial);
    manager->setEnabled(false);  // no connection attempts
  }

  // A walkable floor, its top at y = 0.
  static void floor(World& world, Vec3 center, Vec3 size, const std::string& name = "Floor") {
    SceneObject* o = world.createObject(name);
    o->setPosition({center.x, center.y - 0.05f, center.z});
    o->addComponent<nav::NavSurface>()->size = {size.x, 0.1f, size.z};
  }

  // Root "Waypoints", a group per entry, a waypoint per description.
  static std::vector<Waypoint*> waypoints(World& world, const std::vector<std::vector<WaypointSpec>>& groups) {
    std::vector<Waypoint*> out;
    SceneObject* root = world.createObject("Waypoints");
    for (size_t g = 0; g < groups.size(); ++g) {
      SceneObject* group = world.createObject("Group" + std::to_string(g), root);
      for (size_t i = 0; i < groups[g].size(); ++i) {
        const WaypointSpec& s = groups[g][i];
        SceneObject* o = world.createObject("Waypoint" + std::to_string(g) + "." + std::to_string(i), group);
        o->setPosition(s.position);
        o->setEulerAngles({0, s.yaw, 0});
        auto* w = o->addComponent<Waypoint>();
        w->warteZeit = s.warteZeit;
        out.push_back(w);
      }
    }
    return out;
  }

  // Four corners and the middle of a 30 × 30 floor, in two groups.
  static std::vector<Waypoint*> deck(World& world, float warteZeit) {
    floor(world, {0, 0, 0}, {30, 0, 30});
    return waypoints(world, {{{{-8, 0, -8}, 90, warteZeit}, {{8, 0, -8}, 180, warteZeit}},
                             {{{-8, 0, 8}, 0, warteZeit}, {{8, 0, 8}, 270, warteZeit}, {{0, 0, 0}, 45, warteZeit}}});
  }

  static SceneObject* spawn(World& world, const std::string& templateName, Vec3 at) {
    SceneObject* o = NetworkSession::of(world).instantiate(templateName, at);
    EXPECT_TRUE(o) << templateName;
    return o;
  }

  void run(double seconds) { loop.runFor(seconds); }

  net::MemoryHub hub;  // first: it outlives every endpoint
  netgame::ServiceWorld service;
  std::deque<CrewClient> clients;
  HeadlessLoop loop;
};

}  // namespace crewtest
