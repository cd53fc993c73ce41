/*
 * Runs a networking service and its headless clients from one loop, so a whole match passes in
 * simulated time. Impl owns it all: the constructor starts the service first, because socket
 * clients need its ports, then makes the two players, and a spectator may be made later during a
 * step. Each step moves the shared clock, serves the network and runs every client's frame, which
 * records in its Client when the match started, ended and was left. runUntil repeats steps until a
 * condition holds; startMatch and play are built on it, and play turns those records into the
 * result.
 */
#include "src/game/two_client_match.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "engine/animation/animator.h"
#include "engine/core/world.h"
#include "engine/net/client/net_client.h"
#include "engine/net/client/network_cut.h"
#include "engine/net/objects/network_session.h"
#include "engine/net/traffic/traffic_recorder.h"
#include "engine/net/transport/enet_transport.h"
#include "engine/net/transport/joined_transport.h"
#include "engine/net/transport/memory_transport.h"
#include "engine/net/transport/websocket/websocket_client.h"
#include "engine/net/transport/websocket/websocket_transport.h"
#include "service/service.h"
#include "src/autopilot/autopilot.h"
#include "src/autopilot/client_view.h"
#include "src/core/gameplay_settings.h"
#include "src/core/match_progress.h"
#include "src/core/network_messages.h"
#include "src/game/client_driver.h"
#include "src/game/game_world.h"
#include "src/localization/stringtable.h"
#include "src/net/qv_network_manager.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kFrame = 1.0 / 60.0;
// The listener and the in-memory clients meet under this name, so both sides must use the same
// constant.
constexpr const char* kMemoryAddress = "quorvane-sim";
// Logged once for every end message a client handles.
constexpr const char* kEndLine = "Ending game";
// Time to find each other and start, and to reach the replay after the end.
constexpr double kMeetSeconds = 90;
constexpr double kLeaveSeconds = 40;

// The world is declared before the driver, pilot and view made from it, so it is destroyed after
// them.
struct Client {
  bool traitorSide = true;
  bool watching = false;  // the spectator: no side, no pilot
  std::shared_ptr<qv::LogCapture> capture;
  std::unique_ptr<qv::World> world;
  std::unique_ptr<ClientDriver> driver;
  std::shared_ptr<Autopilot> pilot;
  std::unique_ptr<ClientView> ownView;  // the spectator's
  // Only the spectator has no pilot, and makeClient gives it ownView instead; calling this before
  // makeClient is done would dereference null.
  const ClientView& view() const { return pilot ? pilot->view() : *ownView; }
  const char* name() const { return watching ? "spectator" : TwoClientMatch::sideName(traitorSide); }
  ClientDriver::Outcome outcome = ClientDriver::Outcome::Running;
  ClientOutcome result;
  // Below 0 until watch() first sees the moment, then never changed.
  double matchStart = -1, matchEnd = -1;  // the client's game time
  std::shared_ptr<qv::net::NetworkCut> cut;  // set with a drop of this side's network
  // Stays set after the cut is mended, which is what keeps the cut from happening twice.
  double cutEnds = -1;                       // the client's game time, once cut
  double frameSeconds = 0;
};

}  // namespace

// Member order matters: destruction runs from the bottom up, so the clients go before the service,
// and the service before the transports it was built on. The client factories also capture this
// Impl and use its hub and options.
struct TwoClientMatch::Impl {
  TwoClientMatchOptions options;
  double now = 0;
  long frames = 0;
  std::unique_ptr<qv::Log> serviceLog;
  qv::net::MemoryHub hub;
  std::unique_ptr<qv::net::EnetTransport> enet;
  std::unique_ptr<qv::net::WebSocketTransport> webSockets;
  std::unique_ptr<qv::net::Transport> transport;  // over the fronts above: goes first
  std::unique_ptr<qv::net::Service> service;
  Client traitor, security;
  std::unique_ptr<Client> spectator;
  float spectatorUploaded = 0;
  // Taken before the service and the worlds are built, so with realtime the first frames run
  // unpaced until they have caught up with the set-up time.
  Clock::time_point wallStart = Clock::now();
  float uploaded = 0;
  int wrongAccusations = 0;

