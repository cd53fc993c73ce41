// The tutorial's steps on its own scene, launched from the main menu: what
// each step unlocks and marks, what moves it on, and how it ends.
#include <gtest/gtest.h>

#include <set>

#include "engine/math/math.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "src/core/gameplay_settings.h"
#include "src/core/match_roles.h"
#include "src/core/tutorial_link.h"
#include "src/crew/bot_aussehen.h"
#include "src/crew/haut_und_haare.h"
#include "src/interaction/interakt_besatzung.h"
#include "src/interaction/interakt_sammel.h"
#include "src/interaction/interakt_sender.h"
#include "src/interaction/spieler_interakt.h"
#include "src/localization/stringtable.h"
#include "src/match/match_controller.h"
#include "src/match/player_messages.h"
#include "src/player/pause_state.h"
#include "src/tutorial/tutorial_quit.h"
#include "src/ui/overlay_ui.h"
#include "src/ui/route.h"
#include "tests/tutorial/tutorial_fixture.h"

namespace tutorial_test {
namespace {

using Interaktion::Interagierbar;

// Each test gets a TutorialWorld of its own, so a step reached in one never carries over to
// another. The helpers read the scene and the manager afresh on every call. Call them again after
// a step change instead of keeping their results, because the markers of the old step go away.
class TutorialFlow : public ::testing::Test {
 protected:
  // The live markers (the inactive template left out), in sibling order.
  std::vector<qv::SceneObject*> markers() const {
    std::vector<qv::SceneObject*> out;
    // The root is found by name and used unchecked, so the tutorial scene must be loaded first. A
    // destroyed marker can still hang under the root until its removal is carried out, so those
    // pending are left out; otherwise old and new markers would be counted together just after a
    // step change.
    for (qv::SceneObject* m : t.find("Tutorial Markers")->children())
      if (m->activeSelf() && !m->destroyPending()) out.push_back(m);
    return out;
  }
  static std::string markerText(qv::SceneObject* marker) {
    return marker->findChild("Markertext")->getComponent<qv::ui::Text>()->text;
  }
  // Names of the interactables that can be used now.
  std::set<std::string> unlocked() const {
    // Being a set of names, this merges interactables that share a name: compare it with expected
    // names, don't use it to count devices.
    std::set<std::string> out;
    for (Interagierbar* i : t.world->findComponents<Interagierbar>(true))
      if (!i->tutorialVerbietet) out.insert(i->object().name());
    return out;
  }
  std::set<std::string> crewNames() const {
    std::set<std::string> out;
    for (auto& bot : t.manager()->bots) out.insert(bot->object().name());
    return out;
  }
  Interaktion::SpielerInterakt& driver() const {
    return *t.find("MeinPlayer")->getComponent<Interaktion::SpielerInterakt>();
  }
  MatchProgress& progress() const { return *PlayerMessages::Singleton(*t.world); }
  const TutorialStrings& texts() const { return Stringtable::Tutorial(*t.world); }
  // Jumps straight to a step without meeting the condition that normally leads there, then lets
  // the time of two 60 Hz frames pass before the caller looks.
  void step(Zustand next) {
    t.manager()->setFortschritt(next);
    t.run(2.0 / 60);
  }

