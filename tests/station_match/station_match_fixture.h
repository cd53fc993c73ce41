#pragma once
// Two clients of the game's own station over the in-memory service, the first
// the host (master client, traitor), and the way into a public match.
#include <gtest/gtest.h>

#include <deque>
#include <map>

#include "engine/core/scenes.h"
#include "engine/navigation/navigation.h"
#include "src/crew/path_finder.h"
#include "tests/net_game/harness.h"
#include "tests/station/station_fixture.h"

namespace stationmatch {

using namespace qv;

class StationMatch : public ::testing::Test {
 protected:
  StationMatch() : service(hub) { loop.add(service.world()); }

  StationWorld& addClient(const std::string& tag, uint64_t seed) {
    clients.emplace_back(tag, seed);
    World& w = *clients.back().world;
    w.scenes().setList(readSceneList(w));
    nav::Navigation::of(w).setCacheEnabled(false);
    w.state<NetworkConnectionSettings>() = {"game", ""};
    NetworkSession::of(w).setClientFactory(NetworkSession::memoryFactory(hub));
    EXPECT_TRUE(w.scenes().loadNow(0));
    loop.add(w);
    return clients.back();
  }

  static QVNetworkManager& manager(StationWorld& c) { return *QVNetworkManager::singleton(*c.world); }
  static int playerObjects(StationWorld& c) {
    int n = 0;
    for (auto* v : c.world->findComponents<NetworkView>()) n += v->object().compareTag("Player");
    return n;
  }
  static SceneObject* ownPlayer(StationWorld& c, bool mine = true) {
    for (auto* v : c.world->findComponents<NetworkView>())
      if (v->object().compareTag("Player") && v->isMine() == mine) return &v->object();
    return nullptr;
  }
  // The crew by networked identity.
  static std::map<int32_t, SceneObject*> crew(StationWorld& c) {
    std::map<int32_t, SceneObject*> out;
    for (auto* p : c.world->findComponents<PathFinder>(true))
      out[p->object().getComponent<NetworkView>()->viewId()] = &p->object();
    return out;
  }

  // Connects both, hosts a match with these rules on the first, joins it with the second and waits until the master's crew is on both.
  void startMatch(const GameplaySettings& rules) {
    StationWorld& host = clients.at(0);
    StationWorld& other = clients.at(1);
    ASSERT_TRUE(loop.runUntil([&] { return manager(host).QVConnected && manager(other).QVConnected; }, 20));
    ASSERT_TRUE(manager(host).Host(GameType::MultiplayerHost, rules));
    ASSERT_TRUE(loop.runUntil([&] { return host.world->findState<NetworkSession>()->inRoom(); }, 20));
    manager(other).StartRandomSearch();
    ASSERT_TRUE(loop.runUntil([&] { return playerObjects(host) == 2 && playerObjects(other) == 2; }, 30))
        << host.errors() << other.errors();
    int crewSize = rules.blueAmount + rules.yellowAmount + rules.greenAmount;
    ASSERT_TRUE(loop.runUntil([&] { return int(crew(other).size()) == crewSize; }, 10)) << other.errors();
  }

  net::MemoryHub hub;
  netgame::ServiceWorld service;
  std::deque<StationWorld> clients;
  HeadlessLoop loop;
};


}  // namespace stationmatch