  void startService() {
    serviceLog = std::make_unique<qv::Log>("service", "", false);
    if (options.transport == MatchTransport::Memory) {
      transport = hub.listen(kMemoryAddress);
      hub.setFaults(options.faults);
    } else {
      std::vector<qv::net::Transport*> fronts;
      std::string why;
      // Each test excludes just the other pure socket kind, so Mixed passes both and opens two
      // fronts, which the joined transport presents to the service as one.
      if (options.transport != MatchTransport::WebSocket) {
        qv::net::EnetOptions o;
        o.bindAddress = "127.0.0.1";
        o.peerLimit = 8;
        enet = qv::net::EnetTransport::create(o, &why);
        if (!enet) throw std::runtime_error("the service's UDP port could not be opened: " + why);
        fronts.push_back(enet.get());
      }
      if (options.transport != MatchTransport::Enet) {
        qv::net::WebSocketOptions o;
        o.bindAddress = "127.0.0.1";
        o.connectionLimit = 8;
        webSockets = qv::net::WebSocketTransport::create(o, &why);
        if (!webSockets) throw std::runtime_error("the service's WebSocket port could not be opened: " + why);
        fronts.push_back(webSockets.get());
      }
      transport = std::make_unique<qv::net::JoinedTransport>(fronts);
    }
    service = std::make_unique<qv::net::Service>(*transport, options.service, *serviceLog, now);
  }

  void makeClient(Client& c, bool traitorSide, bool watching = false) {
    c.traitorSide = traitorSide;
    c.watching = watching;
    c.capture = std::make_shared<qv::LogCapture>();
    GameWorldOptions o;
    std::string root = options.dataFolder.empty()
                           ? (std::filesystem::temp_directory_path() / "quorvane-sim").string()
                           : options.dataFolder;
    o.dataFolder = root + "/" + c.name();
    o.assetsFolder = options.assetsFolder;
    o.logTag = c.name();
    o.logToConsole = false;
    o.logToFile = false;
    o.persistentSettings = false;
    // Three seeds are set aside per run: seed 1 gives 3, 4 and 5 to traitor, security and
    // spectator, seed 2 gives 6, 7 and 8, so no world shares a seed with another, even across
    // runs.
    o.seed = options.seed * 3 + (watching ? 2 : traitorSide ? 0 : 1);
    o.logCapture = c.capture;
    c.world = createGameWorld(o);
    qv::NetworkSession& session = qv::NetworkSession::of(*c.world);
    if (options.drop && options.drop->traitorSide == traitorSide) c.cut = std::make_shared<qv::net::NetworkCut>();
    if (options.transport == MatchTransport::Memory) {
      c.world->state<NetworkConnectionSettings>() = {kMemoryAddress, ""};
      // The wrapping factory is installed only when something has to be counted or cut; otherwise
      // the session's own factory for the hub is used.
      session.setClientFactory(options.traffic || c.cut ? memoryFactory(c) : qv::NetworkSession::memoryFactory(hub));
    } else {
      if (options.traffic) throw std::runtime_error("traffic is counted over the in-memory transport only");
      // The session picks the transport by the address.
      bool overWebSocket = options.transport == MatchTransport::WebSocket ||
                           (options.transport == MatchTransport::Mixed && !traitorSide);
      // A factory set here replaces the session's choice by address, so it must build the same
      // kind of transport that the address below names.
      if (c.cut && overWebSocket)
        session.setClientFactory(cuttable(c, [] { return std::make_unique<qv::net::WebSocketClientTransport>(); }));
      else if (c.cut)
        session.setClientFactory(cuttable(c, [] { return qv::net::NetClient::enetTransport({}); }));
      c.world->state<NetworkConnectionSettings>() = {
          overWebSocket ? "ws://127.0.0.1:" + std::to_string(webSockets->port())
                        : "127.0.0.1:" + std::to_string(enet->port()),
          ""};
    }
    // A spectator gets a view of its own and no pilot, and leaves before the rules and plans,
    // which only players have.
    if (watching) {
      c.driver = std::make_unique<ClientDriver>(*c.world, ClientDriver::Role::Watch, options.key);
      c.ownView = std::make_unique<ClientView>(*c.world);
      return;
    }
    c.driver = std::make_unique<ClientDriver>(*c.world, traitorSide ? ClientDriver::Role::Host : ClientDriver::Role::Join,
                                              options.key, options.rules);
    PlanKind plan = traitorSide ? options.traitorPlan : options.securityPlan;
    // The pilots' seeds differ between the sides and from run to run: seed 1 gives 7920 and 7921.
    c.pilot = Autopilot::attach(*c.world, plan, options.seed * 7919 + (traitorSide ? 1 : 2));
  }

