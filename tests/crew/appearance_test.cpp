// What marks the crew apart for the players: unique names equal on both
// clients, and the poster with the numbers of each colour.
#include <gtest/gtest.h>

#include <set>

#include "engine/core/scenes.h"
#include "engine/ui/text.h"
#include "src/core/gameplay_settings.h"
#include "src/crew/crew_poster.h"
#include "tests/crew/crew_fixture.h"

using namespace crewtest;

TEST_F(CrewWorlds, CrewNamesCarryTheirNetworkIdentityAndAreEqualOnBothClients) {
  CrewClient& host = addClient();
  CrewClient& other = addClient();
  enterRoom();
  for (auto& c : clients) deck(*c.world, 10);
  for (const char* t : {"crewBlue", "crewBlue", "crewYellow", "crewGreen"}) spawn(*host.world, t, {0, 0, -3});
  run(1);

  std::map<int32_t, std::string> names[2];
  for (int i = 0; i < 2; ++i)
    for (auto* view : clients[i].world->findComponents<NetworkView>()) {
      const std::string& name = view->object().name();
      SCOPED_TRACE(name);
      std::string templateName = name.substr(0, name.find("(Clone)"));
      EXPECT_EQ(name, templateName + "(Clone)" + std::to_string(view->viewId()));
      names[i][view->viewId()] = name;
    }
  EXPECT_EQ(names[0].size(), 4u);
  EXPECT_EQ(names[0], names[1]) << "the same names on both clients";
  std::set<std::string> distinct;
  for (auto& [id, name] : names[0]) distinct.insert(name);
  EXPECT_EQ(distinct.size(), 4u);
  // On the other client the crew are copies: their agents are off and they choose nothing.
  for (auto* finder : other.world->findComponents<PathFinder>(true)) {
    EXPECT_FALSE(finder->agent->enabled());
    EXPECT_FALSE(finder->currentWaypoint);
    EXPECT_FALSE(finder->isWaiting);
  }
  EXPECT_EQ(host.log->count(LogLevel::Error), 0);
}

TEST_F(CrewWorlds, ACrewMemberWithoutNetworkIdentityKeepsItsNameAndSaysSo) {
  CrewClient& client = addClient();
  SceneObject* o = client.world->createObject("Loner");
  o->addComponent<UniqueBotName>();
  run(0.1);
  EXPECT_EQ(o->name(), "Loner");
  EXPECT_TRUE(client.log->contains(LogLevel::Error, "\"Loner\" has no network identity"));
}

TEST(CrewPosterTest, ShowsTheCrewNumbersOfTheRulesInForce) {
  World world(netgame::quietWorld("poster", 1));
  registerCrewTestComponents(world.registry());
  auto rules = GameplaySettings::PublicDefault();
  rules->blueAmount = 3;
  rules->greenAmount = 5;
  rules->yellowAmount = 0;
  GameplaySettings::setSingleton(world, rules);
  auto doc = nlohmann::json::parse(R"({"objects": [
    {"name": "Poster", "components": [{"type": "CrewPoster", "textYellow": "Poster/Yellow",
                                       "textBlue": "Poster/Blue", "textGreen": "Poster/Green"}],
     "children": [{"name": "Yellow", "components": [{"type": "Text", "text": "?"}]},
                  {"name": "Blue", "components": [{"type": "Text", "text": "?"}]},
                  {"name": "Green", "components": [{"type": "Text", "text": "?"}]}]}]})");
  SceneLoader(world).instantiateScene(doc, "poster.json", 1);
  auto text = [&](const char* path) { return world.find(path)->getComponent<ui::Text>()->text; };
  EXPECT_EQ(text("Poster/Blue"), "3");
  EXPECT_EQ(text("Poster/Green"), "5");
  EXPECT_EQ(text("Poster/Yellow"), "0");
}
