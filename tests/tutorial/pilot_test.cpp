// The whole tutorial played by an AI player through the controls alone, from
// the main menu's tutorial button back to the main menu: one world, no
// service. A few seeds, since the crew walk in the player's way differently
// under each.
#include <gtest/gtest.h>

#include <vector>

#include "engine/ui/event_system.h"
#include "src/autopilot/autopilot.h"
#include "src/autopilot/tutorial_plan.h"
#include "src/core/gameplay_settings.h"
#include "src/match/match_controller.h"
#include "src/match/player_messages.h"
#include "tests/tutorial/tutorial_fixture.h"

namespace tutorial_test {
namespace {

TEST(TutorialPilot, CompletesTheTutorialFromTheMenuBackToTheMenu) {
  for (uint64_t seed : {3, 5, 7}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    TutorialWorld t(seed);
    auto pilot = attachTutorialPilot(*t.world, seed * 11);
    t.run(1);  // a moment at the main menu, as a person has
    qv::SceneObject* button = t.find("MainMenuCanvasOverlay/Menu/Linke Spalte/Button Tutorial");
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(qv::ui::EventSystem::of(*t.world).clickAt(*button));
    ASSERT_TRUE(t.runUntil([&] { return t.manager() != nullptr; }, 5)) << "the menu launched no tutorial";
    auto rules = GameplaySettings::singleton(*t.world);

    std::vector<Zustand> steps;
    float uploaded = 0;
    int shownCarryLimit = 0;
    bool backAtMenu = t.runUntil(
        [&] {
          if (TutorialManager* m = t.manager()) {
            if (steps.empty() || steps.back() != m->fortschritt()) steps.push_back(m->fortschritt());
            if (PlayerMessages* p = PlayerMessages::Singleton(*t.world)) uploaded = p->SaboteurProgress();
            if (auto carried = pilot->view().carried()) shownCarryLimit = carried->total;
          }
          return !steps.empty() && t.world->scenes().activeIndex() == 0 && !t.world->scenes().loadPending();
        },
        600);
    ASSERT_TRUE(backAtMenu) << "stuck in " << (steps.empty() ? "-" : TutorialManager::ZustandName(steps.back()))
                            << "\n" << t.errors();

    const std::vector<Zustand> inOrder = {Zustand::Start,       Zustand::DownloadData1,    Zustand::UploadData1,
                                          Zustand::UploadData2, Zustand::ChangeAppearance, Zustand::EndeBereit,
                                          Zustand::Ende};
    EXPECT_EQ(steps, inOrder);
    EXPECT_FLOAT_EQ(uploaded, float(rules->uploadGoal));
    EXPECT_EQ(shownCarryLimit, rules->carryLimit) << "the display showed the tutorial's rules";
    EXPECT_FALSE(MatchController::of(*t.world).outcome().ended) << "no match ended on the way";
    EXPECT_EQ(t.world->settings().getInt("numberOfGamesPlayed", 0), 1) << "the tutorial counts as a game";
    EXPECT_FALSE(t.log->contains(qv::LogLevel::Warning, "not implemented!"));
    EXPECT_FALSE(QVNetworkManager::singleton(*t.world)->lastGameDisconnected);
    EXPECT_EQ(t.errors(), "");
  }
}

}  // namespace
}  // namespace tutorial_test