  // A client on the hub whose sends the traffic recorder counts (the
  // traitor hosts, so it is the master client), and whose network may be cut.
  qv::NetworkSession::ClientFactory memoryFactory(Client& c) {
    // Copied so that the factory does not hold a reference to the Client; the recorder's clock
    // reads the simulated time, not the wall clock.
    bool traitorSide = c.traitorSide;
    return cuttable(c, [this, traitorSide]() -> std::unique_ptr<qv::net::ClientTransport> {
      if (!options.traffic) return hub.endpoint();
      return options.traffic->tap(hub.endpoint(), sideName(traitorSide), traitorSide, [this] { return now; });
    });
  }
  qv::NetworkSession::ClientFactory cuttable(Client& c,
                                             std::function<std::unique_ptr<qv::net::ClientTransport>()> make) {
    // Every transport this factory makes shares the one cut, so switching it reaches them all.
    // Without a cut the transport is passed on unwrapped, and a null from make is handed on as a
    // null client.
    std::shared_ptr<const qv::net::NetworkCut> cut = c.cut;
    return [make = std::move(make), cut](qv::Log& log) -> std::unique_ptr<qv::net::NetClient> {
      auto transport = make();
      if (!transport) return nullptr;
      if (cut) transport = std::make_unique<qv::net::CuttableTransport>(std::move(transport), cut);
      return std::make_unique<qv::net::NetClient>(std::move(transport), qv::net::ClientSettings{}, &log);
    };
  }

  // Cuts the client's network at its time, and mends it after.
  void dropNetwork(Client& c) {
    if (!c.cut || c.matchStart < 0) return;
    double t = c.world->time().timeAsDouble;
    const TwoClientMatchOptions::NetworkDrop& drop = *options.drop;
    // Times count from the moment this client's match clock showed. With matchStart 12, at 30 and
    // seconds 10, the cut comes on the first frame at or after 42 and ends 10 seconds after that
    // frame's time, so a late start does not shorten it.
    if (!c.cut->on() && c.cutEnds < 0 && t >= c.matchStart + drop.at) {
      c.cut->set(true);
      c.cutEnds = t + drop.seconds;
      c.world->log().warning("The network of this client is cut for " + std::to_string(int(drop.seconds)) + " s");
    } else if (c.cut->on() && t >= c.cutEnds) {
      c.cut->set(false);
      c.world->log().warning("The network of this client is back");
    }
  }

  void drainLog(Client& c) {
    if (c.capture->size() == 0) return;
    std::vector<qv::LogLine> lines = c.capture->lines();
    // Cleared before the callbacks run, so a line that a callback causes to be logged is kept for
    // the next frame instead of being lost.
    c.capture->clear();
    for (const qv::LogLine& line : lines) {
      if (line.text == kEndLine) ++c.result.endMessages;
      if (options.onLog) options.onLog(c.name(), line);
    }
  }

  // What the client shows after its frame: the start and end of the match.
  void watch(Client& c) {
    // Start and end are the first frames on which the view has a time left and a result text; both
    // are latched, so later changes of the display do not move them.
    const ClientView& view = c.view();
    double t = c.world->time().timeAsDouble;
    if (c.matchStart < 0 && !view.timeLeft().empty()) c.matchStart = t;
    if (c.matchEnd < 0 && !view.resultText().empty()) {
      c.matchEnd = t;
      c.result.resultText = view.resultText();
      // Read in the same frame as the result, while the match's progress still exists; the client
      // goes on to another scene afterwards. The upload is taken from the traitor's client and the
      // wrong accusations from the security's; without a progress object they stay 0.
      if (MatchProgress* progress = MatchProgress::current(*c.world)) {
        if (c.watching) spectatorUploaded = progress->SaboteurProgress();
        else if (c.traitorSide) uploaded = progress->SaboteurProgress();
        else wrongAccusations = progress->wrongAccusations();
      }
    }
  }

