// The connection manager end to end: hosting and joining, keys, the random
// search, versions, players leaving, the service going away, broken rules.
#include "tests/net_game/harness.h"

#include "src/localization/stringtable.h"
#include "src/net/room_properties.h"

using namespace netgame;

// Follows a public match from start to station and compares what the two clients hold: room,
// scene, roles, positions, object identities, outfits and rules.
TEST_F(NetGame, PublicHostIsFoundAtRandomAndBothPlayersAppearInTheStation) {
  auto [host, joiner] = startPublicMatch();
  const net::RoomView* room = host->session().room();
  ASSERT_TRUE(room);
  EXPECT_TRUE(room->visible);
  EXPECT_FALSE(room->name.empty()) << "the service names a public room";
  EXPECT_EQ(room->maxPlayers, 2);
  EXPECT_EQ(joiner->session().room()->name, room->name);

  for (Client* c : {host, joiner}) {
    EXPECT_EQ(c->world->scenes().activeName(), "SpaceStation");
    EXPECT_TRUE(c->log->contains("Loading level SpaceStation "));
    // The flag is already true while the match is running; the tests about leaving read the same
    // flag after the match is lost.
    EXPECT_TRUE(c->manager().lastGameDisconnected);
    EXPECT_EQ(c->players().size(), 2u);
    for (SceneObject* p : c->players()) EXPECT_EQ(p->name(), "PlayerMultiplayer(Clone)");
  }
  // Each client instantiates only its own role, the host the traitor and the joiner the security.
  // The second object on either side comes over the network, hence the zero counts.
  EXPECT_EQ(host->log->count("Instantiating Traitor"), 1);
  EXPECT_EQ(host->log->count("Instantiating Security"), 0);
  EXPECT_EQ(joiner->log->count("Instantiating Security"), 1);
  EXPECT_EQ(joiner->log->count("Instantiating Traitor"), 0);
  EXPECT_EQ(host->manager().gameType(), GameType::MultiplayerHost);
  EXPECT_EQ(joiner->manager().gameType(), GameType::MultiplayerClient);

  // The security starts at "kapSpawn"; the traitor on the floor inside a spawn area.
  Vec3 kap = joiner->find("kapSpawn")->position();
  Vec3 security = joiner->player(true)->position();
  // Only x and z are compared; the height is left open.
  EXPECT_NEAR(security.x, kap.x, 1e-4);
  EXPECT_NEAR(security.z, kap.z, 1e-4);
  Vec3 traitor = host->player(true)->position();
  // The absolute value covers both sides: x = -6.2 and x = 6.2 pass alike, while a spawn near the
  // middle fails.
  EXPECT_GT(std::abs(traitor.x), 5.9f) << "inside the west or the east area";
  // The expected height is 0.12, and the tolerance accepts 0.06 to 0.18.
  EXPECT_NEAR(traitor.y, 0.1f + 0.02f, 0.06f) << "on the floor's top, lifted by 0.02";

  // Each object has the same identity and owner on both clients.
  for (bool mine : {true, false}) {
    // Ownership is seen from opposite sides: the host's own object is the one that is not the
    // joiner's own. Hence mine here and !mine on the next line.
    auto* a = host->player(mine)->getComponent<NetworkView>();
    auto* b = joiner->player(!mine)->getComponent<NetworkView>();
    EXPECT_EQ(a->viewId(), b->viewId());
    EXPECT_EQ(a->ownerActor(), b->ownerActor());
  }
  // Both read the same outfit and the public rules, without a key.
  EXPECT_EQ(host->manager().traitorOutfitIndex, joiner->manager().traitorOutfitIndex);
  EXPECT_EQ(host->manager().outfits, joiner->manager().outfits);
  for (Client* c : {host, joiner}) {
    auto rules = GameplaySettings::singleton(*c->world);
    EXPECT_FALSE(rules->roomName.has_value());
    // Compared as JSON, so it is the contents that must agree, not the identity of the records.
    EXPECT_EQ(rules->ToJson(), GameplaySettings::PublicDefault()->ToJson());
    EXPECT_EQ(c->menu(), nullptr) << "the main menu is gone";
  }
}

