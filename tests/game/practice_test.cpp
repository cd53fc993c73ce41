// Practice against an AI player with the service in the process: the
// person's client starts from its own main menu, meets the opponent in the
// station and plays on to the replay. Here the person is headless too, and
// an autopilot of its own plays the person's side.
#include <gtest/gtest.h>

#include <filesystem>

#include <unistd.h>

#include "engine/core/world.h"
#include "src/autopilot/autopilot.h"
#include "src/core/match_roles.h"
#include "src/game/game_world.h"
#include "src/game/practice.h"
#include "src/menu/menu_start.h"

namespace {

// Below the temporary folder, one per process: CTest runs the tests side by side.
std::string folder(const std::string& name) {
  return (std::filesystem::temp_directory_path() / ("qv-practice-" + std::to_string(::getpid())) / name).string();
}

std::unique_ptr<qv::World> personWorld(const std::string& name) {
  GameWorldOptions o;
  o.dataFolder = folder(name);
  o.logToConsole = false;
  o.logToFile = false;
  o.persistentSettings = false;
  return createGameWorld(o);
}

struct Played {
  bool started = false, inStation = false, replay = false;
  std::string result;  // shown on the person's screen at the end
};

Played play(Side side, PlanKind personPlan, PlanKind opponentPlan, double seconds) {
  PracticeOptions options;
  options.side = side;
  options.opponentPlan = opponentPlan;
  options.dataFolder = folder("opponent");
  PracticeMatch practice(options);
  auto person = personWorld(side == Side::Traitor ? "traitor" : "security");
  practice.attach(*person);
  EXPECT_TRUE(person->scenes().loadNow(0));
  auto pilot = Autopilot::attach(*person, personPlan, 11);
  Played out;
  for (int frame = 0; frame < int(seconds * 60) && !out.replay; ++frame) {
    practice.step();
    person->frame();
    out.started = out.started || practice.started();
    out.inStation = out.inStation || person->scenes().activeName() == "SpaceStation";
    out.replay = out.replay || (out.inStation && person->scenes().activeName() == "Replay");
    if (!out.inStation) continue;
    if (out.result.empty()) out.result = pilot->view().resultText();
  }
  pilot->detach();
  practice.shutDown();
  person.reset();
  std::error_code ignored;
  std::filesystem::remove_all(std::filesystem::path(folder("")).parent_path(), ignored);
  return out;
}

}  // namespace

TEST(Practice, OpponentPlanNamesBelongToTheOtherSide) {
  EXPECT_EQ(practiceOpponentPlan(Side::Security, ""), PlanKind::Blend);
  EXPECT_EQ(practiceOpponentPlan(Side::Traitor, ""), PlanKind::Deduce);
  EXPECT_EQ(practiceOpponentPlan(Side::Security, "disguise"), PlanKind::Disguise);
  EXPECT_EQ(practiceOpponentPlan(Side::Traitor, "accuse-traitor"), PlanKind::AccuseTraitor);
  EXPECT_EQ(practiceOpponentPlan(Side::Traitor, "upload"), std::nullopt) << "the traitor's own plan";
  EXPECT_EQ(practiceOpponentPlan(Side::Security, "nonsense"), std::nullopt);
}

TEST(Practice, EachSideAgainstTheAiPlaysToTheReplay) {
  struct Case {
    const char* name;
    Side person;
    PlanKind personPlan, opponentPlan;
  };
  for (const Case& c : {Case{"security against the AI traitor", Side::Security, PlanKind::AccuseTraitor, PlanKind::Crew},
                        Case{"traitor against the AI security", Side::Traitor, PlanKind::Idle, PlanKind::AccuseTraitor}}) {
    SCOPED_TRACE(c.name);
    Played p = play(c.person, c.personPlan, c.opponentPlan, 400);
    EXPECT_TRUE(p.started);
    EXPECT_TRUE(p.inStation);
    EXPECT_NE(p.result, "");
    EXPECT_TRUE(p.replay);
  }
}