  void frameOf(Client& c) {
    // Only the world's own frame is timed; the log, the watching and the driver are left out of
    // the figure.
    auto started = Clock::now();
    c.world->frame(kFrame);
    c.frameSeconds += std::chrono::duration<double>(Clock::now() - started).count();
    dropNetwork(c);
    drainLog(c);
    watch(c);
    // The first outcome other than Running is final: the driver is not asked again, though the
    // world is still stepped. The scene is noted at that moment because later frames could change
    // it.
    if (c.outcome == ClientDriver::Outcome::Running) {
      c.outcome = c.driver->afterFrame();
      if (c.outcome == ClientDriver::Outcome::MatchOver) c.result.scene = c.world->scenes().activeName();
    }
  }
};

TwoClientMatch::TwoClientMatch(TwoClientMatchOptions options) : impl_(std::make_unique<Impl>()) {
  impl_->options = std::move(options);
  impl_->startService();
  impl_->makeClient(impl_->traitor, true);
  impl_->makeClient(impl_->security, false);
  if (impl_->options.undrawn)
    for (Client* c : {&impl_->traitor, &impl_->security}) qv::AnimationSettings::of(*c->world).limbsPosed = false;
  // Joining by key needs the host's room first.
  if (!impl_->options.key.empty()) impl_->security.driver->holdBack(true);
}

TwoClientMatch::~TwoClientMatch() {
  // Leaving takes frames of the whole match, not just of the leaving client, since the service has
  // to answer meanwhile. The pilot is detached first so that it does not play on during those
  // frames, and the service and sockets close only after the clients have gone.
  auto stepFrame = [this] { step(); };
  for (Client* c : {&impl_->traitor, &impl_->security, impl_->spectator.get()}) {
    if (!c) continue;
    if (c->pilot) c->pilot->detach();
    c->driver->shutDown(stepFrame);
  }
  impl_->service->shutdown();
  if (impl_->enet) impl_->enet->shutdown(300);
  if (impl_->webSockets) impl_->webSockets->shutdown(300);
}

qv::World& TwoClientMatch::traitor() { return *impl_->traitor.world; }
qv::World& TwoClientMatch::security() { return *impl_->security.world; }
Autopilot& TwoClientMatch::traitorPilot() { return *impl_->traitor.pilot; }
Autopilot& TwoClientMatch::securityPilot() { return *impl_->security.pilot; }
const qv::net::Service& TwoClientMatch::service() const { return *impl_->service; }
qv::World* TwoClientMatch::spectator() { return impl_->spectator ? impl_->spectator->world.get() : nullptr; }
double TwoClientMatch::now() const { return impl_->now; }
long TwoClientMatch::frames() const { return impl_->frames; }
double TwoClientMatch::frameSeconds(bool traitorSide) const {
  return (traitorSide ? impl_->traitor : impl_->security).frameSeconds;
}

void TwoClientMatch::step() {
  Impl& m = *impl_;
  // Time moves first, then the service, then the clients in a fixed order. What a client sends in
  // this step is therefore for the service to poll in the next one.
  m.now += kFrame;
  ++m.frames;
  m.hub.setTime(m.now);
  m.service->tick(m.now);
  m.service->poll();
  m.frameOf(m.traitor);
  m.frameOf(m.security);
  if (m.spectator) m.frameOf(*m.spectator);
  // Measured on the security's game clock: with matchStart 12 and an arrival of 20, the spectator
  // is made on the first step at or after 32. It comes after the client frames, so its own first
  // frame is in the next step.
  bool spectatorDue = m.options.spectatorArrives >= 0 && m.security.matchStart >= 0 &&
                      m.security.world->time().timeAsDouble >= m.security.matchStart + m.options.spectatorArrives;
  if (!m.spectator && spectatorDue) {
    m.spectator = std::make_unique<Client>();
    m.makeClient(*m.spectator, false, true);
  }
  if (!m.options.key.empty() && qv::NetworkSession::of(*m.traitor.world).inRoom())
    m.security.driver->holdBack(false);
  if (m.options.realtime) {
    // The due time is counted from the start of the run, not from the last frame, so frame 60 is
    // due at 1 second and a slow frame is made up by the following ones. A time already past does
    // not wait.
    auto due = m.wallStart + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(m.now));
    std::this_thread::sleep_until(due);
  }
}

