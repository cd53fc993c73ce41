#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "engine/core/world.h"
#include "engine/net/objects/network_session.h"
#include "engine/net/transport/memory_transport.h"
#include "src/core/gameplay_settings.h"
#include "src/core/match_progress.h"
#include "src/crew/bot_aussehen.h"
#include "src/interaction/interakt_besatzung.h"
#include "src/interaction/spieler_interakt.h"
#include "src/net/qv_network_manager.h"
#include "src/replay/replay_file.h"
#include "src/replay/replay_manager.h"
#include "tests/replay/replay_fixture.h"

using Interaktion::Interakt_Besatzung;
using Interaktion::SpielerInterakt;
using Kind = ReplayManager::MovableTypes;

namespace {

// The match state as the recorder reads it: only the uploaded amount.
struct FakeMatch : qv::Component, MatchProgress {
  float uploaded = 0;
  void awake() override { MatchProgress::setCurrent(world(), this); }
  float SaboteurProgress() const override { return uploaded; }
  void SetSaboteurProgress(float value) override { uploaded = value; }
  int nextMessageStep() const override { return 0; }
  int nextMessageStepIdx() const override { return 0; }
  int wrongAccusations() const override { return 0; }
  void SetWrongAccusations(int) override {}
  void GameOver(bool, const std::string&) override {}
  void TraitorAccused() override {}
};

// A station of a client in one world: the recorder, the match state, the
// connection manager (which never reaches a service), crew members and players.
class RecordedStation {
 public:
  RecordedStation() {
    qv::WorldOptions o;
    o.platform.logToConsole = false;
    o.platform.logToFile = false;
    o.platform.persistentSettings = false;
    // Its own: a recording whose match ends is written there.
    o.platform.dataFolder = replay_test::freshFolder("station");
    world = std::make_unique<qv::World>(o);
    log = world->log().capture();
    qv::NetworkSession::of(*world).setClientFactory(qv::NetworkSession::memoryFactory(hub));
    network = world->createObject("QVNetworkManager")->addComponent<QVNetworkManager>();
    match = world->createObject("PlayerMessages")->addComponent<FakeMatch>();
    recorder = world->createObject("ReplayManager")->addComponent<ReplayManager>();
    for (BotColors c : {BotColors::Blue, BotColors::Green, BotColors::Yellow}) looks[int(c)].color = c;
  }

  // Makes a crew member whose look points into the station's looks array, the place its colour
  // comes from. Members of one colour share the same entry.
  qv::SceneObject* crew(const std::string& name, BotColors color, qv::Vec3 at) {
    qv::SceneObject* o = world->createObject(name);
    o->setPosition(at);
    o->addComponent<Interakt_Besatzung>()->aussehen = &looks[int(color)];
    return o;
  }
  // Makes a player body with the given role. With onSecurityClient a traitor also gets the crew
  // component, marked as saboteur, and the recorder must not list it a second time as a crew
  // member.
  qv::SceneObject* player(const std::string& name, bool traitor, qv::Vec3 at, bool onSecurityClient = false) {
    qv::SceneObject* o = world->createObject(name);
    o->setPosition(at);
    auto* driver = o->addComponent<SpielerInterakt>();
    driver->istSaboteur = traitor;
    // The security's client sees the traitor as a crew member too.
    if (traitor && onSecurityClient) o->addComponent<Interakt_Besatzung>()->istSaboteur = true;
    return o;
  }
  // Turns seconds into frames at 60 a second. Adding 0.5 rounds to the nearest frame, because a
  // product such as 1.1 * 60 may fall just below a whole number and would lose a frame when cut.
  void run(double seconds) {
    for (int i = 0, n = int(seconds * 60 + 0.5); i < n; ++i) world->frame();
  }

  // Declared before the world and so destroyed after it, since the session's client factory was
  // made from this hub.
  qv::net::MemoryHub hub;
  std::unique_ptr<qv::World> world;
  std::shared_ptr<qv::LogCapture> log;
  // These three point at components that live in the world, so they are good only as long as it
  // is.
  QVNetworkManager* network;
  FakeMatch* match;
  ReplayManager* recorder;
  BotAussehen looks[3];
};

}  // namespace

