// The message machinery between two clients in a match: the seven remote
// calls, the state stream, networked creation of the crew, identities of
// scene objects, holding messages during a scene load, movement.
#include "tests/net_game/harness.h"

#include "engine/animation/animator.h"
#include "engine/math/math.h"
#include "engine/net/objects/movement_sync.h"
#include "src/crew/spawn_bot.h"

using namespace netgame;

namespace {

// Null passes through both helpers, so a test can assert on the result instead of crashing on a
// player that never arrived.
NetworkView* viewOf(SceneObject* o) { return o ? o->getComponent<NetworkView>() : nullptr; }
CallProbe* probeOf(SceneObject* o) { return o ? o->getComponent<CallProbe>() : nullptr; }

}  // namespace

// Each call is made on the host's own player and read back from the probe on the joiner's copy of
// it. Method, values and sender all have to match.
TEST_F(NetGame, EachRemoteCallTravelsWithItsNameValuesAndDelivery) {
  auto [host, joiner] = startPublicMatch();
  using namespace NetworkMessages;
  struct Case {
    const char* method;
    std::function<bool(NetworkView&)> send;
    std::vector<Value> values;
    // True if the call also runs on the sending client. Only RpcUpdateDatenBestand goes to the
    // others alone.
    bool runsOnSender;
  };
  std::vector<Case> cases = {
      {"RpcStartSecurityCountdown", [](NetworkView& v) { return RpcStartSecurityCountdown.send(v, 1767225600123.0); },
       {1767225600123.0}, true},
      {"RpcEndGame", [](NetworkView& v) { return RpcEndGame.send(v, true, "StationStatus.SaboteurWonUpload"); },
       {true, std::string("StationStatus.SaboteurWonUpload")}, true},
      {"RpcSetHeadDir", [](NetworkView& v) { return RpcSetHeadDir.send(v, false); }, {false}, true},
      {"RpcUpdateDatenBestand", [](NetworkView& v) { return RpcUpdateDatenBestand.send(v, 125.5f); }, {125.5f},
       false},
      {"RpcSyncAvailableData", [](NetworkView& v) { return RpcSyncAvailableData.send(v, "Terminal A", 40.0f); },
       {std::string("Terminal A"), 40.0f}, true},
      {"RpcUpdateLastInteractable", [](NetworkView& v) { return RpcUpdateLastInteractable.send(v, "Transmitter"); },
       {std::string("Transmitter")}, true},
      {"RpcInteragieren", [](NetworkView& v) { return RpcInteragieren.send(v, "PlayerMultiplayer(Clone)", 1.0f); },
       {std::string("PlayerMultiplayer(Clone)"), 1.0f}, true},
  };
  SceneObject* own = host->player(true);
  CallProbe* sender = probeOf(own);
  CallProbe* receiver = probeOf(joiner->player(false));
  ASSERT_TRUE(sender && receiver);
  int32_t hostActor = host->session().localActor();
  for (auto& tc : cases) {
    SCOPED_TRACE(tc.method);
    // The probes keep the records of earlier cases, so each case looks at growth. RpcEndGame, the
    // second case, starts with one record already on both sides.
    size_t sent = sender->calls.size();
    size_t got = receiver->calls.size();
    ASSERT_TRUE(tc.send(*viewOf(own)));
    // Checked before another frame runs, which shows that the sender's own handler is called
    // inside send and not by an echo from the service.
    EXPECT_EQ(sender->calls.size() - sent, tc.runsOnSender ? 1u : 0u) << "runs at once on the sender";
    ASSERT_TRUE(runUntil([&] { return receiver->calls.size() > got; }));
    // The last record belongs to this case, because each case waits for its call before the next
    // one is sent.
    const auto& call = receiver->calls.back();
    EXPECT_EQ(call.method, tc.method);
    EXPECT_EQ(call.args, tc.values);
    EXPECT_EQ(call.sender, hostActor);
  }
}