bool TwoClientMatch::runUntil(const std::function<bool()>& pred, double maxSeconds) {
  // maxSeconds counts from now, while the option's cap counts from the start of the run: at 50
  // with 90 allowed the end is 140, but a cap of 120 makes it 120.
  double until = impl_->now + maxSeconds;
  if (impl_->options.maxSeconds > 0) until = std::min(until, impl_->options.maxSeconds);
  while (impl_->now < until) {
    // Tested before stepping, so a condition that already holds costs no frame; the test after the
    // loop covers the last step.
    if (pred()) return true;
    step();
  }
  return pred();
}

bool TwoClientMatch::startMatch() {
  Impl& m = *impl_;
  // A client's error also ends the wait, so a true result does not yet mean that the match
  // started; the return below checks the starts again.
  auto metOrFailed = [&] {
    return (m.traitor.matchStart >= 0 && m.security.matchStart >= 0) ||
           m.traitor.outcome == ClientDriver::Outcome::Error || m.security.outcome == ClientDriver::Outcome::Error;
  };
  bool done = runUntil(metOrFailed, kMeetSeconds);
  // Over sockets the handshakes take real time, which a loaded machine
  // stretches while the menus' cheap frames race ahead: the meeting has the
  // time on either clock.
  if (m.options.transport != MatchTransport::Memory) {
    auto wallDeadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(kMeetSeconds));
    double before = m.now;
    while (!done && Clock::now() < wallDeadline) {
      // Slices of one simulated second let the wall deadline be looked at in between. If the clock
      // did not move, the cap is reached and the loop would spin without stepping.
      done = runUntil(metOrFailed, 1.0);
      if (m.now == before) break;  // held by the run's own limit
      before = m.now;
    }
  }
  return done && m.traitor.matchStart >= 0 && m.security.matchStart >= 0;
}