// Four clients share one key's story: one hosts, one tries to host under the same key, one
// searches at random and one joins by the key.
TEST_F(NetGame, PrivateKeysAreExclusiveCarryTheRulesAndAreNeverFoundAtRandom) {
  Client& host = addClient();
  Client& rival = addClient();
  Client& seeker = addClient();
  Client& friendly = addClient();
  ASSERT_TRUE(runUntilAllConnected());
  GameplaySettings rules;
  // All the fields set here are checked on both clients at the end, the key by its absence, so a
  // field lost on the way through the room shows up.
  rules.roomName = "abc";
  rules.presetName = "PresetQuick";
  rules.timeLimit = 300;
  rules.blueAmount = 2;
  rules.greenAmount = 0;
  rules.allowHeadTurn = false;
  rules.uploadWarnings = std::make_shared<const std::vector<float>>(std::vector<float>{0.5f});
  rules.allowSpectators = true;
  rules.spectatorDelay = 30;
  // A true result means only that the request was accepted. The rival below gets true as well and
  // learns of its failure later, through the error list.
  ASSERT_TRUE(host.manager().Host(GameType::MultiplayerHost, rules));
  ASSERT_TRUE(runUntil([&] { return host.session().inRoom(); }));
  EXPECT_FALSE(host.session().room()->visible);
  EXPECT_EQ(host.session().room()->name, "abc");
  EXPECT_TRUE(host.log->contains("roomName: |abc|"));

  // A second host with the same key is sent back to the private game's settings.
  ASSERT_TRUE(rival.manager().Host(GameType::MultiplayerHost, rules));
  ASSERT_TRUE(runUntil([&] { return !rival.manager().shownErrors.empty(); }));
  EXPECT_TRUE(rival.log->contains("creating the room failed: "));
  EXPECT_EQ(rival.manager().shownErrors[0].error, Stringtable::GameplayMenu(*rival.world).KeyAlreadyExists());
  EXPECT_TRUE(rival.manager().shownErrors[0].goToPrivateMenuAfter);
  // The error must reach the menu component too, not just the manager's own list.
  ASSERT_EQ(rival.menu()->errors.size(), 1u);
  EXPECT_FALSE(rival.session().inRoom());

  // The invisible room is not found at random.
  seeker.manager().StartRandomSearch();
  // Seven seconds hold attempts at 0, 3 and 6. Asking for at least two failures leaves room for
  // the last answer to be outstanding.
  run(7);
  EXPECT_FALSE(seeker.session().inRoom());
  EXPECT_GE(seeker.log->count("Joining a random room failed. message: "), 2);
  // Ends the retries, so the seeker plays no part in the rest of the test.
  seeker.manager().StopJoin();

  // The same room that the search could not find is open to whoever names it.
  friendly.manager().TryJoinGame("abc");
  ASSERT_TRUE(runUntil([&] { return friendly.players().size() == 2 && host.players().size() == 2; }));
  EXPECT_TRUE(friendly.log->contains("Trying to join room: abc"));
  for (Client* c : {&host, &friendly}) {
    auto in = GameplaySettings::singleton(*c->world);
    EXPECT_FALSE(in->roomName.has_value()) << "the rebuilt record has no key";
    EXPECT_EQ(in->presetName, "PresetQuick");
    EXPECT_EQ(in->timeLimit, 300);
    EXPECT_EQ(in->blueAmount, 2);
    EXPECT_EQ(in->greenAmount, 0);
    EXPECT_FALSE(in->allowHeadTurn);
    // Dereferenced to compare the steps themselves; the two shared pointers belong to different
    // records.
    EXPECT_EQ(*in->uploadWarnings, std::vector<float>{0.5f});
    EXPECT_TRUE(in->allowSpectators);
    EXPECT_EQ(in->spectatorDelay, 30);
  }
}

