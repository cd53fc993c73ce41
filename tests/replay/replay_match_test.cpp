// A whole match played by AI players: each client writes its recording when
// the match ends, and its replay screen plays that recording.
#include <gtest/gtest.h>

#include <filesystem>

#include <unistd.h>

#include "engine/core/world.h"
#include "src/core/gameplay_settings.h"
#include "src/game/two_client_match.h"
#include "src/replay/replay_file.h"
#include "src/replay/replay_view.h"

namespace fs = std::filesystem;

// Two clients play a short match in one process, once with crew and once without, and both sides
// are then checked in the same way. The single file in a client's replay folder is read back and
// held against that client's live recorder, and the ReplayView is held against the recorder too.
// Nothing here opens the replay screen: play() has to leave both worlds showing it.
TEST(ReplayMatch, EachClientWritesItsRecordingAndShowsIt) {
  // The default crew, and none at all (the menu's sliders reach 0 of each colour).
  for (int crewOfEachColour : {4, 0}) {
    SCOPED_TRACE(std::to_string(crewOfEachColour) + " crew of each colour");
    fs::path root = fs::temp_directory_path() / ("qv-replay-match-" + std::to_string(getpid()));
    // Both rounds use the same root, so it is emptied first: a file left by an earlier round would
    // break the check for exactly one replay per side.
    fs::remove_all(root);
    TwoClientMatchOptions o;
    o.seed = 11;
    o.dataFolder = root.string();
    auto rules = GameplaySettings::PublicDefault();
    rules->timeLimit = 20;
    rules->blueAmount = rules->greenAmount = rules->yellowAmount = crewOfEachColour;
    o.rules = rules;
    TwoClientMatch match(o);
    TwoClientMatchResult r = match.play();
    ASSERT_TRUE(r.ok()) << r.error;

    for (bool traitorSide : {true, false}) {
      const char* side = TwoClientMatch::sideName(traitorSide);
      qv::World& world = traitorSide ? match.traitor() : match.security();
      std::vector<fs::path> files;
      for (const auto& e : fs::directory_iterator(replayFolder(world))) files.push_back(e.path());
      ASSERT_EQ(files.size(), 1u) << side;
      EXPECT_NE(files[0].filename().string().find(std::string("-") + side + ".json"), std::string::npos)
          << files[0];

      ReplayManager* recorder = ReplayManager::rm(world);
      ASSERT_NE(recorder, nullptr);
      // Three colours and the two players: 3 * 4 + 2 = 14 movables with the default crew, and 2
      // with none.
      EXPECT_EQ(recorder->movableInfos.size(), size_t(3 * crewOfEachColour + 2)) << side;
      std::string error;
      auto file = readReplayFile(files[0].string(), error);
      ASSERT_TRUE(file) << error;
      EXPECT_TRUE(file->recording == ReplayRecording::of(*recorder)) << side;
      EXPECT_EQ(file->role, side);
      EXPECT_EQ(file->rules->timeLimit, 20);
      EXPECT_GE(recorder->lastUpdateTime, 15) << side;

      auto* view = world.findComponent<ReplayView>();
      ASSERT_NE(view, nullptr) << side;
      EXPECT_EQ(view->sprites.size(), recorder->movableInfos.size());
      EXPECT_EQ(view->timeSlider.get()->maxValue, float(recorder->lastUpdateTime));
      EXPECT_GE(view->traitorMovableIndex, 0);
    }
    fs::remove_all(root);
  }
}
