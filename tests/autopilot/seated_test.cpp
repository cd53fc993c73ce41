// The window client's autopilot takes the controls at each match the client
// enters, with a plan of the side the menu chose, and leaves them when the
// client leaves the station; a plan of the other side leaves the controls
// with the person and says so.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/core/world.h"
#include "src/autopilot/autopilot.h"
#include "src/autopilot/seated_autopilot.h"
#include "src/core/match_roles.h"
#include "src/core/network_messages.h"

namespace {

namespace fs = std::filesystem;

struct SeatedFixture : ::testing::Test {
  fs::path assets = fs::temp_directory_path() / ("qv-seated-" + std::to_string(getpid()));
  std::shared_ptr<qv::LogCapture> log = std::make_shared<qv::LogCapture>();
  std::unique_ptr<qv::World> world;

  void SetUp() override {
    fs::create_directories(assets);
    for (const char* scene : {"MainMenu", "SpaceStation"}) std::ofstream(assets / (std::string(scene) + ".json")) << R"({"objects": []})";
    qv::WorldOptions o;
    o.platform.logToConsole = false;
    o.platform.logToFile = false;
    o.platform.persistentSettings = false;
    o.platform.dataFolder = (assets / "data").string();
    o.platform.capture = log;
    o.assetsFolder = assets.string();
    world = std::make_unique<qv::World>(o);
    world->scenes().setList({{"MainMenu", "MainMenu.json"}, {NetworkMessages::StationScene, "SpaceStation.json"}});
    ASSERT_TRUE(world->scenes().loadNow(0));
  }
  void TearDown() override {
    world.reset();
    fs::remove_all(assets);
  }
  void enter(const char* scene, SeatedAutopilot& seat) {
    ASSERT_TRUE(world->scenes().loadNow(world->scenes().indexOf(scene)));
    world->frame();
    seat.afterFrame();
  }
};

TEST_F(SeatedFixture, SitsDownAtEachMatchWithAPlanOfTheChosenSide) {
  struct Case {
    GameType type;
    const char* plan;
    bool seated;
    PlanKind kind;
  };
  const Case cases[] = {
      {GameType::MultiplayerHost, "upload", true, PlanKind::Upload},
      {GameType::MultiplayerClient, "accuse-traitor", true, PlanKind::AccuseTraitor},
      {GameType::MultiplayerClient, "idle", true, PlanKind::Idle},
      {GameType::MultiplayerClient, "upload", false, PlanKind::Idle},  // a traitor's plan at the security's client
      {GameType::MultiplayerHost, "inspect", false, PlanKind::Idle},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.plan) + (c.type == GameType::MultiplayerHost ? " as host" : " as guest"));
    log->clear();
    SeatedAutopilot seat(*world, c.plan, 7);
    MatchRoles::of(*world).gameType = c.type;
    enter("MainMenu", seat);
    EXPECT_EQ(seat.pilot(), nullptr) << "the menu stays with the person";
    enter(NetworkMessages::StationScene, seat);
    ASSERT_EQ(seat.pilot() != nullptr, c.seated);
    if (c.seated) EXPECT_EQ(seat.pilot()->plan(), c.kind);
    else EXPECT_TRUE(log->contains(qv::LogLevel::Warning, "the controls stay with the player"));

    // Out of the station and into the next match: seated again.
    enter("MainMenu", seat);
    EXPECT_EQ(seat.pilot(), nullptr);
    enter(NetworkMessages::StationScene, seat);
    EXPECT_EQ(seat.matchesEntered(), 2);
    EXPECT_EQ(seat.pilot() != nullptr, c.seated);
    enter("MainMenu", seat);
  }
}

TEST(SeatedAutopilot, KnowsThePlansOfBothSides) {
  for (const char* name : {"idle", "upload", "disguise", "crew", "blend", "inspect", "accuse-wrong", "accuse-traitor",
                           "deduce"})
    EXPECT_TRUE(SeatedAutopilot::knows(name)) << name;
  for (const char* name : {"", "Upload", "nonsense"}) EXPECT_FALSE(SeatedAutopilot::knows(name)) << name;
}

}  // namespace