// A watcher is tried against a room that refuses spectators, a key nobody hosts and a room that
// admits them, and each outcome has to differ.
TEST_F(NetGame, ASpectatorEntersByKeyWithoutAPlayerOfItsOwnWhereTheHostAllowsOne) {
  Client& open = addClient();
  Client& closed = addClient();
  Client& guest = addClient();
  Client& watcher = addClient();
  ASSERT_TRUE(runUntilAllConnected());
  GameplaySettings rules;
  // allowSpectators is left at its default here and the watcher is expected to be refused, so this
  // test also relies on the default being off.
  rules.roomName = "closed";
  ASSERT_TRUE(closed.manager().Host(GameType::MultiplayerHost, rules));
  // The same record is reused with a new key, so the two rooms differ only in key and spectator
  // permission.
  rules.roomName = "open";
  rules.allowSpectators = true;
  ASSERT_TRUE(open.manager().Host(GameType::MultiplayerHost, rules));
  ASSERT_TRUE(runUntil([&] { return open.session().inRoom() && closed.session().inRoom(); }));

  watcher.manager().TryWatchGame("closed");
  ASSERT_TRUE(runUntil([&] { return !watcher.manager().shownErrors.empty(); }));
  EXPECT_EQ(watcher.manager().shownErrors[0].error, Stringtable::MainMenu(*watcher.world).WatchRefused());
  // Without clearing, the next wait would end at once on the old error, and index 0 would still be
  // the refusal.
  watcher.manager().shownErrors.clear();
  watcher.manager().TryWatchGame("nobody");
  ASSERT_TRUE(runUntil([&] { return !watcher.manager().shownErrors.empty(); }));
  EXPECT_EQ(watcher.manager().shownErrors[0].error, Stringtable::MainMenu(*watcher.world).KeyInvalid());

  guest.manager().TryJoinGame("open");
  watcher.manager().TryWatchGame("open");
  // The watcher sees two player objects because the host and the guest each own one; it adds none
  // itself.
  ASSERT_TRUE(runUntil([&] { return watcher.players().size() == 2 && open.players().size() == 2; }));
  // Gives a wrongly created player object time to turn up before its absence is checked.
  run(1);
  EXPECT_EQ(watcher.player(true), nullptr) << "a spectator creates no player";
  EXPECT_EQ(watcher.sceneIndex(), NetworkMessages::StationSceneIndex);
  // Watchers are counted apart: three clients are in the room, yet it holds two players and one
  // watcher. The guest must see the same watcher count as the host.
  EXPECT_EQ(open.session().room()->playerCount(), 2);
  EXPECT_EQ(open.session().room()->watchers, 1);
  EXPECT_EQ(guest.session().room()->watchers, 1);
}

// The same call fails in two ways: offline at once with a fixed text, connected only after the
// service has answered.
TEST_F(NetGame, JoiningByKeyFailsWithKeyInvalidOrWrongKeyWhenOffline) {
  Client& c = addClient();
  // Not yet connected: the fixed text, not the table's.
  c.manager().TryJoinGame("abc");
  // No frame has run since the call, so the error must have been added within TryJoinGame itself.
  ASSERT_EQ(c.manager().shownErrors.size(), 1u);
  EXPECT_EQ(c.manager().shownErrors[0].error, "wrong key");
  ASSERT_TRUE(runUntil([&] { return c.manager().QVConnected; }));
  c.manager().TryJoinGame("nothing-here");
  // The list is not cleared here, so the service's answer is the second entry.
  ASSERT_TRUE(runUntil([&] { return c.manager().shownErrors.size() == 2; }));
  EXPECT_EQ(c.manager().shownErrors[1].error, Stringtable::MainMenu(*c.world).KeyInvalid());
  // Unlike a key already taken while hosting, a failed join does not send the player on to the
  // private menu.
  EXPECT_FALSE(c.manager().shownErrors[1].goToPrivateMenuAfter);
  EXPECT_TRUE(c.log->contains("Joining private room failed. message: "));
  EXPECT_EQ(c.sceneIndex(), 0);
}

