/*
 * Runs both ends of a match and the service between them in one process, joined by an in-memory
 * hub. The constructor starts the service, attach connects the person's world and creates the
 * opponent, and each step moves the service and the opponent before it tries the person's menu.
 * Shutting down uses the same opponent frames to let the leave message through.
 */
#include "src/game/practice.h"

#include <filesystem>

#include "engine/core/world.h"
#include "engine/net/objects/network_session.h"
#include "engine/net/transport/memory_transport.h"
#include "service/service.h"
#include "src/autopilot/autopilot.h"
#include "src/game/client_driver.h"
#include "src/game/game_world.h"
#include "src/menu/menu_start.h"
#include "src/net/qv_network_manager.h"

namespace {

constexpr const char* kMemoryAddress = "quorvane-practice";

// The opponent reads the person's clock; the person's world alone moves it.
class FollowingClock final : public qv::Clock {
 public:
  // Only a reference is kept, so the person's clock must outlive the opponent's world.
  explicit FollowingClock(const qv::Clock& source) : source_(source) {}
  double realSeconds() const override { return source_.realSeconds(); }
  int64_t utcMilliseconds() const override { return source_.utcMilliseconds(); }

 private:
  const qv::Clock& source_;
};

// The address must be the one the endpoint listens on, and the factory must use the same hub, or
// the world finds no service.
void useEmbeddedService(qv::World& world, qv::net::MemoryHub& hub) {
  world.state<NetworkConnectionSettings>() = {kMemoryAddress, ""};
  qv::NetworkSession::of(world).setClientFactory(qv::NetworkSession::memoryFactory(hub));
}

}  // namespace

std::optional<PlanKind> practiceOpponentPlan(Side personSide, const std::string& name) {
  Side opponentSide = personSide == Side::Traitor ? Side::Security : Side::Traitor;
  // A person playing security meets Blend by default, a person playing the traitor meets Deduce.
  if (name.empty()) return opponentSide == Side::Traitor ? PlanKind::Blend : PlanKind::Deduce;
  return planFromName(opponentSide, name);
}

// Members are destroyed in reverse order, so the pilot and driver go before the opponent world
// they work on, and the service before its endpoint. The person's world is only borrowed.
struct PracticeMatch::Impl {
  PracticeOptions options;
  qv::net::MemoryHub hub;  // first: it outlives every endpoint
  qv::Log serviceLog{"service", "", false};
  std::unique_ptr<qv::net::MemoryEndpoint> endpoint;
  std::unique_ptr<qv::net::Service> service;
  std::unique_ptr<qv::World> opponent;
  std::unique_ptr<ClientDriver> driver;
  std::shared_ptr<Autopilot> pilot;
  ClientDriver::Outcome outcome = ClientDriver::Outcome::Running;
  qv::World* person = nullptr;
  bool started = false;

  bool personTraitor() const { return options.side == Side::Traitor; }

  void makeOpponent(qv::Clock& personClock) {
    GameWorldOptions o;
    std::string root = options.dataFolder.empty()
                           ? (std::filesystem::temp_directory_path() / "quorvane-practice").string()
                           : options.dataFolder;
    o.dataFolder = root + "/practice-opponent";
    o.assetsFolder = options.assetsFolder;
    o.logTag = "opponent";
    o.logToConsole = false;
    o.persistentSettings = false;
    // The world and the pilot get seeds derived from one number: seed 1 gives 3 here and 7922 for
    // the pilot.
    o.seed = options.seed * 2 + 1;
    o.clock = std::make_shared<FollowingClock>(personClock);
    opponent = createGameWorld(o);
    useEmbeddedService(*opponent, hub);
    // The traitor's side hosts, so the opponent takes the opposite role. No key is passed, so a
    // joining opponent searches at random.
    driver = std::make_unique<ClientDriver>(*opponent, personTraitor() ? ClientDriver::Role::Join
                                                                       : ClientDriver::Role::Host);
    pilot = Autopilot::attach(*opponent, options.opponentPlan, options.seed * 7919 + 3);
  }

  // Presses the person's menu as the person would: the side is already chosen.
  void startPersonsGame() {
    if (started || !person) return;
    QVNetworkManager* manager = QVNetworkManager::singleton(*person);
    MenuStart* menu = person->findComponent<MenuStart>();
    // Returning here is no failure: the next step tries again until the menu accepts input.
    if (!manager || !manager->QVConnected || !menu || menu->blockInput) return;
    // The security searches at random; the opponent's room may come later, the search retries.
    if (!personTraitor() && !qv::NetworkSession::of(*opponent).inRoom()) return;
    started = true;
    menu->BtnOnlineGame();
    if (personTraitor()) menu->BtnTraitor();
    else menu->BtnSecurity();
  }

  // The service runs first so that the opponent's frame can see its latest messages, and the
  // driver judges the frame just finished. Once the outcome is final the driver is no longer
  // asked, but the service keeps running for the person.
  void opponentFrame() {
    service->tick(opponent->clock().realSeconds());
    service->poll();
    opponent->frame();
    if (outcome == ClientDriver::Outcome::Running) outcome = driver->afterFrame();
  }
};

PracticeMatch::PracticeMatch(PracticeOptions options) : impl_(std::make_unique<Impl>()) {
  impl_->options = std::move(options);
  impl_->endpoint = impl_->hub.listen(kMemoryAddress);
  impl_->service = std::make_unique<qv::net::Service>(*impl_->endpoint, qv::net::ServiceSettings{}, impl_->serviceLog, 0);
}

PracticeMatch::~PracticeMatch() { shutDown(); }

void PracticeMatch::attach(qv::World& person) {
  // A second attach is ignored, even with another world.
  if (impl_->person) return;
  impl_->person = &person;
  useEmbeddedService(person, impl_->hub);
  impl_->makeOpponent(person.clock());
}

void PracticeMatch::step() {
  Impl& m = *impl_;
  if (!m.service || !m.opponent) return;
  m.opponentFrame();
  m.startPersonsGame();
}

void PracticeMatch::shutDown() {
  Impl& m = *impl_;
  if (!m.service || !m.opponent) return;
  // The autopilot stops first so that it does not act during the leaving frames. Those frames tick
  // the service, so it may be released only afterwards. The reset also turns later calls of step
  // and shutDown, including the destructor's, into no-ops.
  m.pilot->detach();
  m.driver->shutDown([&] { m.opponentFrame(); });
  m.service->shutdown();
  m.service.reset();
}

qv::World* PracticeMatch::opponent() { return impl_->opponent.get(); }
bool PracticeMatch::started() const { return impl_->started; }
// An error outcome counts as done too.
bool PracticeMatch::opponentDone() const { return impl_->outcome != ClientDriver::Outcome::Running; }
