// What marks the crew apart for the players: unique names equal on both
// clients, and the poster with the numbers of each colour.
#include <gtest/gtest.h>

#include <set>

#include "engine/core/scenes.h"
#include "engine/ui/text.h"
#include "src/core/gameplay_settings.h"
#include "src/crew/crew_poster.h"
#include "src/crew/haut_und_haare.h"
#include "tests/crew/crew_fixture.h"

using namespace crewtest;

// Checks crew names and the poster first, then how hair is drawn, copied and applied. Tests that
// join a room add their clients before enterRoom(), which connects the clients added so far and
// makes the first one the master. In those tests run() then steps the shared loop, so that crew
// spawned on the host reach the other client before anything is compared. The hair tests share
// sampleLooks() for textures and body() for an object with its materials.
TEST_F(CrewWorlds, CrewNamesCarryTheirNetworkIdentityAndAreEqualOnBothClients) {
  CrewClient& host = addClient();
  CrewClient& other = addClient();
  enterRoom();
  for (auto& c : clients) deck(*c.world, 10);
  // Only the host spawns, so the crew on the other client came over the network. Two crewBlue are
  // made because different templates alone would give different names even without the view ID.
  for (const char* t : {"crewBlue", "crewBlue", "crewYellow", "crewGreen"}) spawn(*host.world, t, {0, 0, -3});
  run(1);

  std::map<int32_t, std::string> names[2];
  for (int i = 0; i < 2; ++i)
    for (auto* view : clients[i].world->findComponents<NetworkView>()) {
      const std::string& name = view->object().name();
      SCOPED_TRACE(name);
      // With view ID 7, "crewBlue(Clone)7" gives "crewBlue" here. A name without "(Clone)" makes
      // find() return npos, so the whole name is kept and the comparison below fails instead of
      // throwing.
      std::string templateName = name.substr(0, name.find("(Clone)"));
      EXPECT_EQ(name, templateName + "(Clone)" + std::to_string(view->viewId()));
      names[i][view->viewId()] = name;
    }
  // Two empty maps would also be equal, so the count is pinned before the clients are compared.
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
  // Three different numbers expose swapped labels, and the 0 must be written out too, replacing
  // the "?" placeholder.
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
  // No frame runs between loading and the checks, so the poster must fill its labels while the
  // scene is instantiated; the rules therefore have to be set first.
  SceneLoader(world).instantiateScene(doc, "poster.json", 1);
  auto text = [&](const char* path) { return world.find(path)->getComponent<ui::Text>()->text; };
  EXPECT_EQ(text("Poster/Blue"), "3");
  EXPECT_EQ(text("Poster/Green"), "5");
  EXPECT_EQ(text("Poster/Yellow"), "0");
}

namespace {

std::shared_ptr<const Texture> swatch(const std::string& name) { return std::make_shared<Texture>(name, 2, 2); }

BotAussehen sampleLooks() {
  BotAussehen a;
  a.name = "AussehenTest";
  // The arrays have 3, 2 and 4 entries, so an index drawn over the wrong array's length gives a
  // different set of results.
  a.capTextures = {swatch("Cap0"), swatch("Cap1"), swatch("Cap2")};
  a.strandsTextures = {swatch("Strands0"), swatch("Strands1")};
  a.strandsThinTextures = {swatch("Thin0"), swatch("Thin1"), swatch("Thin2"), swatch("Thin3")};
  a.suitTexture = swatch("Suit");
  return a;
}

// Stores the address of looks, not a copy, so the caller must keep it alive as long as the
// component uses it. Each body gets materials of its own, and hairRenderer is left for the caller
// to set.
HautUndHaare* body(World& world, const BotAussehen& looks, const std::string& name) {
  SceneObject* o = world.createObject(name);
  auto* renderer = o->addComponent<MeshRenderer>();
  std::vector<std::shared_ptr<Material>> materials;
  for (size_t i = 0; i < BotAussehen::bodyMaterialCount; ++i)
    materials.push_back(std::make_shared<Material>("Body" + std::to_string(i)));
  renderer->setSharedMaterials(materials);
  auto* h = o->addComponent<HautUndHaare>();
  h->aussehen = &looks;
  return h;
}

}  // namespace