TEST_F(NetGame, HostingOrSearchingWhileOfflineIsRefused) {
  Client& c = addClient();
  // No frame has run yet, so the client cannot be connected at this point.
  EXPECT_FALSE(c.manager().Host(GameType::MultiplayerHost, *GameplaySettings::PublicDefault()));
  c.manager().StartRandomSearch();
  run(0.1);
  // One error in total, the search's. The refused Host shows up only in its return value.
  ASSERT_EQ(c.manager().shownErrors.size(), 1u);
  EXPECT_EQ(c.manager().shownErrors[0].error, Stringtable::MainMenu(*c.world).NoInternet());
  // The search is turned down before a request is made, so not even the attempt is logged.
  EXPECT_FALSE(c.log->contains("Trying to join random room..."));
}

// Counts log lines to pin the rhythm of the search: an attempt at once, then one every three
// seconds until it succeeds or is stopped.
TEST_F(NetGame, RandomSearchRetriesEveryThreeSecondsUntilARoomAppearsAndStopJoinEndsIt) {
  Client& host = addClient();
  Client& seeker = addClient();
  ASSERT_TRUE(runUntil([&] { return host.manager().QVConnected && seeker.manager().QVConnected; }));
  seeker.manager().StartRandomSearch();
  run(10);  // attempts at 0, 3, 6 and 9 seconds
  EXPECT_EQ(seeker.log->count("Trying to join random room..."), 4);
  EXPECT_EQ(seeker.log->count("Joining a random room failed. message: "), 4);
  ASSERT_TRUE(host.manager().Host(GameType::MultiplayerHost, *GameplaySettings::PublicDefault()));
  // The limit is just over one interval, so the next regular retry has to find the new room.
  ASSERT_TRUE(runUntil([&] { return seeker.session().inRoom(); }, 3.5));
  ASSERT_TRUE(runUntil([&] { return seeker.players().size() == 2; }));

  // A second search, cancelled: no attempt follows.
  Client& late = addClient();
  ASSERT_TRUE(runUntil([&] { return late.manager().QVConnected; }));
  late.manager().StartRandomSearch();
  run(4);
  int attempts = late.log->count("Trying to join random room...");
  // Four seconds hold the attempts at 0 and 3.
  EXPECT_EQ(attempts, 2);
  late.manager().StopJoin();
  // Had the search gone on, this stretch would have held three more attempts, at 6, 9 and 12
  // seconds.
  run(10);
  EXPECT_EQ(late.log->count("Trying to join random room..."), attempts);
  EXPECT_FALSE(late.session().inRoom());
}

namespace {

// A connected client whose random search has sent its first request, not yet answered.
class RandomSearch : public NetGame {
 protected:
  // Returns in the gap between request and answer. The service steps before the clients in a
  // frame, so a request sent in this frame is read in the next one at the earliest.
  Client& seekerWithARequestOut() {
    Client& seeker = addClient();
    EXPECT_TRUE(runUntil([&] { return seeker.manager().QVConnected; }));
    seeker.manager().StartRandomSearch();
    // The request goes out on the next frame; its answer comes later.
    EXPECT_TRUE(runUntil([&] { return seeker.log->contains("Trying to join random room..."); }));
    return seeker;
  }
};

}  // namespace

// The answer to the cancelled request still arrives and is logged once, but must not schedule a
// retry. Eight seconds would have held two of them, at 3 and 6.
TEST_F(RandomSearch, AFailureArrivingAfterStopJoinDoesNotRestartTheSearch) {
  Client& seeker = seekerWithARequestOut();
  seeker.manager().StopJoin();
  run(8);
  EXPECT_EQ(seeker.log->count("Joining a random room failed. message: "), 1);
  EXPECT_EQ(seeker.log->count("Trying to join random room..."), 1);
}