TEST_F(NetGame, CallsOfTheWrongShapeOrForUnknownObjectsAreRefusedWithAnErrorLine) {
  auto [host, joiner] = startPublicMatch();
  NetworkView* ownOnJoiner = viewOf(joiner->player(true));
  CallProbe* onHost = probeOf(host->player(false));
  // The raw client skips the shape check that NetworkView::rpc makes, so malformed calls really
  // reach the host and its own checks are tested.
  net::NetClient* raw = joiner->session().client();
  struct Case {
    const char* what;
    int32_t objectId;
    const char* method;
    std::vector<Value> args;
    const char* logged;
  };
  // The first three cases name the joiner's own player, so ownership is not what stops them. The
  // last uses a number from the joiner's range that was never given out: for actor 2 it would be 2
  // * 1000 + 77 = 2077.
  std::vector<Case> cases = {
      {"wrong type", ownOnJoiner->viewId(), "RpcEndGame", {1.0f, std::string("x")}, "value 1 is float"},
      {"too few", ownOnJoiner->viewId(), "RpcSyncAvailableData", {std::string("Terminal A")}, "1 values where 2"},
      {"unknown method", ownOnJoiner->viewId(), "RpcNobodyHandles", {}, "has no handler for the remote call"},
      {"unknown object", joiner->session().localActor() * 1000 + 77, "RpcEndGame", {true, std::string("x")},
       "which does not exist here"},
  };
  for (auto& tc : cases) {
    SCOPED_TRACE(tc.what);
    ASSERT_TRUE(raw->sendRemoteCall(tc.objectId, tc.method, tc.args, Delivery::Others));
    ASSERT_TRUE(runUntil([&] { return host->log->contains(tc.logged); }));
  }
  EXPECT_TRUE(onHost->calls.empty());
  // Each of the four cases counts as one refusal, including the call for an object the host does
  // not have.
  EXPECT_EQ(host->session().stats().callsRefused, cases.size());
  // Sending a call of the wrong shape is refused before it leaves.
  EXPECT_FALSE(ownOnJoiner->rpc("RpcEndGame", Delivery::All, {std::string("x")}));
  EXPECT_TRUE(joiner->log->contains(LogLevel::Error, "not sent"));
}

// Creations that cannot be made here, as many as the other player has
// identities for: a line a second per kind, and the count.
TEST_F(NetGame, CreationsOfUnknownTemplatesCostTheReceiverALineASecondPerKind) {
  auto [host, joiner] = startPublicMatch();
  net::NetClient* raw = joiner->session().client();
  host->log->clear();
  uint64_t received = host->session().stats().creationsReceived;
  const int sent = 200;
  // The result is the new identity, and 0 would mean failure. The raw client sends the name
  // without looking for such a template.
  for (int i = 0; i < sent; ++i) ASSERT_NE(raw->sendCreation("NoSuchTemplate", {0, 0, 0}, {0, 0, 0, 1}), 0);
  // Half a second stays inside the one-second window, so all 200 creations are counted but each
  // kind of error has logged only its first line.
  run(0.5);
  EXPECT_EQ(host->session().stats().creationsReceived, received + sent);
  EXPECT_EQ(host->log->count(LogLevel::Error, "Template \"NoSuchTemplate\" not found"), 1);
  EXPECT_EQ(host->log->count(LogLevel::Error, "Could not create \"NoSuchTemplate\""), 1);
  run(1.0);
  // Once the window has passed, the held-back lines are summed up: 200 sent less the one already
  // logged gives 199 more.
  EXPECT_EQ(host->log->count(std::to_string(sent - 1) + " more like: Could not create \"NoSuchTemplate\""), 1);
  // Two kinds of error, each with a first line and a summary, make four lines at most.
  EXPECT_LE(host->log->size(), 4u);
  EXPECT_TRUE(host->session().inRoom());
}

// Two components on one object listen for the same method with different types. The call carries a
// bool and a string, so the probe's handler runs and the one declared with a float is passed over
// with an error line.
TEST_F(NetGame, AHandlerDeclaringOtherValuesForAMethodIsSkippedNotFedWrongTypes) {
  auto [host, joiner] = startPublicMatch();
  SceneObject* joinersOnHost = host->player(false);
  // A second component on the same copy that reads "RpcEndGame" as one float.
  struct Stray : Component {};
  // Added directly by type, so this local struct needs no entry in the component registry.
  auto* stray = joinersOnHost->addComponent<Stray>();
  int strayRuns = 0;
  viewOf(joinersOnHost)->onRemoteCall(
      "RpcEndGame", {ValueType::Float}, [&](const NetworkArgs& a) { strayRuns += a.getFloat(0) > 0; }, stray);
  ASSERT_TRUE(NetworkMessages::RpcEndGame.send(*viewOf(joiner->player(true)), false, "StationStatus.TimeIsUp"));
  ASSERT_TRUE(runUntil([&] { return probeOf(joinersOnHost)->count("RpcEndGame") == 1; }));
  EXPECT_EQ(strayRuns, 0);
  EXPECT_TRUE(host->log->contains(LogLevel::Error, "skips a handler"));
}

