/*
 * Builds the fixture on which the network tests run a whole match without sockets, and supplies
 * components that write down what reaches them. NetGame owns the hub, the service, the clients and
 * the loop; tests add clients, give orders through a client's manager and then run frames until a
 * condition holds. Nothing moves between calls to run or runUntil, because service and clients
 * advance only inside the loop. Results are read back from log captures, from the probes on the
 * player objects and from the menu's lists. The service can be stopped and started again while its
 * world stays in the loop.
 */
#pragma once
// The service and a few client worlds in one process over the in-memory hub,
// stepped in turn by a HeadlessLoop: the service lives in a world of its own
// whose network hook ticks it, so every frame runs service, client, client.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/animation/register.h"
#include "engine/core/world.h"
#include "engine/navigation/navigation.h"
#include "engine/net/objects/network_session.h"
#include "engine/net/transport/memory_transport.h"
#include "service/service.h"
#include "src/core/gameplay_settings.h"
#include "src/crew/crew_components.h"
#include "src/match/match_controller.h"
#include "src/net/connection_menu.h"
#include "src/core/network_messages.h"
#include "src/net/qv_network_manager.h"
#include "src/net/register.h"

namespace netgame {

using namespace qv;

inline std::string dataFolder() { return std::string(QV_SOURCE_DIR) + "/tests/net_game/data"; }

// The main menu's side of the connection manager's reports.
struct TestMenu : Component, ConnectionMenu {
  // Reports in order of arrival, so back() is the latest state this menu was told.
  std::vector<bool> states;
  std::vector<std::pair<std::string, bool>> errors;
  void updateConnectionUI(bool connected) override { states.push_back(connected); }
  void ShowErrorMessage(const std::string& error, bool goPrivate) override { errors.emplace_back(error, goPrivate); }
};

// Records every one of the seven remote calls its object receives.
struct CallProbe : Component {
  struct Call {
    std::string method;
    std::vector<Value> args;
    int32_t sender = 0;
  };
  std::vector<Call> calls;
  void awake() override;
  // The comparison adds 0 or 1, so an unknown method name gives 0.
  int count(const std::string& method) const {
    int n = 0;
    for (auto& c : calls) n += c.method == method;
    return n;
  }
};

// The match state's uploaded amount, carried by the state stream.
struct ProgressProbe : Component {
  float SaboteurProgress = 0;
  // Grows only when the stream writes a value in; setting SaboteurProgress locally leaves it
  // alone.
  int reads = 0;
  void awake() override {
    auto* view = object().getComponent<NetworkView>();
    NetworkMessages::BindSaboteurProgressStream(
        *view, this, [this] { return SaboteurProgress; },
        [this](float v) {
          SaboteurProgress = v;
          ++reads;
        });
  }
};

inline void CallProbe::awake() {
  auto* view = object().getComponent<NetworkView>();
  // The handler keeps the bare name pointer, so that text must live as long as the registration.
  // The arguments are copied out one by one, because the record is read long after the call has
  // returned.
  auto record = [this](const char* name) {
    return [this, name](const NetworkArgs& a) {
      std::vector<Value> values;
      for (size_t i = 0; i < a.size(); ++i) values.push_back(a.at(i));
      calls.push_back({name, values, a.sender()});
    };
  };
  using namespace NetworkMessages;
  view->onRemoteCall(RpcStartSecurityCountdown.name, RpcStartSecurityCountdown.types(),
                     record(RpcStartSecurityCountdown.name), this);
  // This handler receives unpacked parameters and packs them again, so that its record has the
  // same shape as the others.
  RpcEndGame.handle(*view, this, [this](bool won, const std::string& reason, int32_t sender) {
    calls.push_back({"RpcEndGame", {won, reason}, sender});
  });
  for (const char* name : {"RpcSetHeadDir", "RpcUpdateDatenBestand", "RpcSyncAvailableData",
                           "RpcUpdateLastInteractable", "RpcInteragieren"}) {
    std::vector<ValueType> types;
    // The name is compared as a std::string because == on two char pointers would compare
    // addresses. A name added to the list above needs its own line here; otherwise it registers
    // with an empty type list.
    if (name == std::string("RpcSetHeadDir")) types = RpcSetHeadDir.types();
    if (name == std::string("RpcUpdateDatenBestand")) types = RpcUpdateDatenBestand.types();
    if (name == std::string("RpcSyncAvailableData")) types = RpcSyncAvailableData.types();
    if (name == std::string("RpcUpdateLastInteractable")) types = RpcUpdateLastInteractable.types();
    if (name == std::string("RpcInteragieren")) types = RpcInteragieren.types();
    view->onRemoteCall(name, types, record(name), this);
  }
}

// The order fixes the scene indices: the menu must stay at 0, which addClient loads and the tests
// compare with, and the station at the index that NetworkMessages::StationSceneIndex holds.
inline std::vector<SceneInfo> sceneList() {
  return {{"MainMenu", "scenes/MainMenu.json"},
          {"Tutorial", "scenes/Tutorial.json"},
          {"SpaceStation", "scenes/SpaceStation.json"},
          {"Replay", "scenes/Replay.json"}};
}

// The tag keeps the worlds apart: "client1" logs under that name and gets the data folder
// qv-netgame-client1 in the temp directory, while the assets folder is shared.
inline WorldOptions quietWorld(const std::string& tag, uint64_t seed) {
  WorldOptions o;
  o.platform.logToConsole = false;
  o.platform.logToFile = false;
  o.platform.persistentSettings = false;
  o.platform.logTag = tag;
  o.platform.dataFolder = (std::filesystem::temp_directory_path() / ("qv-netgame-" + tag)).string();
  o.assetsFolder = dataFolder();
  o.seed = seed;
  return o;
}

inline void registerTestComponents(ComponentRegistry& r) {
  registerNetComponents(r);
  registerCrewComponents(r);
  nav::registerNavigationComponents(r);
  registerAnimationComponents(r);
  r.add<TestMenu>("TestMenu");
  r.add<CallProbe>("CallProbe");
  r.add<ProgressProbe>("ProgressProbe");
}

// A client world: the main menu with its connection manager, reaching the
// service through the hub (or whatever factory the test gives).
struct Client {
  std::unique_ptr<World> world;
  std::shared_ptr<LogCapture> log;