// Two answers come back to one running search, and only one chain of retries may follow from them.
TEST_F(RandomSearch, ARestartWhileARequestIsOutKeepsOneRetryEveryThreeSeconds) {
  Client& seeker = seekerWithARequestOut();
  // Cancelled and started again before the first answer: two requests, two failures.
  seeker.manager().StopJoin();
  seeker.manager().StartRandomSearch();
  ASSERT_TRUE(runUntil([&] { return seeker.log->count("Joining a random room failed. message: ") == 2; }));
  run(10);  // retries at 3, 6 and 9 seconds, one each
  // Two requests before the wait and three retries during it make 5. If both failures had started
  // a chain of their own, the count would be 8.
  EXPECT_EQ(seeker.log->count("Trying to join random room..."), 2 + 3);
}

// The version separates players even when one knows the exact room name, so both ways in are
// tried.
TEST_F(NetGame, DifferentGameVersionsNeverMeet) {
  Client& host = addClient("1");
  Client& other = addClient("2");
  ASSERT_TRUE(runUntil([&] { return host.manager().QVConnected && other.manager().QVConnected; }));
  ASSERT_TRUE(host.manager().Host(GameType::MultiplayerHost, *GameplaySettings::PublicDefault()));
  ASSERT_TRUE(runUntil([&] { return host.session().inRoom(); }));
  other.manager().StartRandomSearch();
  // Long enough for attempts at 0, 3 and 6 seconds.
  run(7);
  EXPECT_FALSE(other.session().inRoom());
  // Stopped first, so that the search cannot interfere with the join by name.
  other.manager().StopJoin();
  other.manager().TryJoinGame(host.session().room()->name);
  ASSERT_TRUE(runUntil([&] { return !other.manager().shownErrors.empty(); }));
  // This is the first entry in the list, so the failed random attempts before it have shown the
  // player no error.
  EXPECT_EQ(other.manager().shownErrors[0].error, Stringtable::MainMenu(*other.world).KeyInvalid());
  // The host is still alone, so the refused client left no trace in the room.
  EXPECT_EQ(host.session().room()->playerCount(), 1);
}

// Runs the same departure twice, with only the host's replay flag differing, and expects another
// scene each time.
TEST_F(NetGame, WhenTheOtherPlayerLeavesTheRemainingOneGoesToTheMenuOrTheReplay) {
  struct Case {
    bool showReplay;
    const char* expectedScene;
  };
  for (Case tc : {Case{false, "MainMenu"}, Case{true, "Replay"}}) {
    SCOPED_TRACE(tc.expectedScene);
    // The old loop still knows the worlds destroyed here, so it is replaced before another frame
    // runs. The service's world must be added again, and first, to keep the stepping order; the
    // service itself carries over from the previous case.
    clients.clear();
    loop = HeadlessLoop();
    loop.add(service.world());
    auto [host, joiner] = startPublicMatch();
    host->manager().shouldShowReplay = tc.showReplay;
    joiner->manager().LeaveRoom();
    // Waiting for the log line first ties the scene change below to the other player's departure.
    ASSERT_TRUE(runUntil([&] { return host->log->contains("Other player left the room"); }));
    ASSERT_TRUE(runUntil([&] { return host->world->scenes().activeName() == tc.expectedScene; }));
    EXPECT_FALSE(host->session().inRoom());
    EXPECT_TRUE(host->manager().lastGameDisconnected) << "the menu reports the lost match";
    // The one who left goes to the menu in both cases; the replay flag was set on the host alone.
    EXPECT_TRUE(runUntil([&] { return joiner->sceneIndex() == 0; }));
    EXPECT_TRUE(host->players().empty());
  }
}

TEST_F(NetGame, ObjectsOfAPlayerWhoLeavesAreDestroyedOnTheOthers) {
  auto [host, joiner] = startPublicMatch();
  // Keep the host in the room: observe the destruction before it leaves too.
  int32_t joinerPlayer = joiner->player(true)->getComponent<NetworkView>()->viewId();
  ASSERT_TRUE(host->session().find(joinerPlayer));
  // Leaves through the session directly, not through the manager's LeaveRoom.
  joiner->session().leaveRoom();
  ASSERT_TRUE(runUntil([&] { return host->session().find(joinerPlayer) == nullptr; }));
  EXPECT_TRUE(host->player(true)) << "its own object goes only with the room";
}