// Both calls have a correct shape, and what is wrong is who sends them. The raw client puts them
// on the wire for an object the host owns and for a scene object, which belongs to the master
// client.
TEST_F(NetGame, AForgedCallOnTheOtherPlayersObjectIsRejectedByTheService) {
  auto [host, joiner] = startPublicMatch();
  NetworkView* hostsPlayerOnJoiner = viewOf(joiner->player(false));
  CallProbe* hostsProbe = probeOf(host->player(true));
  // Taken as a baseline, so only the two calls below are counted.
  uint64_t rejected = service.service->stats().rejected;
  ASSERT_TRUE(joiner->session().client()->sendRemoteCall(hostsPlayerOnJoiner->viewId(), "RpcEndGame",
                                                         {true, std::string("Interaction.InteractCrewCorrect")},
                                                         Delivery::All));
  // And the master-only match clock start from the security's client.
  NetworkView* clockOnJoiner = viewOf(joiner->find("PlayerMessages"));
  ASSERT_TRUE(joiner->session().client()->sendRemoteCall(clockOnJoiner->viewId(), "RpcStartSecurityCountdown",
                                                         {1.0}, Delivery::All));
  // A fixed run instead of a wait for a condition, because the point is that nothing arrives at
  // the host.
  run(0.5);
  EXPECT_EQ(service.service->stats().rejected, rejected + 2);
  EXPECT_TRUE(hostsProbe->calls.empty());
  EXPECT_TRUE(joiner->session().inRoom()) << "the sender stays in the room";
}

TEST_F(NetGame, TheUploadedAmountIsStreamedOnlyByTheMaster) {
  auto [host, joiner] = startPublicMatch();
  auto* onHost = host->find("PlayerMessages")->getComponent<ProgressProbe>();
  auto* onJoiner = joiner->find("PlayerMessages")->getComponent<ProgressProbe>();
  onHost->SaboteurProgress = 420;
  ASSERT_TRUE(runUntil([&] { return onJoiner->SaboteurProgress == 420; }));
  // Ten a second: about ten reads in a second of play.
  int reads = onJoiner->reads;
  run(1);
  // The amount stays at 420 during this second, so the stream repeats an unchanged value. The
  // tolerance of one allows for where the second starts between two updates.
  EXPECT_NEAR(onJoiner->reads - reads, 10, 1);

  onJoiner->SaboteurProgress = 7;  // the security's own value is never written
  run(1);
  EXPECT_EQ(onHost->SaboteurProgress, 420);
  // A forged update from the security is stopped by the service: the master marked the object.
  uint64_t rejected = service.service->stats().rejected;
  NetworkView* view = viewOf(joiner->find("PlayerMessages"));
  // Goes through the raw client, because the stream itself does not write from this side, as the
  // step above showed.
  joiner->session().client()->sendState(view->viewId(), {int32_t(0), 9.0f}, true);
  run(0.3);
  EXPECT_EQ(service.service->stats().rejected, rejected + 1);
  EXPECT_EQ(onHost->SaboteurProgress, 420);
}

TEST_F(NetGame, SceneObjectsGetTheSameIdentitiesOnBothClientsInLoadOrder) {
  auto [host, joiner] = startPublicMatch();
  // Inactive objects are numbered too: "Inactive Console" takes 3 and pushes "Terminal B" to 4.
  // Scene identities stay below 1000 here, while objects created by a player start at its actor
  // number times 1000.
  std::vector<std::pair<std::string, int32_t>> expected = {
      {"PlayerMessages", 1}, {"Terminal A", 2}, {"Inactive Console", 3}, {"Terminal B", 4}};
  for (Client* c : {host, joiner})
    for (auto& [name, id] : expected) {
      SCOPED_TRACE(name);
      // The lookup has to include inactive objects, or the console would not be found.
      SceneObject* o = c->world->findIncludingInactive(name);
      ASSERT_TRUE(o);
      EXPECT_EQ(viewOf(o)->viewId(), id);
      // Finding the object by name and by identity must lead to the same view.
      EXPECT_EQ(c->session().find(id), viewOf(o));
      EXPECT_EQ(viewOf(o)->isMine(), c == host) << "scene objects belong to the master client";
    }
  // A template created later by plain instantiation stays local.
  SceneObject* local = host->world->instantiate("CrewBlue", {});
  ASSERT_TRUE(local);
  EXPECT_FALSE(viewOf(local)->networked());
}