// The players exist from the start, but recording waits for crew. The crew found by a retry are
// fixed at that moment: the green one made afterwards is never added.
TEST(ReplayManager, WaitsForTheCrewAndTracksThemThenThePlayers) {
  RecordedStation s;
  s.player("MeinPlayer", false, {0, 1, 0});
  s.player("PlayerMultiplayer(Clone)", true, {2, 1, 0}, true);
  s.recorder->startTracking();
  EXPECT_TRUE(s.log->contains("start tracking"));
  s.run(2.5);
  EXPECT_TRUE(s.recorder->positionUpdates.empty());
  s.crew("Bot Blue", BotColors::Blue, {1, 0, 1});
  s.crew("Bot Yellow", BotColors::Yellow, {3, 0, 1});
  s.run(1);  // the next retry finds them
  s.crew("Bot Green late", BotColors::Green, {5, 0, 1});
  s.run(3.2);
  // Crew come first, then players, each in the order they were created. The traitor appears once
  // although it also carries the crew component.
  EXPECT_EQ(s.recorder->movableInfos,
            (std::vector<Kind>{Kind::botBlue, Kind::botYellow, Kind::security, Kind::saboteur}));
  ASSERT_FALSE(s.recorder->positionUpdates.empty());
  EXPECT_EQ(s.recorder->positionUpdates.begin()->first, 0);
  for (const auto& [key, positions] : s.recorder->positionUpdates) EXPECT_EQ(positions.size(), 4u) << key;
  // Keys without gaps, the same in both dictionaries, lastUpdateTime the next one.
  int expected = 0;
  // Comparing with a counter proves that keys start at 0 and have no gaps. After the loop the
  // counter is the number of samples, which is also the next key.
  for (const auto& [key, progress] : s.recorder->progressUpdates) EXPECT_EQ(key, expected++);
  EXPECT_EQ(s.recorder->positionUpdates.size(), s.recorder->progressUpdates.size());
  EXPECT_EQ(s.recorder->lastUpdateTime, expected);
  EXPECT_EQ(std::string(ReplayManager::MovableTypeName(Kind::botGreen)), "botGreen");
}

// Covers the three kinds of height: crew as they are, a player lowered by one, and a player body
// driven by a bot, which is not lowered.
TEST(ReplayManager, PlayersAreRecordedOneMetreLowerThanTheirObjects) {
  RecordedStation s;
  s.crew("Bot", BotColors::Green, {1, 0.25f, 2});
  s.player("MeinPlayer", true, {4, 1.05f, 5});
  qv::SceneObject* bot = s.player("Autopilot body", false, {6, 1, 7});
  bot->getComponent<SpielerInterakt>()->isBot = true;
  s.recorder->startTracking();
  s.run(0.1);
  const std::vector<qv::Vec3>& first = s.recorder->positionUpdates.at(0);
  ASSERT_EQ(first.size(), 3u);
  EXPECT_EQ(first[0], (qv::Vec3{1, 0.25f, 2}));
  // 1.05 - 1 is not exact in floats, hence the tolerance; the other two positions are stored
  // unchanged and can be compared exactly.
  EXPECT_NEAR(first[1].y, 0.05f, 1e-5);
  EXPECT_EQ(first[2], (qv::Vec3{6, 1, 7}));
}