// Takes the service away in the middle of a match, counts the attempts to reconnect while it is
// gone, then brings it back and checks that the attempts stop.
TEST_F(NetGame, LosingTheServiceSendsEveryoneToTheMenuAndTheyReconnectWhenItIsBack) {
  auto [host, joiner] = startPublicMatch();
  for (Client* c : {host, joiner})
    EXPECT_EQ(c->world->settings().getString(QVNetworkManager::kBestServerKey), "game");
  // The first connection is already in the log, so later counts are taken relative to this one.
  int before = host->log->count("Connecting to the server ");
  service.stop();
  ASSERT_TRUE(runUntil([&] { return !host->manager().QVConnected && !joiner->manager().QVConnected; }));
  ASSERT_TRUE(runUntil([&] { return host->sceneIndex() == 0 && joiner->sceneIndex() == 0; }));
  EXPECT_TRUE(host->log->contains(LogLevel::Warning, "Disconnected from the server: "));
  EXPECT_TRUE(host->manager().lastGameDisconnected);
  // The freshly loaded main menu hears "not connected" too.
  EXPECT_FALSE(host->manager().connectionReports.back());
  ASSERT_TRUE(host->menu());
  // back() on an empty vector is undefined, so the test stops here if the menu has heard nothing.
  ASSERT_FALSE(host->menu()->states.empty());
  EXPECT_FALSE(host->menu()->states.back());

  run(9.5);  // attempts at once, then every 3 seconds
  // The attempts at 0, 3, 6 and 9 seconds make four.
  EXPECT_EQ(host->log->count("Connecting to the server ") - before, 4);
  EXPECT_FALSE(host->world->settings().has(QVNetworkManager::kBestServerKey))
      << "deleted before each attempt";

  service.start();
  // Four seconds cover one full interval, so the next attempt has to succeed whenever in the cycle
  // the service returned.
  ASSERT_TRUE(runUntil([&] { return host->manager().QVConnected && joiner->manager().QVConnected; }, 4));
  EXPECT_TRUE(host->manager().connectionReports.back());
  EXPECT_EQ(host->world->settings().getString(QVNetworkManager::kBestServerKey), "game");
  ASSERT_TRUE(host->menu());
  EXPECT_TRUE(host->menu()->states.back());
  int connects = host->log->count("Connecting to the server ");
  // Two retry intervals fit in here, so a timer left running would raise the count.
  run(7);
  EXPECT_EQ(host->log->count("Connecting to the server "), connects) << "no attempt once connected";
}