TEST_F(NetGame, TheMasterCreatesTheCrewBlueYellowGreenAndTheOtherReceivesIt) {
  auto [host, joiner] = startPublicMatch();
  auto rules = std::make_shared<GameplaySettings>();
  rules->blueAmount = 2;
  rules->yellowAmount = 1;
  rules->greenAmount = 3;
  GameplaySettings::setSingleton(*host->world, rules);
  // The joiner gets the same amounts, so its spawn call below creates nothing because it is not
  // the master, not because its amounts differ.
  GameplaySettings::setSingleton(*joiner->world, rules);
  joiner->find("GameManager")->getComponent<SpawnBot>()->BotsSpawnen();  // not the master: nothing
  host->find("GameManager")->getComponent<SpawnBot>()->BotsSpawnen();
  // Leaves out players, which have a CallProbe, and the views that came with the scene. What
  // remains is the crew, in the order the session lists it.
  auto crewOf = [](Client* c) {
    std::vector<std::pair<int32_t, std::string>> out;
    for (NetworkView* v : c->session().views())
      if (!v->object().getComponent<CallProbe>() && !v->isSceneView())
        out.emplace_back(v->viewId(), v->object().name());
    return out;
  };
  // 2 blue, 1 yellow and 3 green make 6. Had the joiner spawned a crew as well, the count would
  // not stop there.
  ASSERT_TRUE(runUntil([&] { return crewOf(joiner).size() == 6; }));
  auto crew = crewOf(host);
  ASSERT_EQ(crew.size(), 6u);
  std::vector<std::string> order;
  for (auto& [id, name] : crew) order.push_back(name);
  EXPECT_EQ(order, (std::vector<std::string>{"CrewBlue(Clone)", "CrewBlue(Clone)", "CrewYellow(Clone)",
                                             "CrewGreen(Clone)", "CrewGreen(Clone)", "CrewGreen(Clone)"}));
  EXPECT_EQ(crewOf(joiner), crew) << "same identities and templates on the other client";
  int32_t master = host->session().localActor();
  // Integer division gives back the creator's actor number: 1003 / 1000 is 1.
  for (auto& [id, name] : crew) EXPECT_EQ(id / 1000, master);
  // Each member stands where the master placed it.
  for (auto& [id, name] : crew) {
    // Positions are compared between the two worlds, with a small tolerance, to check that the
    // placement travels with the creation.
    Vec3 a = host->session().find(id)->object().position();
    Vec3 b = joiner->session().find(id)->object().position();
    EXPECT_LT(distance(a, b), 1e-4f);
  }
}

TEST_F(NetGame, MessagesArrivingWhileTheStationLoadsWaitForIt) {
  // The host is in the station with its object and has already called on it;
  // the joiner's entry, the cached creation and the call come in one batch,
  // and the entry asks for the station: the rest waits for the load.
  Client& host = addClient();
  ASSERT_TRUE(runUntil([&] { return host.manager().QVConnected; }));
  ASSERT_TRUE(host.manager().Host(GameType::MultiplayerHost, *GameplaySettings::PublicDefault()));
  // Waits for the station scene and not just for the room, so the crew member below is created in
  // the scene that the joiner will load.
  ASSERT_TRUE(runUntil([&] { return host.sceneIndex() == 2; }));
  SceneObject* made = host.session().instantiate("CrewGreen", {1, 0, 1});
  ASSERT_TRUE(made);
  int32_t id = viewOf(made)->viewId();

  // The menu is left out at first so that the hook can be added before the client has a manager
  // that connects.
  Client& joiner = addClient("", false);
  bool sawHeld = false;
  // Sampled on every frame, because the held messages may be released again before the test next
  // looks.
  joiner.world->addHook(FramePhase::Input, [&](World&) { sawHeld |= joiner.session().heldEvents() > 0; });
  joiner.world->scenes().loadNow(0);
  ASSERT_TRUE(runUntil([&] { return joiner.manager().QVConnected; }));
  joiner.manager().StartRandomSearch();
  ASSERT_TRUE(runUntil([&] { return joiner.session().find(id) != nullptr; }));
  EXPECT_TRUE(sawHeld);
  EXPECT_EQ(joiner.world->scenes().activeName(), "SpaceStation");
  // Time for a late scene change to sweep the object away. It is then looked up again by identity,
  // so the check does not rest on the earlier result.
  run(0.2);
  NetworkView* copy = joiner.session().find(id);
  ASSERT_TRUE(copy) << "created after the load, not swept away by it";
  EXPECT_EQ(copy->object().name(), "CrewGreen(Clone)");
  EXPECT_EQ(copy->ownerActor(), host.session().localActor());
}