  TutorialWorld t;
};

TEST_F(TutorialFlow, CreationLocksEverythingAndTheStartLeadsToTheFirstTerminal) {
  ASSERT_TRUE(LaunchTutorial(*t.world));
  t.run(2.0 / 60);  // loaded and created; the start routine waits 0.3 s
  TutorialManager* manager = t.manager();
  ASSERT_NE(manager, nullptr) << t.errors();
  // Two frames are about 0.033 s, well short of the 0.3 s wait, so the step must still be Start. A
  // longer run above would miss the fully locked state that the next checks are about.
  EXPECT_EQ(manager->fortschritt(), Zustand::Start);
  EXPECT_TRUE(TutorialManager::istTutorial(*t.world));
  EXPECT_TRUE(isTutorial(*t.world));
  EXPECT_EQ(GameplaySettings::singleton(*t.world)->uploadGoal, 2000) << "the tutorial's own rules";
  EXPECT_TRUE(unlocked().empty()) << "nothing may be used before the first step";
  // The manager keeps the first terminal's starting amount. Later tests use it as the load to
  // carry and as the threshold of the first upload, so it must match the terminal before anything
  // is downloaded.
  EXPECT_FLOAT_EQ(manager->availableDataDownload1, manager->dataDownloadTV->AvailableData);
  EXPECT_TRUE(markers().empty());

  ASSERT_TRUE(t.runUntil([&] { return manager->fortschritt() == Zustand::DownloadData1; }, 1)) << t.errors();
  EXPECT_EQ(unlocked(), std::set<std::string>{"Terminal Rot"});
  ASSERT_EQ(markers().size(), 1u);
  EXPECT_EQ(markerText(markers()[0]), texts().DownloadData1());
  // The crew is there, every member collected and locked.
  EXPECT_EQ(manager->bots.size(), 9u);
  for (auto& bot : manager->bots) EXPECT_TRUE(bot->tutorialVerbietet) << bot->object().name();

  qv::SceneObject* player = t.find("MeinPlayer");
  ASSERT_NE(player, nullptr);
  qv::SceneObject* spawn = t.find("Saboteur Spawn");
  EXPECT_LT(qv::distance(player->position(), spawn->position()), 0.2f);
  // For unit vectors a dot product of 0.99 is an angle of about 8 degrees, so the player must face
  // the way the spawn point does, not just stand on it.
  EXPECT_GT(qv::dot(player->forward(), spawn->forward()), 0.99f);
  Route* route = Route::singleton(*t.world);
  ASSERT_NE(route, nullptr);
  EXPECT_TRUE(route->enabled());
  EXPECT_EQ(route->destination, manager->redScreenMarkerTarget->position());
}

TEST_F(TutorialFlow, EachStepUnlocksAndMarksItsPlaces) {
  TutorialManager& manager = t.launch();
  // One row for each step after the first terminal. A row names only what its step adds; the loop
  // gathers the rows into the full set.
  struct Case {
    Zustand step;
    std::set<std::string> newlyUnlocked;  // besides the crew, when crew is set
    bool crew;
    std::vector<qv::Ref<qv::SceneObject>> targets;
    std::string text;
  };
  // Keep the rows in the tutorial's order, since the expected set grows from row to row: one
  // terminal at the start, three names after UploadData1, six after UploadData2, then the crew and
  // last the exit.
  const std::vector<Case> cases = {
      {Zustand::UploadData1, {"Sender Uebung 1", "Sender Uebung 2"}, false, manager.uploadMarkerTargets, texts().UploadData1()},
      {Zustand::UploadData2, {"Terminal Uebung 1", "Terminal Uebung 2", "Terminal Uebung 3"}, false,
       manager.downloadMarkerTargets, texts().UploadData2()},
      {Zustand::ChangeAppearance, {}, true, {manager.botMarkerTarget}, texts().ChangeAppearance()},
      {Zustand::EndeBereit, {"Sicherheitsmann"}, false, {manager.quitMarkerTarget}, texts().ReadyToQuit()},
  };
  // launch() leaves the tutorial at its first terminal, which is therefore already unlocked before
  // the first row.
  std::set<std::string> expected = {"Terminal Rot"};
  for (const Case& c : cases) {
    SCOPED_TRACE(TutorialManager::ZustandName(c.step));
    step(c.step);
    ASSERT_EQ(manager.fortschritt(), c.step);
    expected.insert(c.newlyUnlocked.begin(), c.newlyUnlocked.end());
    if (c.crew) {
      std::set<std::string> crew = crewNames();
      // With an empty crew the row would expect nothing new and could pass without testing the
      // unlocking.
      ASSERT_FALSE(crew.empty());
      expected.insert(crew.begin(), crew.end());
    }
    EXPECT_EQ(unlocked(), expected) << "what was unlocked stays unlocked; nothing else is";
    // The last step's markers are gone; one marker a target, each with this step's text.
    ASSERT_EQ(markers().size(), c.targets.size());
    for (qv::SceneObject* m : markers()) EXPECT_EQ(markerText(m), c.text);
    // The manager's own lists must be replaced along with the scene objects. An entry left from
    // the last step would show here even when the scene looks right.
    EXPECT_EQ(manager.markers.size(), c.targets.size());
    EXPECT_EQ(manager.markerUpdaters.size(), c.targets.size());
    // The route leads to the last of them.
    EXPECT_EQ(Route::singleton(*t.world)->destination, c.targets.back()->position());

    // Setting the same step again changes nothing.
    step(c.step);
    // Building the markers again would show as a higher count, for example two instead of one in
    // the ChangeAppearance row.
    EXPECT_EQ(markers().size(), c.targets.size());
  }
}

TEST_F(TutorialFlow, TheFirstTerminalMustBeEmptiedToExactlyZero) {
  TutorialManager& manager = t.launch();
  // A remainder this small must still hold the step back, and half a second gives the manager many
  // frames in which to move on wrongly.
  manager.dataDownloadTV->AvailableData = 0.001f;
  t.run(0.5);
  EXPECT_EQ(manager.fortschritt(), Zustand::DownloadData1);
  manager.dataDownloadTV->AvailableData = 0;
  t.run(2.0 / 60);
  EXPECT_EQ(manager.fortschritt(), Zustand::UploadData1);
}

// The first load, downloaded and uploaded frame by frame at the display's
// rate, moves the tutorial on and reads as whole on the display. At 90, 110
// and 165 Hz the upload used to end at 799.98, short of the 799.99 the step
// needs, and the display read 799/2000.
TEST(TutorialFrameRates, TheFirstLoadMovesOnAndShowsWholeAtEveryRate) {
  for (double hz : {30.0, 90.0, 110.0, 144.0, 165.0, 240.0}) {
    SCOPED_TRACE(std::to_string(hz) + " Hz");
    // A new world for each rate, so that data, progress and step start from the beginning every
    // time.
    TutorialWorld t;
    TutorialManager& manager = t.launch();
    auto& driver = *t.find("MeinPlayer")->getComponent<Interaktion::SpielerInterakt>();
    // Seeded from the rate, so the uneven frame times are the same on every run and a failure can
    // be repeated.
    qv::Random jitter{uint64_t(hz)};
    // Frame times vary by up to a fifth either way: at 90 Hz a frame lasts between about 0.0089
    // and 0.0133 s.
    auto frame = [&] { t.world->frame((1.0 / hz) * (1 + jitter.range(-0.2f, 0.2f))); };
    // Plays a held button: one frame, then one charge of the device, until done() holds. It is
    // asked before each frame, so no charge follows the one that finished the job. The limit is
    // about 60 s of game time, 5400 frames at 90 Hz, so a transfer that never finishes fails the
    // checks below instead of hanging the test.
    auto holdAt = [&](Interaktion::Interagierbar& device, const std::function<bool()>& done) {
      for (int i = 0; i < int(60 * hz) && !done(); ++i) {
        frame();
        device.InteraktionAufladen(driver);
      }
    };
    holdAt(*manager.dataDownloadTV, [&] { return manager.dataDownloadTV->AvailableData <= 0; });
    // A few frames without charging let the manager notice the emptied terminal.
    for (int i = 0; i < 3; ++i) frame();
    ASSERT_EQ(manager.fortschritt(), Zustand::UploadData1);
    // Compared exactly: the many small portions must add up to the whole load, or the upload would
    // start short.
    EXPECT_EQ(driver.currentData(), manager.availableDataDownload1);
    holdAt(*manager.dataUpload.front(), [&] { return driver.currentData() <= 0; });
    for (int i = 0; i < 3; ++i) frame();
    EXPECT_EQ(manager.fortschritt(), Zustand::UploadData2) << "uploaded " << PlayerMessages::Singleton(*t.world)->SaboteurProgress();
    OverlayUI* overlay = OverlayUI::singleton(*t.world);
    ASSERT_NE(overlay, nullptr);
    ASSERT_TRUE(overlay->txtTraitorProgress);
    // The whole text is compared, so a display reading one too low fails even though the step has
    // moved on.
    EXPECT_EQ(overlay->txtTraitorProgress->text,
              std::to_string(int(manager.availableDataDownload1)) + "/" +
                  std::to_string(GameplaySettings::singleton(*t.world)->uploadGoal));
  }
}

TEST_F(TutorialFlow, TheGoalReachedTooEarlyDoesNotSkipTheSecondUpload) {
  TutorialManager& manager = t.launch();
  step(Zustand::UploadData1);
  float goal = float(GameplaySettings::singleton(*t.world)->uploadGoal);
  // Below the first terminal's data the step waits.
  progress().SetSaboteurProgress(manager.availableDataDownload1 - 1);
  t.run(0.2);
  EXPECT_EQ(manager.fortschritt(), Zustand::UploadData1);
  // The whole goal at once: its report comes in the wrong step and is ignored,
  // and the upload of the first terminal's data moves on to the second upload.
  progress().SetSaboteurProgress(goal);
  t.run(1);
  EXPECT_EQ(manager.fortschritt(), Zustand::UploadData2);
  // The next step at the goal reports it again, even one that moves nothing.
  progress().SetSaboteurProgress(progress().SaboteurProgress());
  // No frame runs between the report and this check, so the step has to change within the progress
  // call itself.
  EXPECT_EQ(manager.fortschritt(), Zustand::ChangeAppearance);
  EXPECT_FALSE(MatchController::of(*t.world).outcome().ended) << "the goal ends no match in the tutorial";
}

TEST_F(TutorialFlow, MarkersHideWhilePausedAndReturn) {
  t.launch();
  qv::SceneObject* markerRoot = t.find("Tutorial Markers");
  ASSERT_TRUE(markerRoot->activeSelf());
  PauseState::of(*t.world).Aktiv = true;
  t.run(2.0 / 60);
  EXPECT_FALSE(markerRoot->activeSelf());
  PauseState::of(*t.world).Aktiv = false;
  t.run(2.0 / 60);
  EXPECT_TRUE(markerRoot->activeSelf());
  // Coming back from the pause must neither lose the marker nor add a second one.
  ASSERT_EQ(markers().size(), 1u);
  EXPECT_EQ(markerText(markers()[0]), texts().DownloadData1());
}

TEST_F(TutorialFlow, MarkersSpeakTheLanguageChosenWhileTheyShow) {
  t.launch();
  step(Zustand::UploadData1);
  // Without a marker the loop below would check nothing and pass.
  ASSERT_GE(markers().size(), 1u);
  Stringtable::LoadFileList(*t.world, {std::string(QV_SOURCE_DIR) + "/assets/localization/German.json"});
  Stringtable::SetLanguage(*t.world, "german");
  // The language was asked for in lower case and is reported under the table's own spelling.
  ASSERT_EQ(Stringtable::Language(*t.world), "German");
  // No frame has run since the language changed, so markers already showing must be rewritten by
  // the change itself, not at the next step.
  for (qv::SceneObject* marker : markers()) EXPECT_EQ(markerText(marker), texts().UploadData1());
  // Shows that the German text really differs from the built-in one; if it didn't, the loop above
  // would pass with markers that never changed.
  EXPECT_NE(texts().UploadData1(), TutorialStrings().UploadData1());
}

TEST_F(TutorialFlow, AdoptingACrewMembersLooksMovesOnToTheExit) {
  TutorialManager& manager = t.launch();
  Interaktion::Interakt_Besatzung& crew = *manager.bots.front();
  EXPECT_FALSE(crew.KannInteragieren(driver())) << "the crew is locked until its step";
  step(Zustand::ChangeAppearance);
  ASSERT_TRUE(crew.KannInteragieren(driver()));
  // Each body's hair selection found its appearance: the crew member's own, the traitor's outfit.
  auto* crewHair = crew.object().getComponent<HautUndHaare>();
  auto* playerHair = t.find("MeinPlayer")->getComponent<HautUndHaare>();
  ASSERT_TRUE(crewHair && playerHair);
  EXPECT_EQ(crewHair->aussehen, crew.aussehen);
  ASSERT_NE(playerHair->aussehen, nullptr);
  EXPECT_EQ(playerHair->aussehen, QVNetworkManager::singleton(*t.world)->GetTraitorOutfit());
  // Known values, so that the hair found on the player afterwards can be traced to this crew
  // member.
  crewHair->haarFarben = {1, 1, 1};
  driver().RpcInteragieren(crew.object().name(), 1);  // a press at a crew member in the tutorial
  EXPECT_TRUE(TutorialManager::spielerHatGewechselt(*t.world));
  EXPECT_EQ(playerHair->haarFarben.capTextureIndex, 1) << "the player took over the crew member's hair";
  auto* portrait = t.find("Image Portrait")->getComponent<qv::ui::Image>();
  ASSERT_NE(crew.aussehen, nullptr);
  EXPECT_EQ(portrait->sprite, crew.aussehen->portrait) << "the traitor sees whose clothes it wears";
  t.run(2.0 / 60);
  // The test never sets this step: the manager has to notice the change of looks and move on by
  // itself.
  EXPECT_EQ(manager.fortschritt(), Zustand::EndeBereit);
}

TEST_F(TutorialFlow, TheExitIsLockedUntilReadyThenOnePressEndsAtTheMainMenu) {
  TutorialManager& manager = t.launch();
  TutorialQuit& exit = *manager.tutorialQuit;
  EXPECT_FALSE(exit.KannInteragieren(driver()));
  // The hint is given while the exit is still locked, so it doesn't depend on KannInteragieren.
  EXPECT_EQ(exit.GetHinweis(driver()), texts().LeaveStation());
  QVNetworkManager* connection = QVNetworkManager::singleton(*t.world);
  ASSERT_NE(connection, nullptr);
  // Set beforehand so that finding it false at the end proves that leaving the tutorial cleared
  // it.
  connection->lastGameDisconnected = true;

  step(Zustand::EndeBereit);
  ASSERT_TRUE(exit.KannInteragieren(driver()));
  EXPECT_FALSE(exit.IstAufladbar()) << "pressed once, not held";
  driver().RpcInteragieren(exit.object().name(), 1);
  // From here on the tutorial scene is gone: don't use manager or exit any more. The checks below
  // ask the world again instead.
  ASSERT_TRUE(t.runUntil([&] { return t.world->scenes().activeIndex() == 0; }, 1)) << t.errors();
  EXPECT_FALSE(connection->lastGameDisconnected) << "the main menu reports no lost connection";
  EXPECT_EQ(t.manager(), nullptr);
  EXPECT_FALSE(TutorialManager::istTutorial(*t.world));
  EXPECT_FALSE(t.world->state<TutorialLink>().UploadedAllData);
}

TEST_F(TutorialFlow, AStepTheGameDoesNotKnowIsRefusedWithAWarning) {
  TutorialManager& manager = t.launch();
  // A cast can produce a value outside the known steps. It must be refused with the current step
  // kept, which is checked at once, without a frame in between.
  manager.setFortschritt(Zustand(9));
  EXPECT_EQ(manager.fortschritt(), Zustand::DownloadData1);
  EXPECT_TRUE(t.log->contains(qv::LogLevel::Warning, "9 not implemented!"));
}

TEST(TutorialLaunch, UsesACopyOfTheRulesAndNeedsTheTutorialScene) {
  TutorialWorld t;
  auto rules = LoadTutorialSettings(*t.world);
  ASSERT_TRUE(LaunchTutorial(*t.world, rules));
  // This compares the records' identity and the next line a value in them: together they show a
  // copy, so changes during the tutorial don't reach the rules passed in.
  EXPECT_NE(GameplaySettings::singleton(*t.world), rules) << "the menu's record stays the menu's";
  EXPECT_EQ(GameplaySettings::singleton(*t.world)->carryLimit, rules->carryLimit);
  // The game type is already set when the launch call returns, while the scene index is checked
  // only after frames have run.
  EXPECT_EQ(MatchRoles::of(*t.world).gameType, GameType::Tutorial);
  t.run(2.0 / 60);
  EXPECT_EQ(t.world->scenes().activeIndex(), kTutorialSceneIndex);

  // A scene list without the tutorial: refused, and nothing changes.
  TutorialWorld bare;
  bare.world->scenes().setList({bare.world->scenes().list().front()});
  // Any type but Tutorial serves here, so that a refused launch which had already switched the
  // type would be noticed.
  MatchRoles::of(*bare.world).gameType = GameType::MultiplayerHost;
  auto before = GameplaySettings::singleton(*bare.world);
  EXPECT_FALSE(LaunchTutorial(*bare.world));
  EXPECT_EQ(MatchRoles::of(*bare.world).gameType, GameType::MultiplayerHost);
  EXPECT_EQ(GameplaySettings::singleton(*bare.world), before);
  EXPECT_TRUE(bare.log->contains(qv::LogLevel::Error, "no tutorial scene"));
}

}  // namespace
}  // namespace tutorial_test