// A joiner must refuse a room whose properties have a missing entry, a wrong type or a value out
// of bounds, and must keep the rules it already had.
TEST_F(NetGame, ARoomWhoseRulesCannotBeReadIsLeftForTheMainMenu) {
  struct Case {
    const char* what;
    // Changes one entry of an otherwise valid set, so the refusal can only come from that entry.
    std::function<void(net::Properties&)> spoil;
    // Must be different in each case: the joiner's log grows across all of them, and a repeated
    // text would satisfy the wait before the join had happened.
    const char* logged;
  };
  std::vector<Case> cases = {
      {"missing", [](net::Properties& p) { p.erase("carryLimit"); }, "\"carryLimit\" is missing"},
      {"float for int", [](net::Properties& p) { p["timeLimit"] = 300.0f; }, "\"timeLimit\" is float"},
      {"int for bool", [](net::Properties& p) { p["allowHeadTurn"] = int32_t(1); }, "\"allowHeadTurn\" is int"},
      {"string for floats", [](net::Properties& p) { p["uploadWarnings"] = std::string("0.4"); },
       "\"uploadWarnings\" is string"},
      {"outfit out of range", [](net::Properties& p) { p["traitorOutfitIndex"] = int32_t(7); },
       "\"traitorOutfitIndex\" is 7"},
      // Values the host chooses and this client pays for: a display slot per
      // accusation, a body per crew member; a goal of 0 ends the match before
      // the security's player exists.
      {"accusations beyond the menu", [](net::Properties& p) { p["allowedAccusations"] = int32_t(200000); },
       "\"allowedAccusations\" is 200000"},
      {"a crowd", [](net::Properties& p) { p["greenAmount"] = int32_t(5000); }, "\"greenAmount\" is 5000"},
      {"no upload goal", [](net::Properties& p) { p["uploadGoal"] = int32_t(0); }, "\"uploadGoal\" is 0"},
      {"negative upload goal", [](net::Properties& p) { p["uploadGoal"] = int32_t(-500); },
       "\"uploadGoal\" is -500"},
      {"no time", [](net::Properties& p) { p["timeLimit"] = int32_t(0); }, "\"timeLimit\" is 0"},
      {"int for spectators", [](net::Properties& p) { p["allowSpectators"] = int32_t(1); },
       "\"allowSpectators\" is int"},
      {"a delay past the bound", [](net::Properties& p) { p["spectatorDelay"] = int32_t(3600); },
       "\"spectatorDelay\" is 3600"},
      {"endless warnings", [](net::Properties& p) { p["uploadWarnings"] = net::FloatArray(120, 0.5f); },
       "\"uploadWarnings\" holds 120 steps"},
  };
  Client& joiner = addClient();
  ASSERT_TRUE(runUntil([&] { return joiner.manager().QVConnected; }));
  // Taken once before the first case and compared after each, so no refused room may replace the
  // record, not even for a later case.
  auto before = GameplaySettings::singleton(*joiner.world);
  int n = 0;
  for (auto& tc : cases) {
    SCOPED_TRACE(tc.what);
    // A host that is not this game: a bare client writing its own properties.
    auto host = net::NetClient::inMemory(hub);
    // This host is not in the loop. Each wait below therefore polls it by hand, moving its clock
    // on by a sixtieth of a second per check.
    double t = 0;
    host->connect("game", "1");
    ASSERT_TRUE(runUntil([&] { host->poll(t += 1.0 / 60); return host->isConnected(); }));
    net::RoomOptions options;
    // A fresh name for each case, broken0, broken1 and so on, so a room left over from the
    // previous one cannot clash.
    options.name = "broken" + std::to_string(n++);
    options.properties = RoomProperties::Build(GameplaySettings(), 1);
    // Applied after Build and before createRoom, so the room has the broken value from its first
    // moment.
    tc.spoil(options.properties);
    host->createRoom(options);
    ASSERT_TRUE(runUntil([&] { host->poll(t += 1.0 / 60); return host->inRoom(); }));

    size_t errorsBefore = joiner.manager().shownErrors.size();
    joiner.manager().TryJoinGame(options.name);
    // This wait has to come first: inRoom() is also false before the join, so the next wait alone
    // could pass without anything having happened.
    ASSERT_TRUE(runUntil([&] { host->poll(t += 1.0 / 60); return joiner.log->contains(tc.logged); }));
    ASSERT_TRUE(runUntil([&] { host->poll(t += 1.0 / 60); return !joiner.session().inRoom(); }));
    // Leaves time for a late scene load or a second error to appear before the checks below.
    run(0.5);
    EXPECT_TRUE(joiner.log->contains(LogLevel::Error, "its rules cannot be read"));
    EXPECT_EQ(joiner.sceneIndex(), 0) << "never loads the station";
    EXPECT_EQ(GameplaySettings::singleton(*joiner.world), before) << "the rules in force stay";
    // The list keeps the errors of earlier cases, so exactly one more is expected for this one.
    ASSERT_EQ(joiner.manager().shownErrors.size(), errorsBefore + 1);
    EXPECT_EQ(joiner.manager().shownErrors.back().error, Stringtable::MainMenu(*joiner.world).KeyInvalid())
        << "joined by key, the key's error";
  }
}