TEST_F(NetGame, MovementIsInterpolatedSmoothlyOnTheOtherClient) {
  auto [host, joiner] = startPublicMatch();
  SceneObject* mover = host->player(true);
  SceneObject* copy = joiner->player(false);
  Vec3 start{0, 0.1f, 0};
  mover->setPosition(start);
  // Lets the copy settle at the start position, so the jump there is not measured as movement.
  run(1);
  const float speed = 1.5f;  // metres per second along x
  auto* animator = mover->getComponent<Animator>();
  animator->setFloat("Speed", 1);
  animator->speed = 0.6f;  // a slowed walk, as in a bend
  float maxStep = 0;
  float lastX = copy->position().x;
  int backwards = 0;
  for (int frame = 0; frame < 180; ++frame) {
    // Computed from the start each time, so no rounding error builds up. One frame moves 1.5 / 60
    // = 0.025 m, and 180 frames cover 4.5 m in three seconds.
    mover->setPosition(start + Vec3{speed * float(frame + 1) / 60.0f, 0, 0});
    loop.step();
    float x = copy->position().x;
    // The largest forward step in one frame. It would show updates being applied raw, while the
    // next line counts steps backwards beyond rounding noise.
    maxStep = std::max(maxStep, x - lastX);
    backwards += x < lastX - 1e-5f;
    lastX = x;
  }
  // At 15 updates a second unsmoothed movement would jump 0.1 m every fourth frame.
  EXPECT_LT(maxStep, 0.05f);
  EXPECT_EQ(backwards, 0);
  float behind = mover->position().x - copy->position().x;
  EXPECT_GT(behind, 0.05f) << "shown a little behind the newest update";
  // At 1.5 m/s, 0.6 m is a delay of 0.4 seconds, so this is the upper limit on how late the copy
  // may be.
  EXPECT_LT(behind, 0.6f);
  EXPECT_NEAR(copy->getComponent<Animator>()->getFloat("Speed"), 1.0f, 1e-3f);
  EXPECT_NEAR(copy->getComponent<Animator>()->speed, 0.6f, 1e-3f) << "the legs keep the owner's pace";
  run(1);
  EXPECT_LT(distance(copy->position(), mover->position()), 1e-3f) << "comes to rest where the owner stopped";
  EXPECT_GT(copy->getComponent<MovementSync>()->bufferedUpdates(), 0u);
}

TEST_F(NetGame, OutsideARoomCallsRunLocallyAndCreationsStayHere) {
  Client& c = addClient();
  // Goes straight to the station by index. No frame is run in this test, so the client never
  // connects or enters a room.
  c.world->scenes().loadNow(2);
  SceneObject* bot = c.session().instantiate("PlayerMultiplayer", {});
  ASSERT_TRUE(bot);
  NetworkView* v = viewOf(bot);
  EXPECT_TRUE(v->isMine());
  // The identity follows the usual scheme with actor 1 and the first object: 1 * 1000 + 1.
  EXPECT_EQ(v->viewId(), 1001) << "numbered as the first actor's";
  // Sending succeeds without a room, and the handler has run by the time send returns, so the
  // counts below need no waiting.
  EXPECT_TRUE(NetworkMessages::RpcInteragieren.send(*v, "Terminal A", 1.0f));
  EXPECT_TRUE(NetworkMessages::RpcUpdateDatenBestand.send(*v, 3.0f));
  EXPECT_EQ(probeOf(bot)->count("RpcInteragieren"), 1);
  EXPECT_EQ(probeOf(bot)->count("RpcUpdateDatenBestand"), 0) << "to the others only: nobody here";
  // An unknown template gives null and an error line, so callers of instantiate have to check the
  // result.
  EXPECT_EQ(c.session().instantiate("NoSuchTemplate", {}), nullptr);
  EXPECT_TRUE(c.log->contains(LogLevel::Error, "no such template"));
}