  // Dereferenced without a check, so the world must already have a manager, which addClient's
  // default menu load provides.
  QVNetworkManager& manager() const { return *QVNetworkManager::singleton(*world); }
  NetworkSession& session() const { return NetworkSession::of(*world); }
  TestMenu* menu() const { return world->findComponent<TestMenu>(); }
  int sceneIndex() const { return world->scenes().activeIndex(); }
  SceneObject* find(const std::string& name) const { return world->find(name); }
  // An object counts as a player if it carries a CallProbe, whoever owns it.
  std::vector<SceneObject*> players() const {
    std::vector<SceneObject*> out;
    for (auto* p : world->findComponents<CallProbe>()) out.push_back(&p->object());
    return out;
  }
  // This client's own player object, or the other's.
  SceneObject* player(bool mine) const {
    // Gives the first match, or null when there is none, as for a spectator asking for its own.
    for (auto* o : players())
      if (o->getComponent<NetworkView>()->isMine() == mine) return o;
    return nullptr;
  }
};

class ServiceWorld {
 public:
  ServiceWorld(net::MemoryHub& hub, net::ServiceSettings settings = {})
      : hub_(hub), settings_(settings), world_(quietWorld("service", 7)) {
    capture = log.capture();
    world_.addHook(FramePhase::Network, [this](World& w) {
      // The world goes on stepping after stop(), so the hook has to cope with there being no
      // service. It uses the same clock that start() hands to the constructor.
      if (service) {
        service->tick(w.time().realtimeAsDouble);
        service->poll();
      }
    });
    start();
  }
  ~ServiceWorld() { stop(); }
  void start() {
    // The endpoint comes first because the service is built on a reference to it.
    endpoint_ = hub_.listen("game");
    service = std::make_unique<net::Service>(*endpoint_, settings_, log, world_.time().realtimeAsDouble);
  }
  void stop() {
    // Makes a second call harmless: a test may stop the service itself before the destructor does.
    if (!service) return;
    service->shutdown();
    // The service goes before the endpoint it refers to.
    service.reset();
    endpoint_.reset();
  }
  World& world() { return world_; }