TwoClientMatchResult TwoClientMatch::play() {
  Impl& m = *impl_;
  TwoClientMatchResult r;
  // Both a test and the source of the message: when true it has written r.error, naming the
  // traitor first if both failed. Callers therefore set their own text only when it returns false.
  auto failed = [&] {
    for (Client* c : {&m.traitor, &m.security})
      if (c->outcome == ClientDriver::Outcome::Error) {
        r.error = std::string("the ") + sideName(c->traitorSide) + " client failed: " + c->driver->error();
        return true;
      }
    return false;
  };
  if (!startMatch()) {
    if (!failed()) r.error = "the two clients did not start a match within " + std::to_string(int(kMeetSeconds)) + " seconds";
  } else {
    auto rules = GameplaySettings::singleton(*m.traitor.world);
    // A time limit of 600 allows 660 simulated seconds from here.
    double limit = rules->timeLimit + 60.0;
    // Left means the driver finished before any result was seen. One client leaving does not end
    // the wait, because both must have left for the match to count as abandoned.
    auto left = [&](Client& c) { return c.matchEnd < 0 && c.outcome != ClientDriver::Outcome::Running; };
    bool ended = runUntil(
        [&] {
          return (m.traitor.matchEnd >= 0 && m.security.matchEnd >= 0) || failed() || (left(m.traitor) && left(m.security));
        },
        limit);
    // Worked out anew, since the wait also stops on a failure or an abandoned match.
    r.ended = m.traitor.matchEnd >= 0 && m.security.matchEnd >= 0;
    if (!ended || !r.ended) {
      if (!failed())  // which names the failed client
        r.error = left(m.traitor) && left(m.security)
                      ? "the match was abandoned: both clients left the station before its end"
                      : "the match did not end within its time limit plus a minute";
    } else {
      auto over = [&](Client& c) { return c.outcome != ClientDriver::Outcome::Running; };
      runUntil([&] { return (over(m.traitor) && over(m.security)) || failed(); }, kLeaveSeconds);
      // Each driver must have finished with MatchOver, and in the replay scene as noted at that
      // moment; any other outcome or scene counts as not reached.
      bool inReplay = true;
      for (Client* c : {&m.traitor, &m.security})
        inReplay = inReplay && c->outcome == ClientDriver::Outcome::MatchOver &&
                   c->result.scene == NetworkMessages::ReplayScene;
      r.reachedReplay = inReplay;
      if (!inReplay && !failed()) r.error = "the clients did not both reach the replay scene after the end";
    }
  }
  // Replaces any earlier message, because a run cut short by the cap would otherwise be reported
  // as a match that hung.
  if (!r.ok() && m.options.maxSeconds > 0 && m.now >= m.options.maxSeconds)
    r.error = "the run reached its limit of " + std::to_string(int(m.options.maxSeconds)) + " simulated seconds";
  // Fills the scene of a client that never reached MatchOver, and reads the replays before the
  // spectator's wait steps these worlds further.
  for (Client* c : {&m.traitor, &m.security}) {
    if (c->result.scene.empty()) c->result.scene = c->world->scenes().activeName();
    c->result.replay = readReplay(*c->world);
  }
  std::tie(r.winner, r.reason) = readResultText(*m.traitor.world, m.traitor.result.resultText);
  if (m.traitor.matchStart >= 0 && m.traitor.matchEnd >= 0) r.elapsed = m.traitor.matchEnd - m.traitor.matchStart;
  r.uploaded = m.uploaded;
  r.wrongAccusations = m.wrongAccusations;
  r.securityToldTraitor = m.security.pilot ? m.security.pilot->view().timesTold() : 0;
  r.traitor = m.traitor.result;
  r.security = m.security.result;
  if (m.spectator) {
    // Its end comes the delay later, and its replay after the players leave.
    Client& s = *m.spectator;
    // Steps the whole match on, but the outcome does not touch r.error or ok(); if the time runs
    // out, the spectator's state is reported as it stands.
    runUntil([&] { return s.outcome != ClientDriver::Outcome::Running; }, kLeaveSeconds);
    if (s.result.scene.empty()) s.result.scene = s.world->scenes().activeName();
    s.result.replay = readReplay(*s.world);
    r.spectator = s.result;
    r.spectatorUploaded = m.spectatorUploaded;
  }
  return r;
}

std::pair<std::string, std::string> readResultText(qv::World& world, const std::string& resultText) {
  // The first line names the winner and the rest the reason. Without a line break the whole text
  // is the headline and the reason stays empty.
  size_t lineBreak = resultText.find('\n');
  std::string headline = resultText.substr(0, lineBreak);
  std::string reasonLine = lineBreak == std::string::npos ? "" : resultText.substr(lineBreak + 1);
  const StationStatusStrings& status = Stringtable::StationStatus(world);
  const InteractionStrings& interaction = Stringtable::Interaction(world);
  // Compared with the strings as this world shows them now, so the world must still use the
  // language the text was written in.
  std::string winner = headline == status.SaboteurWon()   ? "traitor"
                       : headline == status.SecurityWon() ? "security"
                                                          : "";
  const std::pair<const std::string*, const char*> reasons[] = {
      {&interaction.InteractCrewCorrect(), "Interaction.InteractCrewCorrect"},
      {&interaction.InteractCrewWrongMax(), "Interaction.InteractCrewWrongMax"},
      {&status.TimeIsUp(), "StationStatus.TimeIsUp"},
      {&status.SaboteurWonUpload(), "StationStatus.SaboteurWonUpload"},
  };
  std::string reason;
  // The search does not stop at a match, so of two entries with equal text the later key wins. An
  // empty reason line matches nothing.
  for (auto& [text, key] : reasons)
    if (!reasonLine.empty() && reasonLine == *text) reason = key;
  return {winner, reason};
}