TEST(ReplayManager, SamplesTheTraitorsData) {
  RecordedStation s;
  s.crew("Bot", BotColors::Blue, {});
  qv::SceneObject* traitor = s.player("MeinPlayer", true, {});
  s.match->uploaded = 300;
  traitor->getComponent<SpielerInterakt>()->setCurrentData(120.5f);
  s.recorder->startTracking();  // the crew are there: the first sample at once
  // Changed after sample 0 was taken, so key 0 must keep 300 and 120.5 while key 1, a second
  // later, gets 450 and 0.
  s.match->uploaded = 450;
  traitor->getComponent<SpielerInterakt>()->setCurrentData(0);
  s.run(1.1);
  EXPECT_FLOAT_EQ(s.recorder->progressUpdates.at(0).uploadedData, 300);
  EXPECT_FLOAT_EQ(s.recorder->progressUpdates.at(0).carryData, 120.5f);
  EXPECT_FLOAT_EQ(s.recorder->progressUpdates.at(1).uploadedData, 450);
  EXPECT_FLOAT_EQ(s.recorder->progressUpdates.at(1).carryData, 0);
}

// Events before, during and after the wait for crew show which stamp they get. Before the first
// sample the next key is still 0.
TEST(ReplayManager, EventsAreStampedWithTheNextSampleKey) {
  RecordedStation s;
  qv::SceneObject* stranger = s.world->createObject("Not tracked");
  s.recorder->setInitialTraitorColor(BotColors::Yellow);
  s.recorder->AddUploadWarning();  // before any recording
  s.recorder->startTracking();
  // startTracking() drops the warning that was added before it.
  EXPECT_TRUE(s.recorder->uploadWarnings.empty());
  s.recorder->AddColorChange(BotColors::Green);  // before the first sample: no crew yet
  qv::SceneObject* first = s.crew("Bot A", BotColors::Blue, {});
  qv::SceneObject* second = s.crew("Bot B", BotColors::Green, {});
  // The first attempt at 0 seconds finds nobody, so sampling begins at 1 second. The samples from
  // second 1 to second 42 are keys 0 to 41, and the spare half second keeps the test away from a
  // boundary.
  s.run(42.5);  // found after a second, then samples 0 to 41
  ASSERT_EQ(s.recorder->lastUpdateTime, 42);
  s.recorder->AddUploadWarning();
  s.recorder->AddAccusation(second, false);
  s.recorder->AddAccusation(stranger, false);
  s.recorder->AddAccusation(nullptr, false);
  s.recorder->AddAccusation(first, true);
  EXPECT_EQ(s.recorder->uploadWarnings, std::vector<int32_t>{42});
  ASSERT_EQ(s.recorder->accusations.size(), 4u);
  // Only the second crew member has index 1. An object that is not tracked and a null one both
  // fall back to index 0, the same as the first crew member.
  const int expectedIndex[] = {1, 0, 0, 0};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(s.recorder->accusations[i].movableIndex, expectedIndex[i]) << i;
    EXPECT_FLOAT_EQ(s.recorder->accusations[i].time, 42);
  }
  EXPECT_TRUE(s.recorder->accusations[3].success);
  // The first entry is the initial colour, written by startTracking(); the second is the change
  // made while waiting for crew.
  ASSERT_EQ(s.recorder->colorChanges.size(), 2u);
  EXPECT_EQ(s.recorder->colorChanges[0].newColor, BotColors::Yellow);
  EXPECT_FLOAT_EQ(s.recorder->colorChanges[0].time, 0);
  EXPECT_FLOAT_EQ(s.recorder->colorChanges[1].time, 0);
}

TEST(ReplayManager, AccusationsAfterTheEndAreNotRecorded) {
  RecordedStation s;
  qv::SceneObject* bot = s.crew("Bot", BotColors::Blue, {});
  s.recorder->startTracking();
  s.run(2.5);
  s.recorder->AddAccusation(bot, false);
  s.network->shouldShowReplay = true;  // the end message was handled
  s.recorder->AddAccusation(bot, false);
  s.recorder->AddAccusation(nullptr, true);
  ASSERT_EQ(s.recorder->accusations.size(), 1u);
  EXPECT_FALSE(s.recorder->accusations[0].success);
}