  Log log{"service", "", false};
  std::shared_ptr<LogCapture> capture;
  std::unique_ptr<net::Service> service;

 private:
  net::MemoryHub& hub_;
  // Kept so that a restart uses the same settings.
  net::ServiceSettings settings_;
  World world_;
  std::unique_ptr<net::MemoryEndpoint> endpoint_;
};

class NetGame : public ::testing::Test {
 protected:
  NetGame() : service(hub) { loop.add(service.world()); }

  // A client in the main menu, connecting on its first frame.
  Client& addClient(const std::string& gameVersion = "", bool loadMenu = true) {
    // Numbers start at 1, so the first client is "client1" with seed 101. Emptying the deque
    // starts the count again.
    int n = int(clients.size()) + 1;
    Client c;
    c.world = std::make_unique<World>(quietWorld("client" + std::to_string(n), 100 + n));
    MatchController::of(*c.world);
    c.log = c.world->log().capture();
    registerTestComponents(c.world->registry());
    c.world->scenes().setList(sceneList());
    nav::Navigation::of(*c.world).setCacheEnabled(false);
    // The address must equal the name ServiceWorld listens on. It and the client factory are set
    // before the menu scene loads.
    c.world->state<NetworkConnectionSettings>() = {"game", gameVersion};
    NetworkSession::of(*c.world).setClientFactory(NetworkSession::memoryFactory(hub));
    if (loadMenu) EXPECT_TRUE(c.world->scenes().loadNow(0));
    // The loop is given the heap object, whose address survives moving the Client into the deque
    // below.
    loop.add(*c.world);
    clients.push_back(std::move(c));
    return clients.back();
  }

  bool runUntil(const std::function<bool()>& done, double seconds = 20) { return loop.runUntil(done, seconds); }
  void run(double seconds) { loop.runFor(seconds); }
  // Until every client's connection manager is connected.
  bool runUntilAllConnected() {
    // With no clients the condition holds at once, so add them first.
    return runUntil([&] {
      for (auto& c : clients)
        if (!c.manager().QVConnected) return false;
      return true;
    });
  }

  // Two clients connected; the first hosts a public game, the second finds it
  // at random; both wait in the station with their player objects.
  std::pair<Client*, Client*> startPublicMatch() {
    Client& host = addClient();
    Client& joiner = addClient();
    EXPECT_TRUE(runUntil([&] { return host.manager().QVConnected && joiner.manager().QVConnected; }));
    EXPECT_TRUE(host.manager().Host(GameType::MultiplayerHost, *GameplaySettings::PublicDefault()));
    // The room has to exist before the search starts, or the first attempt fails and the joiner
    // waits for a retry.
    EXPECT_TRUE(runUntil([&] { return host.session().inRoom(); }));
    joiner.manager().StartRandomSearch();
    EXPECT_TRUE(runUntil([&] { return host.players().size() == 2 && joiner.players().size() == 2; }));
    return {&host, &joiner};
  }

  net::MemoryHub hub;  // first: it outlives every endpoint
  ServiceWorld service;
  // A deque, because push_back leaves references to earlier clients valid, and tests hold several
  // at once.
  std::deque<Client> clients;
  // Declared last, so it is destroyed before the worlds it was given.
  HeadlessLoop loop;
};

}  // namespace netgame
