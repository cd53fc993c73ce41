// Terminals, transmitters and crew members: their steps, hints, messages and
// outlines, and the remote calls whose values they refuse.
#include <cmath>
#include <limits>

#include "engine/audio/audio_system.h"
#include "tests/interaction/interaction_fixture.h"

namespace interaction_test {
namespace {

// NaN fails every ordered comparison, so a range check that only asks whether a value is too small
// or too large would let it pass. The remote call test below sends it for that reason.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Holds "Interact" for the given frames and lets go.
void hold(InteractionWorld& w, int frames) {
  // The key goes up only after the last frame, so all the given frames run with it held. What
  // follows the call starts with the key released.
  w.input->hold("Interact");
  w.frames(frames);
  w.input->release("Interact");
}

// One step at 60 Hz and speed 50 would move 50 / 60 = 0.83 units. The first row has room for only
// 0.5 and the third has only 0.3 left, so each row shows a different bound cutting the step, or no
// step at all.
TEST(Download, StopsAtTheCarryLimitAndAtAnEmptyTerminalExactly) {
  struct Case {
    const char* what;
    float available, speed, carried;
    int limit;
    float carriedAfter, availableAfter;
  };
  for (const Case& c : {
           Case{"carry limit caps the step", 1000, 50, 999.5f, 1000, 1000, 999.5f},
           Case{"at the limit nothing moves", 1000, 50, 1000, 1000, 1000, 1000},
           Case{"an almost empty terminal gives all it has", 0.3f, 50, 10, 1000, 10.3f, 0},
           Case{"an empty terminal gives nothing", 0, 50, 10, 1000, 10, 0},
       }) {
    SCOPED_TRACE(c.what);
    InteractionWorld w;
    GameplaySettings::singleton(*w.world)->carryLimit = c.limit;
    auto* terminal = w.place<Interakt_Sammel>("Terminal A", 2, 0, [&](Interakt_Sammel& t) {
      t.AvailableData = c.available;
      t.sammelSpeed = c.speed;
    });
    w.player->setCurrentData(c.carried);
    // This frame sets the delta time that the direct call below uses. The key is not held, so the
    // frame itself moves no data.
    w.world->frame(1.0 / 60.0);
    terminal->InteraktionAufladen(*w.player);
    EXPECT_FLOAT_EQ(w.player->currentData(), c.carriedAfter);
    EXPECT_FLOAT_EQ(terminal->AvailableData, c.availableAfter);
    // This holds in the rows where nothing moves as well.
    EXPECT_FLOAT_EQ(terminal->lastUsedTimer, 1) << "every step restarts the broadcast delay";
  }
}

TEST(Download, AFullTerminalEmptiesInTwentySecondsWhereTheCarryLimitAllows) {
  InteractionWorld w;
  GameplaySettings::singleton(*w.world)->carryLimit = 2000;
  auto* terminal = w.place<Interakt_Sammel>("Terminal A", 2);
  // With 1000 units in the terminal and a carry limit of 2000 the progress starts at one half; it
  // reaches 1 when the last unit has gone.
  EXPECT_FLOAT_EQ(terminal->ladeFortschritt(), 0.5f);
  w.frames(1);
  // 1000 units in 20 s are 50 a second. The 5 spare frames absorb rounding, and they also show
  // that an empty terminal adds nothing more to the load.
  hold(w, 20 * 60 + 5);
  EXPECT_NEAR(w.player->currentData(), 1000, 0.05);
  EXPECT_EQ(terminal->AvailableData, 0.0f);
  EXPECT_EQ(terminal->ladeFortschritt(), 1);
}

TEST(Download, ALoadThatEndsBesideAWholeUnitSnapsToIt) {
  InteractionWorld w;
  // Speed 60 makes a 60 Hz frame worth one unit, so the sums can be followed by hand: 9.99999 + 1
  // is 10.99999 and snaps to 11, while 10.25 + 1 stays at 11.25.
  auto* terminal = w.place<Interakt_Sammel>("Terminal A", 2, 0, [](Interakt_Sammel& t) { t.sammelSpeed = 60; });
  w.frames(1);
  w.player->setCurrentData(9.99999f);
  terminal->InteraktionAufladen(*w.player);  // one frame: 1 unit
  EXPECT_EQ(w.player->currentData(), 11.0f);
  w.player->setCurrentData(10.25f);
  terminal->InteraktionAufladen(*w.player);
  EXPECT_EQ(w.player->currentData(), 11.25f) << "far from a whole unit it stays";
}

TEST(Download, SecurityCannotDownloadAndReadsTheRemainingData) {
  InteractionWorld w(GameType::MultiplayerClient, /*traitor=*/false);
  auto* terminal = w.place<Interakt_Sammel>("Terminal A", 2);
  terminal->AvailableData = 733.6f;
  w.frames(1);
  // Half a second of holding the key, which would drain a terminal for the traitor, must leave the
  // amount exactly as it was. The hint then rounds 733.6 to 734.
  hold(w, 30);
  EXPECT_EQ(terminal->AvailableData, 733.6f);
  EXPECT_EQ(terminal->GetHinweis(*w.player), "734/1000");
  EXPECT_EQ(terminal->GetImageForMobile(*w.player), nullptr);
}

TEST(Download, TraitorHintsNameEmptyTerminalsFullLoadsAndTheSpeedWhileHeld) {
  InteractionWorld w;
  auto* terminal = w.place<Interakt_Sammel>("Terminal A", 2, 0, [](Interakt_Sammel& t) { t.sammelSpeed = 12.5f; });
  w.frames(1);
  terminal->AvailableData = 733.6f;
  EXPECT_EQ(terminal->GetHinweis(*w.player), "Download data\n734/1000 ");
  w.input->hold("Interact");
  w.frames(1);
  // The frame's step takes 12.5 / 60 = 0.21 units and leaves about 733.39, which would read 733.
  // The 734 therefore proves that the text was made from the amount before the step.
  EXPECT_EQ(w.hint->text, "Download data\n734/1000 (12.5 D/s)") << "the hint is taken before the step";
  w.input->release("Interact");
  w.frames(1);
  // Half a unit already counts as no data in the hint, although the download itself would still
  // take it, as the almost empty terminal in the first test shows.
  terminal->AvailableData = 0.5f;
  EXPECT_EQ(terminal->GetHinweis(*w.player), "<color=red>No data available</color>");
  terminal->AvailableData = 500;
  // The terminal holds 500 units here, so the full load alone brings up this hint.
  w.player->setCurrentData(1000);
  EXPECT_EQ(terminal->GetHinweis(*w.player), "<color=red>Upload data first</color>");
}

// Each step sets the delay back to one second, and only when it runs out is the amount sent. The
// two loads lie half a second apart, so the first one never gets its own message.
TEST(Download, RemainingDataGoesToAllClientsOnceASecondAfterTheLastStep) {
  InteractionWorld w;
  auto* terminal = w.place<Interakt_Sammel>("Terminal A", 2);
  std::vector<std::pair<std::string, float>> synced;
  NetworkMessages::RpcSyncAvailableData.handle(*w.view, nullptr, [&](const std::string& name, float data, int32_t) {
    synced.emplace_back(name, data);
  });
  w.frames(1);
  hold(w, 30);
  w.run(0.5);
  hold(w, 30);  // a pause under a second postpones the broadcast
  // 0.9 s after the last step is still too early, and 0.2 s more passes the full second. The 3 s
  // at the end show that one message is not followed by others while the terminal rests.
  w.run(0.9);
  EXPECT_TRUE(synced.empty());
  w.run(0.2);
  ASSERT_EQ(synced.size(), 1u);
  EXPECT_EQ(synced[0].first, "Terminal A");
  EXPECT_FLOAT_EQ(synced[0].second, terminal->AvailableData);
  w.run(3);
  EXPECT_EQ(synced.size(), 1u);
}

// Totals moved frame by frame end where a 60 Hz run ends, at every frame rate
// and with uneven frames: a terminal emptied to 0, its load carried and then
// uploaded in full. Float sums of per-frame amounts used to stop short (799.98
// of 800 at 90 Hz, a terminal keeping 0.25 units at 240 Hz).
TEST(DataFlow, LoadsEndAtTheSameTotalsAtEveryFrameRate) {
  struct Totals {
    float carriedAfterDownload, leftInTerminal, uploaded, carriedAfterUpload;
    bool operator==(const Totals&) const = default;
  };
  struct Load {
    float available, downloadSpeed, uploadSpeed;
    int carryLimit;
  };
  // Plays one download and one upload at a given frame rate and returns the totals. The steps are
  // called directly and the key is never held, so each frame makes exactly one step.
  auto play = [](const Load& load, double hz, double jitter, uint64_t seed) {
    InteractionWorld w;
    auto rules = GameplaySettings::singleton(*w.world);
    rules->carryLimit = load.carryLimit;
    // The goal lies above the largest load carried here, 1000 units, so it never cuts an upload
    // short.
    rules->uploadGoal = 2000;
    auto* terminal = w.place<Interakt_Sammel>("Terminal A", 2, 0, [&](Interakt_Sammel& t) {
      t.AvailableData = load.available;
      t.sammelSpeed = load.downloadSpeed;
    });
    auto* sender = w.place<Interakt_Sender>("Sender A", 2, 3, [&](Interakt_Sender& s) { s.sendSpeed = load.uploadSpeed; });
    qv::Random random(seed);
    // Jitter stretches or shortens each frame by a random share: 0.3 at 30 Hz gives frames of
    // about 23 to 43 ms.
    auto frame = [&] { w.world->frame((1.0 / hz) * (1 + random.range(-float(jitter), float(jitter)))); };
    frame();
    // Twice the nominal time and 5 s more, about 32 s for 800 units at speed 60. A transfer that
    // stalls just short of its end then leaves the loop and fails the comparisons instead of
    // running for ever.
    double seconds = 0, limit = 2 * load.available / load.downloadSpeed + 5;
    while (terminal->AvailableData > 0 && w.player->currentData() < float(load.carryLimit) && seconds < limit) {
      frame();
      seconds += w.world->time().deltaTime;
      terminal->InteraktionAufladen(*w.player);
    }
    Totals t{w.player->currentData(), terminal->AvailableData, 0, 0};
    seconds = 0;
    limit = 2 * load.available / load.uploadSpeed + 5;
    while (w.player->currentData() > 0 && seconds < limit) {
      frame();
      seconds += w.world->time().deltaTime;
      sender->InteraktionAufladen(*w.player);
    }
    t.uploaded = w.match->progress;
    t.carriedAfterUpload = w.player->currentData();
    return t;
  };
  const Load loads[] = {
      {800, 60, 40, 1000},   // the tutorial's first terminal and its transmitters
      {1500, 80, 10, 1000},  // a station terminal that holds more than a load
      {733.3f, 35, 10, 3000},
  };
  for (const Load& load : loads) {
    Totals at60 = play(load, 60, 0, 1);
    // The second load has 1500 units against a limit of 1000, so 1000 are carried and 500 stay
    // behind.
    float carried = std::min(load.available, float(load.carryLimit));
    // The 60 Hz run is checked against computed totals first, because the other runs are compared
    // only with it. All these comparisons are exact: a tolerance would hide the small remainders
    // this test looks for.
    EXPECT_EQ(at60.carriedAfterDownload, carried);
    EXPECT_EQ(at60.leftInTerminal, load.available - carried);
    EXPECT_EQ(at60.uploaded, carried);
    EXPECT_EQ(at60.carriedAfterUpload, 0);
    for (double hz : {30.0, 50.0, 75.0, 90.0, 110.0, 120.0, 144.0, 165.0, 180.0, 200.0, 240.0})
      for (double jitter : {0.0, 0.3}) {
        SCOPED_TRACE(std::to_string(load.available) + " units at " + std::to_string(hz) + " Hz, jitter " +
                     std::to_string(jitter));
        // The seed comes from the frame rate, so a failing uneven run can be repeated frame for
        // frame.
        Totals t = play(load, hz, jitter, uint64_t(hz));
        EXPECT_EQ(t.carriedAfterDownload, at60.carriedAfterDownload);
        EXPECT_EQ(t.leftInTerminal, at60.leftInTerminal);
        EXPECT_EQ(t.uploaded, at60.uploaded);
        EXPECT_EQ(t.carriedAfterUpload, at60.carriedAfterUpload);
      }
  }
}

TEST(Download, TutorialDrainsLocallyAndSendsNothing) {
  InteractionWorld w(GameType::Tutorial);
  auto* terminal = w.place<Interakt_Sammel>("Terminal A", 2);
  auto synced = w.countCalls(NetworkMessages::RpcSyncAvailableData);
  auto named = w.countCalls(NetworkMessages::RpcUpdateLastInteractable);
  w.frames(1);
  hold(w, 60);
  // Two seconds are longer than the broadcast delay, so a message from the drained terminal would
  // have been counted by now.
  w.run(2);
  EXPECT_LT(terminal->AvailableData, 1000);
  EXPECT_EQ(*synced, 0);
  EXPECT_EQ(*named, 0);
  EXPECT_EQ(w.log->count(qv::LogLevel::Error), 0);
}

// The hold lasts 10 s and 5 frames, enough for 100 units at 10 a second. In the last row only 50
// units fit below the goal of 2500, yet the whole load is used up.
TEST(Upload, MovesTheLoadIntoTheMatchProgressAndStopsAtTheGoal) {
  struct Case {
    const char* what;
    float carried, progress;
    float carriedAfter, progressAfter;
  };
  for (const Case& c : {
           Case{"a load of 100 takes 10 s", 100, 0, 0, 100},
           Case{"nothing carried, nothing moves", 0, 350, 0, 350},
           Case{"a step past the goal stays at the goal", 100, 2450, 0, 2500},
       }) {
    SCOPED_TRACE(c.what);
    InteractionWorld w;
    auto* sender = w.place<Interakt_Sender>("Sender A", 2);
    w.player->setCurrentData(c.carried);
    w.match->progress = c.progress;
    w.frames(1);
    hold(w, 10 * 60 + 5);
    EXPECT_EQ(w.player->currentData(), c.carriedAfter);
    EXPECT_NEAR(w.match->progress, c.progressAfter, 1e-3);
    // The device is noted as the last one used even in the row where nothing was carried.
    EXPECT_EQ(w.player->LastInteractable, "Sender A");
    EXPECT_NEAR(sender->ladeFortschritt(), c.progressAfter / 2500, 1e-6);
  }
}

TEST(Upload, ExposureWarningCountsDownBelow200UnitsBeforeTheNextStep) {
  InteractionWorld w;
  auto* sender = w.place<Interakt_Sender>("Sender A", 2);
  struct Case {
    float progress;
    int nextStep;
    const char* hint;
  };
  // The halves show that the two numbers round differently. Progress goes up, 800.5 to 801 and
  // 801.5 to 802, while the remainder goes to the even number, 199.5 to 200 and 198.5 to 198. The
  // warning depends on the rounded remainder, which must be below 200.
  for (const Case& c : {Case{350, 1000, "Upload data\n(350/2500)"},
                        Case{800.5f, 1000, "Upload data\n(801/2500)"},  // 199.5 rounds to 200: no warning
                        Case{801.5f, 1000, "Upload data\n(802/2500)\nWarning: Exposure in 198"},
                        Case{850, 1000, "Upload data\n(850/2500)\nWarning: Exposure in 150"},
                        Case{1001, 2000, "Upload data\n(1001/2500)"}}) {
    w.match->progress = c.progress;
    w.match->nextStep = c.nextStep;
    EXPECT_EQ(sender->GetHinweis(*w.player), c.hint);
  }
}

TEST(Crew, TraitorAdoptsTheLooksWithPortraitSoundAndReplayMark) {
  InteractionWorld w;
  const BotAussehen* yellow = CrewAppearances::of(*w.world).forColor(BotColors::Yellow);
  ASSERT_NE(yellow, nullptr);
  auto* crew = w.place<Interakt_Besatzung>("CrewYellow 1003", 2, 0, [&](Interakt_Besatzung& c) { c.aussehen = yellow; });
  w.frames(1);
  // The second argument is how far the interaction has come; 0.5 must leave no trace, and 1
  // completes it.
  crew->Interagieren(*w.player, 0.5f);
  EXPECT_TRUE(w.recorder->colors.empty()) << "only a completed interaction counts";
  crew->Interagieren(*w.player, 1);
  EXPECT_EQ(w.portrait->sprite, yellow->portrait);
  EXPECT_EQ(w.renderer->material(BotAussehen::suitMaterial)->mainTexture(), yellow->suitTexture);
  EXPECT_EQ(w.renderer->object().layer(), BotAussehen::eigenerSpielerEbene);
  // One entry after two calls: the unfinished one added none.
  EXPECT_EQ(w.recorder->colors, std::vector<BotColors>{BotColors::Yellow});
  auto* audio = qv::AudioSystem::of(*w.world).headless();
  ASSERT_NE(audio, nullptr);
  EXPECT_EQ(audio->countPlays("clothes"), 1);
}

TEST(Crew, AccusingTheTraitorEndsTheMatchAndWrongOnesCount) {
  InteractionWorld w(GameType::MultiplayerClient, /*traitor=*/false);
  auto* crew = w.place<Interakt_Besatzung>("CrewBlue 1001", 2);
  auto* traitor = w.place<Interakt_Besatzung>("PlayerMultiplayer(Clone)", 2, 2, [](Interakt_Besatzung& c) {
    c.istSaboteur = true;
  });
  // The count starts at 1, so that the 2 below shows a wrong accusation adding to earlier ones and
  // not setting a fixed value.
  w.match->wrong = 1;
  crew->Interagieren(*w.player, 1);
  EXPECT_EQ(w.match->wrong, 2);
  EXPECT_TRUE(w.match->ends.empty());
  EXPECT_FALSE(w.match->traitorAccused);
  traitor->Interagieren(*w.player, 1);
  EXPECT_TRUE(w.match->traitorAccused) << "an end for this reason may be believed here";
  ASSERT_EQ(w.match->ends.size(), 1u);
  EXPECT_EQ(w.match->ends[0], (std::pair<bool, std::string>{false, "Interaction.InteractCrewCorrect"}));
  // The right accusation ends the match without being counted as a wrong one, while the recorder
  // below keeps both in the order they were made.
  EXPECT_EQ(w.match->wrong, 2);
  EXPECT_TRUE(w.log->contains("<color=red>Marked as traitor: PlayerMultiplayer(Clone)</color>"));
  EXPECT_EQ(w.recorder->accusations,
            (std::vector<std::pair<std::string, bool>>{{"CrewBlue 1001", false}, {"PlayerMultiplayer(Clone)", true}}));
  EXPECT_EQ(crew->GetHinweis(*w.player), "Blame");
}

TEST(Outline, CrewShowItOnlyWhileFocusedAndDevicesAlways) {
  InteractionWorld w;
  auto* crew = w.place<Interakt_Besatzung>("CrewBlue 1001", 2, -1);
  auto* terminal = w.place<Interakt_Sammel>("Terminal A", 2, 1);
  // The outline renderers exist as soon as the object is placed, before any frame has run, so
  // their starting state can be checked here.
  ASSERT_EQ(crew->outlineRenderers.size(), 1u);
  qv::MeshRenderer* crewOutline = crew->outlineRenderers[0].get();
  EXPECT_EQ(crewOutline->object().name(), "Outline");
  EXPECT_EQ(crewOutline->materialCount(), 2u);
  EXPECT_EQ(crewOutline->sharedMaterial(0), crew->highlightMaterial.get());
  EXPECT_FALSE(crewOutline->enabled());
  EXPECT_TRUE(terminal->outlineRenderers[0]->enabled());

  w.lookAt(crew->object().position());
  w.frames(2);
  EXPECT_TRUE(crewOutline->enabled());
  // Looking from one object to the other moves the focus: the crew member's outline goes out, and
  // the terminal's, which was on without focus too, stays on.
  w.lookAt(terminal->object().position());
  w.frames(1);
  EXPECT_FALSE(crewOutline->enabled());
  EXPECT_TRUE(terminal->outlineRenderers[0]->enabled());
}

TEST(Outline, PulsesGreenWhileFocusedAndInTheNeutralColourWithTheSamePhaseAfter) {
  InteractionWorld w;
  auto* terminal = w.place<Interakt_Sammel>("Terminal A", 2, 0, [](Interakt_Sammel& t) {
    // This neutral colour has no green and the focused one has no red, so the two bases cannot be
    // mistaken for each other.
    t.neutralColor = {1, 0, 1, 1};
  });
  w.frames(2);
  ASSERT_TRUE(terminal->isFocused);
  // The pulse depends on the time passed in. Keeping this one value lets both colours be compared
  // at the same point of the pulse, where red and blue must equal the earlier green.
  float time = w.world->time().time;
  qv::Color focused = terminal->highlightMaterial->outlineColor();
  EXPECT_EQ(focused, terminal->OutlineColorAt(time));
  EXPECT_EQ(focused.r, 0);
  EXPECT_GE(focused.g, 0.4f - 1e-6f);
  EXPECT_LE(focused.g, 1.0f);
  terminal->Focus(false);
  qv::Color neutral = terminal->OutlineColorAt(time);
  EXPECT_FLOAT_EQ(neutral.r, focused.g) << "the same phase, another base";
  EXPECT_FLOAT_EQ(neutral.b, focused.g);
}

TEST(Outline, MissingMaterialWarnsOnceAndTheObjectStaysUsable) {
  InteractionWorld w;
  auto* terminal = w.place<Interakt_Sammel>("Terminal A", 2, 0, [](Interakt_Sammel& t) { t.outlineMaterial.reset(); });
  // Two frames, so that a warning repeated every frame would be counted twice.
  w.frames(2);
  EXPECT_EQ(w.log->count(qv::LogLevel::Warning, "Outline missing! Terminal A"), 1);
  EXPECT_TRUE(terminal->outlineRenderers.empty());
  EXPECT_TRUE(terminal->isFocused);
  hold(w, 10);
  EXPECT_LT(terminal->AvailableData, 1000);
}

TEST(Outline, NoMeshRenderersNoOutlineAndNoMessage) {
  InteractionWorld w;
  size_t linesBefore = w.log->size();
  auto outline = std::make_unique<Interakt_Sender>();
  // The material is set on purpose: without it the missing material warning could appear, and this
  // test is about an object that has nothing to outline.
  outline->outlineMaterial = qv::RenderAssets::of(*w.world).material("Highlight");
  auto* sender = static_cast<Interakt_Sender*>(w.world->createObject("Sender Bare")->attach(std::move(outline)));
  w.frames(2);
  EXPECT_EQ(sender->highlightMaterial, nullptr);
  EXPECT_EQ(w.log->size(), linesBefore);
}

TEST(RemoteCalls, ValuesNoDeviceOrPlayerCouldHoldAreRefusedAndPlayGoesOn) {
  InteractionWorld w;
  auto* terminal = w.place<Interakt_Sammel>("Terminal A", 2);
  w.frames(1);
  terminal->AvailableData = 600;
  // A valid load of 250 is taken first, so the checks after the loop can tell a refused value from
  // one that was stored or reset to 0.
  w.player->RpcUpdateDatenBestand(250);

  for (float bad : {-1.0f, kNaN, 1000.5f, std::numeric_limits<float>::infinity()}) {
    SCOPED_TRACE(bad);
    int before = w.log->count(qv::LogLevel::Error);
    w.player->RpcUpdateDatenBestand(bad);
    // The terminal's bound is what it holds now, not its full size: 600.5 is refused while 600 are
    // left, and 400 is accepted further down. The player's bound is the carry limit, which 1000.5
    // exceeds.
    EXPECT_FALSE(Interakt_Sammel::SyncAvailableData(*w.world, "Terminal A", bad == 1000.5f ? 600.5f : bad));
    // Two more errors, one for each refused call.
    EXPECT_EQ(w.log->count(qv::LogLevel::Error), before + 2);
  }
  EXPECT_EQ(w.player->currentData(), 250);
  EXPECT_EQ(terminal->AvailableData, 600);
  w.player->istSaboteur = false;
  w.player->RpcUpdateDatenBestand(10);
  EXPECT_EQ(w.errors("RpcUpdateDatenBestand: the security carries no data"), 1);
  EXPECT_EQ(w.player->currentData(), 250);
  w.player->istSaboteur = true;

  EXPECT_FALSE(Interakt_Sammel::SyncAvailableData(*w.world, "Terminal Z", 10));
  // This object exists but is no terminal, so a name that can be found is not enough.
  EXPECT_FALSE(Interakt_Sammel::SyncAvailableData(*w.world, "MeinPlayer", 10));
  EXPECT_EQ(w.errors("RpcSyncAvailableData: no terminal \"Terminal Z\""), 1);
  EXPECT_TRUE(Interakt_Sammel::SyncAvailableData(*w.world, "Terminal A", 400));
  EXPECT_EQ(terminal->AvailableData, 400);

  NetworkMessages::RpcUpdateLastInteractable.send(*w.view, "Terminal A");
  NetworkMessages::RpcUpdateLastInteractable.send(*w.view, "Nirgendwo");
  w.place<Interakt_Besatzung>("CrewBlue 1001", 5, 3);
  // A crew member can be interacted with but does not count as a device, so the name is refused
  // and the earlier terminal stays.
  NetworkMessages::RpcUpdateLastInteractable.send(*w.view, "CrewBlue 1001");
  EXPECT_EQ(w.player->LastInteractable, "Terminal A");
  EXPECT_EQ(w.errors("RpcUpdateLastInteractable: no device \"Nirgendwo\""), 1);
  EXPECT_EQ(w.errors("RpcUpdateLastInteractable: no device \"CrewBlue 1001\""), 1);

  NetworkMessages::RpcInteragieren.send(*w.view, "Nirgendwo", 1);
  EXPECT_EQ(w.errors("RpcInteract: \"Nirgendwo\" not found!"), 1);
  // An object with no interactable is reported as an error, unlike the player object below, which
  // has none either and is passed over silently.
  w.world->createObject("Kiste");
  NetworkMessages::RpcInteragieren.send(*w.view, "Kiste", 1);
  EXPECT_EQ(w.errors("RpcInteract: Component Interactable on \"Kiste\" missing!"), 1);
  int before = w.log->count(qv::LogLevel::Error);
  NetworkMessages::RpcInteragieren.send(*w.view, "MeinPlayer", 1);
  EXPECT_EQ(w.log->count(qv::LogLevel::Error), before) << "a player object without an interactable is skipped";

  // After all the refused calls an ordinary download still has to work, starting from the 400
  // units that the one accepted call left.
  hold(w, 30);
  EXPECT_LT(terminal->AvailableData, 400) << "the match goes on";
}

}  // namespace
}  // namespace interaction_test