// Rules without crew: nobody to wait for, the players are recorded from the start.
TEST(ReplayManager, WithoutCrewThePlayersAreRecorded) {
  RecordedStation s;
  auto rules = GameplaySettings::PublicDefault();
  rules->blueAmount = rules->greenAmount = rules->yellowAmount = 0;
  GameplaySettings::setSingleton(*s.world, rules);
  s.player("MeinPlayer", true, {0, 1, 0});
  s.player("PlayerMultiplayer(Clone)", false, {2, 1, 0});
  s.recorder->startTracking();
  s.run(2.5);
  EXPECT_EQ(s.recorder->movableInfos, (std::vector<Kind>{Kind::saboteur, Kind::security}));
  EXPECT_EQ(s.recorder->lastUpdateTime, 3);
  EXPECT_EQ(s.recorder->positionUpdates.size(), 3u);
}

// The traitor may change clothes as often as its messages get through (a
// hostile client a thousand times a second): the recording keeps one change
// a second, the last, which is all the playback shows, so that its file
// stays within what a replay may hold and reads back.
TEST(ReplayManager, ChangesOfColourWithinOneSecondKeepTheLast) {
  RecordedStation s;
  s.crew("Bot", BotColors::Blue, {});
  s.recorder->setInitialTraitorColor(BotColors::Blue);
  s.recorder->startTracking();
  s.recorder->AddColorChange(BotColors::Yellow);  // stamped 1: the crew were there, sample 0 is taken
  s.run(3.5);
  const BotColors cycle[] = {BotColors::Green, BotColors::Yellow, BotColors::Blue};
  for (int second = 0; second < 3; ++second) {
    for (size_t i = 0; i < kMaxReplayEvents; ++i) s.recorder->AddColorChange(cycle[(i + size_t(second)) % 3]);
    s.run(1);
  }
  s.recorder->AddColorChange(BotColors::Blue);  // the colour already worn
  const std::vector<std::pair<float, BotColors>> expected = {
      {0, BotColors::Blue}, {1, BotColors::Yellow}, {4, BotColors::Green}, {5, BotColors::Yellow}, {6, BotColors::Blue}};
  std::vector<std::pair<float, BotColors>> kept;
  for (const ReplayColorChange& c : s.recorder->colorChanges) kept.emplace_back(c.time, c.newColor);
  EXPECT_EQ(kept, expected);

  ReplayFile file;
  file.role = "security";
  file.rules = GameplaySettings::PublicDefault();
  file.recording = ReplayRecording::of(*s.recorder);
  std::string error;
  EXPECT_TRUE(replayFromJson(replayToJson(file), error)) << error;
}

TEST(ReplayManager, AColourOutsideTheCrewColoursIsRefused) {
  RecordedStation s;
  s.recorder->startTracking();
  s.recorder->AddColorChange(BotColors(7));
  // The one entry is the initial colour, so the refused colour has added nothing.
  EXPECT_EQ(s.recorder->colorChanges.size(), 1u);
  EXPECT_TRUE(s.log->contains(qv::LogLevel::Error, "colour 7"));
}

// Normally lastUpdateTime is one past the last key. The closing sample is the exception: it is
// stored under 5 and lastUpdateTime stays at 5.
TEST(ReplayManager, EndOfMatchTakesOneFinalSampleWithTheLastKey) {
  RecordedStation s;
  s.crew("Bot", BotColors::Blue, {});
  s.recorder->startTracking();
  s.run(4.5);  // samples 0..4
  ASSERT_EQ(s.recorder->lastUpdateTime, 5);
  s.network->shouldShowReplay = true;
  // Time goes from 4.5 to 5.1 seconds and so passes the sample due at 5. The further 5 seconds
  // show that nothing follows it.
  s.run(0.6);  // the final pass at 5
  s.run(5);
  EXPECT_EQ(s.recorder->lastUpdateTime, 5);
  EXPECT_EQ(s.recorder->positionUpdates.size(), 6u);
  EXPECT_EQ(s.recorder->positionUpdates.rbegin()->first, 5);
}