TEST_F(CrewWorlds, HairSelectionIsDrawnAndCopiedOnlyWhereTheCrewIsSimulated) {
  BotAussehen looks = sampleLooks();
  CrewClient& master = addClient();
  CrewClient& other = addClient();
  enterRoom();
  std::vector<HautUndHaare*> drawn, undrawn;
  // With even, independent draws, one given index out of four is missed by all 40 bodies with a
  // chance of 0.75^40, about 1 in 100,000.
  for (int i = 0; i < 40; ++i) drawn.push_back(body(*master.world, looks, "Crew" + std::to_string(i)));
  for (int i = 0; i < 3; ++i) undrawn.push_back(body(*other.world, looks, "Copy" + std::to_string(i)));
  run(0.1);
  std::set<int> caps, strands, thin;
  for (auto* h : drawn) {
    caps.insert(h->haarFarben.capTextureIndex);
    strands.insert(h->haarFarben.strandsTextureIndex);
    thin.insert(h->haarFarben.strandsThinTextureIndex);
  }
  EXPECT_EQ(caps, (std::set<int>{0, 1, 2})) << "each index drawn over its whole array, never past it";
  EXPECT_EQ(strands, (std::set<int>{0, 1}));
  EXPECT_EQ(thin, (std::set<int>{0, 1, 2, 3}));
  for (auto* h : undrawn) {
    EXPECT_EQ(h->haarFarben.capTextureIndex, 0);
    EXPECT_EQ(h->haarFarben.strandsThinTextureIndex, 0);
  }

  // Adopting a crew member's hair: on the master it is copied ...
  HautUndHaare* traitor = drawn[0];
  HautUndHaare* model = drawn[1];
  // The copy proves nothing if both already match, so a model with another cap index is sought;
  // the last such body wins.
  for (auto* h : drawn)
    if (h->haarFarben.capTextureIndex != traitor->haarFarben.capTextureIndex) model = h;
  traitor->NeuesAussehen(*model);
  EXPECT_EQ(traitor->haarFarben.capTextureIndex, model->haarFarben.capTextureIndex);
  EXPECT_EQ(traitor->haarFarben.strandsTextureIndex, model->haarFarben.strandsTextureIndex);
  EXPECT_EQ(traitor->haarFarben.strandsThinTextureIndex, model->haarFarben.strandsThinTextureIndex);
  // ... elsewhere it is refused with a warning and changes nothing.
  HaarFarbenData chosen{2, 1, 3};
  // None of these is 0, the value expected of the body that refuses the copy, so an unwanted
  // change would show.
  undrawn[1]->haarFarben = chosen;
  undrawn[0]->NeuesAussehen(*undrawn[1]);
  EXPECT_EQ(undrawn[0]->haarFarben.capTextureIndex, 0);
  EXPECT_EQ(other.log->count(LogLevel::Warning, "This is a server-only method!"), 1);
}

TEST(HairSelection, PutsTheChosenTexturesOnTheHairMaterialsOnly) {
  World world(netgame::quietWorld("hair", 1));
  BotAussehen looks = sampleLooks();
  HautUndHaare* h = body(world, looks, "Body");
  h->hairRenderer = h->object().getComponent<MeshRenderer>();
  h->SetHaarFarben({2, 1, 7});  // no thin strands texture 7: that slot stays as it was
  auto* r = h->hairRenderer.get();
  EXPECT_EQ(r->material(BotAussehen::capMaterial)->mainTexture()->name, "Cap2");
  EXPECT_EQ(r->material(BotAussehen::strandsMaterial)->mainTexture()->name, "Strands1");
  EXPECT_EQ(r->material(BotAussehen::strandsThinMaterial)->mainTexture(), nullptr);
  EXPECT_EQ(r->sharedMaterial(BotAussehen::suitMaterial)->mainTexture(), nullptr);
  // The index is kept as given, although the thin textures here run only from 0 to 3 and none was
  // applied for it.
  EXPECT_EQ(h->haarFarben.strandsThinTextureIndex, 7);
}