// The other player leaving at once after the end takes this client to its
// replay screen, and away from the station, before the recorder's last pass:
// the recording is kept in its file all the same.
TEST(ReplayManager, AMatchWhoseStationGoesRightAfterItsEndIsStillWritten) {
  RecordedStation s;
  qv::SceneObject* bot = s.crew("Bot", BotColors::Blue, {});
  s.recorder->startTracking();
  s.run(2.5);  // samples 0 to 2
  s.network->shouldShowReplay = true;  // the end message was handled
  s.world->destroy(bot);               // and the room was left with the station
  s.run(2);
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(replayFolder(*s.world), ec)) files.push_back(e.path());
  ASSERT_EQ(files.size(), 1u);
  std::string error;
  std::optional<ReplayFile> file = readReplayFile(files[0].string(), error);
  ASSERT_TRUE(file) << error;
  EXPECT_TRUE(file->recording == ReplayRecording::of(*s.recorder));
  EXPECT_EQ(file->recording.positionUpdates.size(), 3u);
}

TEST(ReplayManager, RecordingStopsWhenItsSceneGoes) {
  RecordedStation s;
  qv::SceneObject* bot = s.crew("Bot", BotColors::Blue, {});
  s.recorder->startTracking();
  s.run(2.5);
  s.world->destroy(bot);
  s.run(3);
  EXPECT_EQ(s.recorder->lastUpdateTime, 3);
  EXPECT_EQ(s.recorder->positionUpdates.size(), 3u);
}

TEST(ReplayManager, ASecondMatchReplacesTheWholeRecording) {
  RecordedStation s;
  qv::SceneObject* bot = s.crew("Bot", BotColors::Blue, {});
  s.recorder->startTracking();
  s.run(3.5);
  s.recorder->AddAccusation(bot, false);
  s.recorder->AddColorChange(BotColors::Green);
  s.recorder->AddUploadWarning();
  // A copy by value, so it keeps its entry when the recorder clears its own list for the second
  // match.
  std::vector<Accusation> firstMatch = s.recorder->accusations;

  s.recorder->initialTraitorColor = BotColors::Green;
  // Resets every list and takes sample 0 in the same call, so each dictionary has one entry and
  // the next key is 1.
  s.recorder->startTracking();  // the crew are there: sample 0 at once
  EXPECT_EQ(s.recorder->lastUpdateTime, 1);
  EXPECT_TRUE(s.recorder->accusations.empty());
  EXPECT_TRUE(s.recorder->uploadWarnings.empty());
  EXPECT_EQ(s.recorder->progressUpdates.size(), 1u);
  EXPECT_EQ(s.recorder->positionUpdates.size(), 1u);
  ASSERT_EQ(s.recorder->colorChanges.size(), 1u);
  EXPECT_EQ(s.recorder->colorChanges[0].newColor, BotColors::Green);
  EXPECT_EQ(firstMatch.size(), 1u);
  // Adds keys 1 and 2 to the sample already there, which makes three. A first pass still running
  // would add more.
  s.run(2.5);
  // One sampling pass: the first match's pass ended with its recording.
  EXPECT_EQ(s.recorder->lastUpdateTime, 3);
  EXPECT_EQ(s.recorder->positionUpdates.size(), 3u);
}

// The recorder belongs to no scene, shown by scene() being -1, and a second one gives way to it.
TEST(ReplayManager, OneRecorderSurvivesSceneLoads) {
  RecordedStation s;
  EXPECT_EQ(ReplayManager::rm(*s.world), s.recorder);
  EXPECT_EQ(s.recorder->object().scene(), -1);
  qv::SceneObject* later = s.world->createObject("ReplayManager");
  later->addComponent<ReplayManager>();
  // A few frames let the surplus recorder disappear before the components are counted.
  s.run(0.1);
  EXPECT_EQ(ReplayManager::rm(*s.world), s.recorder);
  EXPECT_EQ(s.world->findComponents<ReplayManager>().size(), 1u);
  // Looking it up through the MatchRecorder interface has to lead to the same object as rm().
  EXPECT_EQ(MatchRecorder::find(*s.world, "test"), s.recorder);
}
