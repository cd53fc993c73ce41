/*
 * Checks the authored game assets against what the game code expects to find in them. Most tests
 * build their own StationWorld over the asset folder and read the objects and the captured log
 * back through it. Tests that need the real station first hand the scene list to the world and
 * then load index 2, because scenes are loaded by position in that list. The terminal test builds
 * no world: it walks the scene JSON through readJson, componentsIn and collect. An error in the
 * log counts as a failure even when loading itself succeeded.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>

#include "engine/animation/rig.h"
#include "engine/math/math.h"
#include "engine/physics/character_controller.h"
#include "engine/navigation/navigation.h"
#include "engine/net/objects/network_session.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/renderers.h"
#include "src/crew/bot_aussehen.h"
#include "src/crew/spawn_bot.h"
#include "src/crew/waypoint.h"
#include "src/environment/doors.h"
#include "station_fixture.h"

using namespace qv;

namespace {

// Directory iteration has no specified order, so the names are sorted to make the templates run in
// the same order on each machine. Only the stem is kept, since that is the form instantiate takes:
// "CrewBlue.json" becomes "CrewBlue".
std::vector<std::string> templateNames() {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(gameAssets() + "/templates"))
    if (e.path().extension() == ".json") names.push_back(e.path().stem().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The last argument turns parse exceptions off. A missing or malformed file therefore gives a
// discarded value instead of a throw, and a caller that wants a clear failure has to check the
// result, as the tutorial test does with is_object().
Json readJson(const std::string& relative) {
  std::ifstream in(gameAssets() + "/" + relative);
  return Json::parse(in, nullptr, false);
}

// Every component entry of a kind in a scene document, depth first.
void collect(const Json& node, const std::string& kind, std::vector<std::pair<std::string, Json>>& out) {
  // Both keys are optional in a node. An object's own components are added before its children's,
  // so results keep document order, and an object holding two components of the kind appears twice
  // under the same name.
  if (node.contains("components"))
    for (const auto& c : node["components"])
      if (c.value("type", "") == kind) out.push_back({node.value("name", ""), c});
  if (node.contains("children"))
    for (const auto& ch : node["children"]) collect(ch, kind, out);
}

// Pairs of owner name and component JSON, copied out so that they outlive the document. The
// tutorial test depends on their order: front() is the first terminal in the file.
std::vector<std::pair<std::string, Json>> componentsIn(const std::string& scene, const std::string& kind) {
  std::vector<std::pair<std::string, Json>> out;
  // The document is held here: a loop over a member of the temporary would
  // walk freed memory once the temporary is gone.
  const Json document = readJson("scenes/" + scene + ".json");
  for (const auto& o : document["objects"]) collect(o, kind, out);
  return out;
}

}  // namespace

TEST(Content, EverySceneAndTemplateLoadsWithoutErrors) {
  StationWorld s("load");
  World& w = *s.world;
  auto list = readSceneList(w);
  // This must stop the test rather than merely report, because the loop below indexes expected[],
  // which has exactly four entries.
  ASSERT_EQ(list.size(), 4u);
  const char* expected[] = {"MainMenu", "Tutorial", "SpaceStation", "Replay"};
  for (size_t i = 0; i < list.size(); ++i) EXPECT_EQ(list[i].name, expected[i]) << "position " << i;
  w.scenes().setList(list);

  for (int i = 0; i < int(list.size()); ++i) {
    // Cleared per scene, so that the error count and the printed lines belong to the scene just
    // loaded and not to an earlier one.
    s.log->clear();
    ASSERT_TRUE(w.scenes().loadNow(i)) << list[size_t(i)].name;
    // A few frames, so creation and start run as well.
    for (int f = 0; f < 3; ++f) w.frame();
    EXPECT_EQ(s.log->count(LogLevel::Error), 0) << "scene " << list[size_t(i)].name << ":\n" << s.errors();
  }

  // Templates, made in the station so they stand on its floor, by networked
  // creation as the game makes them.
  ASSERT_TRUE(w.scenes().loadNow(2));
  // Index 2 is SpaceStation, as the order check above established. The loop removes none of the
  // objects it makes, so later templates start in a station that already holds the earlier ones.
  for (const std::string& name : templateNames()) {
    s.log->clear();
    SceneObject* o = NetworkSession::of(w).instantiate(name, {0, 0.05f, 0});
    ASSERT_NE(o, nullptr) << name;
    // Component code can log errors after creation, so the count is taken after three frames
    // instead of straight after instantiate.
    for (int f = 0; f < 3; ++f) w.frame();
    EXPECT_EQ(s.log->count(LogLevel::Error), 0) << "template " << name << ":\n" << s.errors();
  }
}

TEST(Content, TemplatesCarryBodiesWithSixMaterialsAndThePlayerIsTagged) {
  StationWorld s("templates");
  World& w = *s.world;
  SceneObject* player = nullptr;
  // The list holds string literals; each binds to a temporary std::string that lives for one pass
  // of the loop, which is what makes the == comparison below compare text.
  for (const std::string& name : {"CrewBlue", "CrewGreen", "CrewYellow", "PlayerMultiplayer"}) {
    SceneObject* o = w.instantiate(name);
    if (name == "PlayerMultiplayer") player = o;
    ASSERT_NE(o, nullptr) << name;
    auto* body = o->getComponentInChildren<MeshRenderer>();
    ASSERT_NE(body, nullptr) << name;
    EXPECT_EQ(body->mesh, "body") << name;
    // BotAussehen addresses the body's materials by slot number, and dressing a renderer with too
    // few slots logs an error, so the template's slot count has to agree with the constant.
    EXPECT_EQ(body->materialCount(), BotAussehen::bodyMaterialCount) << name;
    EXPECT_NE(findDescendant(*o, headBoneName), nullptr) << name << " has a rig with a head";
  }
  // Outside a room the player object is this client's own, "MeinPlayer".
  ASSERT_NE(player, nullptr);
  EXPECT_EQ(player->name(), "MeinPlayer");
  EXPECT_TRUE(player->compareTag("Player"));
  EXPECT_NE(player->getComponent<phys::CharacterController>(), nullptr);
}

TEST(Content, AppearancesDifferBetweenColoursAndAlikeWithinOne) {
  StationWorld s("looks");
  World& w = *s.world;
  CrewAppearances& looks = CrewAppearances::of(w);
  ASSERT_EQ(looks.outfits().size(), 3u);
  // Holds one content hash per colour. Equal suits would collapse into one entry, so a final size
  // of 3 proves that the three differ from one another.
  std::set<uint64_t> suits;
  for (BotColors c : {BotColors::Blue, BotColors::Green, BotColors::Yellow}) {
    const BotAussehen* a = looks.forColor(c);
    ASSERT_NE(a, nullptr) << botColorName(c);
    EXPECT_EQ(a->color, c);
    // Fatal, because the texture pointers are dereferenced further down.
    ASSERT_TRUE(a->suitTexture && a->portrait && a->portrait->texture);
    EXPECT_GE(a->capTextures.size(), 2u);
    EXPECT_GE(a->strandsTextures.size(), 3u);
    EXPECT_GE(a->strandsThinTextures.size(), 3u);
    suits.insert(a->suitTexture->contentHash());
    // Caps keep to the colour: every cap is nearer to its own suit than to
    // the other colours' suits.
    for (const auto& cap : a->capTextures)
      for (BotColors other : {BotColors::Blue, BotColors::Green, BotColors::Yellow}) {
        if (other == c) continue;
        // Sum of the channel differences, alpha left out. For example (1, 0, 0) against (0.5, 0.5,
        // 0) gives 0.5 + 0.5 + 0 = 1. The comparison is strict, so a cap equally far from two
        // suits fails.
        auto diff = [](Color x, Color y) { return std::abs(x.r - y.r) + std::abs(x.g - y.g) + std::abs(x.b - y.b); };
        EXPECT_LT(diff(cap->average(), a->suitTexture->average()),
                  diff(cap->average(), looks.forColor(other)->suitTexture->average()))
            << cap->name << " against " << botColorName(other);
      }
  }
  EXPECT_EQ(suits.size(), 3u);
  EXPECT_EQ(s.log->count(LogLevel::Error), 0) << s.errors();

  // Two worlds draw the same suits: both clients see the same colours.
  StationWorld other("looks-other");
  // Hashes compare what the textures contain, so this holds whether or not the two worlds hold the
  // same texture object.
  EXPECT_EQ(CrewAppearances::of(*other.world).forColor(BotColors::Green)->suitTexture->contentHash(),
            looks.forColor(BotColors::Green)->suitTexture->contentHash());
}

TEST(Content, AnAppearanceDressesItsOwnCopiesAndMovesTheOwnBodyToItsLayer) {
  StationWorld s("dress");
  World& w = *s.world;
  SceneObject* a = w.instantiate("CrewBlue");
  SceneObject* b = w.instantiate("CrewBlue");
  auto* ra = a->getComponentInChildren<MeshRenderer>();
  auto* rb = b->getComponentInChildren<MeshRenderer>();
  // Remembered before anything is dressed. Comparing the pointer afterwards shows that the second
  // body still holds the very same material object, not just one that looks alike.
  Material* sharedSuit = rb->sharedMaterial(BotAussehen::suitMaterial);
  const BotAussehen* green = CrewAppearances::of(w).forColor(BotColors::Green);

  // The flag tells Anwenden whether the body belongs to the local player. With false the layer
  // stays 0; with true, further down, the body moves to eigenerSpielerEbene.
  green->Anwenden(*ra, false);
  EXPECT_EQ(ra->sharedMaterial(BotAussehen::suitMaterial)->mainTexture(), green->suitTexture);
  EXPECT_NE(rb->sharedMaterial(BotAussehen::suitMaterial)->mainTexture(), green->suitTexture)
      << "the other body of the template keeps its suit";
  EXPECT_EQ(rb->sharedMaterial(BotAussehen::suitMaterial), sharedSuit);
  EXPECT_EQ(ra->object().layer(), 0);
  // An outfit has several caps and the test does not fix which one gets chosen, so membership in
  // the outfit's list is enough. The match is by pointer, not by content.
  auto capIn = [&](const std::shared_ptr<const Texture>& t) {
    return std::find(green->capTextures.begin(), green->capTextures.end(), t) != green->capTextures.end();
  };
  EXPECT_TRUE(capIn(ra->sharedMaterial(BotAussehen::capMaterial)->mainTexture()));
  // Dressing gave the first body a suit of its own, yet the skin slot must still point to the one
  // material both bodies share.
  EXPECT_EQ(ra->sharedMaterial(BotAussehen::skinMaterial), rb->sharedMaterial(BotAussehen::skinMaterial))
      << "skin and details are never changed";

  green->Anwenden(*rb, true);
  EXPECT_EQ(rb->object().layer(), BotAussehen::eigenerSpielerEbene);

  // A renderer without the body's slots is reported, not overrun.
  auto* bare = w.createObject("Bare")->addComponent<MeshRenderer>();
  // An empty renderer must end in a logged error about its slots, without reaching past the end of
  // its material list.
  green->Anwenden(*bare, false);
  EXPECT_TRUE(s.log->contains(LogLevel::Error, "material slots"));
}

TEST(Content, TheStationHasItsDevicesRoomsAndNamedObjects) {
  StationWorld s("station");
  World& w = *s.world;
  w.scenes().setList(readSceneList(w));
  ASSERT_TRUE(w.scenes().loadNow(2));
  w.frame();

  // The lookup includes inactive objects, so a panel that is hidden when the scene starts still
  // counts as present.
  for (const char* name : {"GameManager", "kapSpawn", "MainCamera", "ReplayManager", "Canvas Overlay",
                           "JoystickArea", "PlayerMessages", "Route", "Image Portrait", "TextGewonnen",
                           "Canvas Waiting", "Crew Poster", "Waypoints", "Interaktion"})
    EXPECT_NE(w.findIncludingInactive(name), nullptr) << name;
  EXPECT_TRUE(w.find("MainCamera")->compareTag("MainCamera"));
  EXPECT_NE(w.find("MainCamera")->getComponent<Camera>(), nullptr);
  EXPECT_NE(w.find("Route")->getComponent<LineRenderer>(), nullptr);

  // Interactables: unique names, terminals and transmitters each with a child.
  SceneObject* devices = w.find("Interaktion");
  std::set<std::string> names;
  int terminals = 0, transmitters = 0;
  for (SceneObject* d : devices->children()) {
    // insert() returns false in second when the name is already in the set, so the failure message
    // names the duplicate.
    EXPECT_TRUE(names.insert(d->name()).second) << d->name();
    EXPECT_GE(d->childCount(), 1) << d->name();
    // rfind with position 0 can match only at the start, which makes this a prefix test; the bool
    // adds 0 or 1.
    terminals += d->name().rfind("Terminal", 0) == 0;
    transmitters += d->name().rfind("Sender", 0) == 0;
  }
  EXPECT_GE(terminals, 8);
  EXPECT_GE(transmitters, 2);

  // Waypoints: at least six groups, every waypoint on the mesh and facing its
  // sight when it names one.
  SceneObject* root = w.find("Waypoints");
  ASSERT_GE(root->childCount(), 6);
  nav::Navigation& navigation = nav::Navigation::of(w);
  Vec3 start = w.find("kapSpawn")->position();
  int count = 0;
  for (SceneObject* group : root->children()) {
    ASSERT_GE(group->childCount(), 1) << group->name();
    for (SceneObject* p : group->children()) {
      auto* wp = p->getComponent<Waypoint>();
      ASSERT_NE(wp, nullptr) << p->name();
      ++count;
      // Finds the nearest walkable point within 0.5 of the waypoint. A waypoint may therefore sit
      // slightly off the mesh and still pass.
      auto hit = navigation.samplePosition(p->position(), 0.5f, 1);
      EXPECT_TRUE(hit) << p->name() << " is not on the walkable floor";
      if (hit) {
        // Being near the mesh is not enough: a waypoint on an isolated patch would pass the
        // sampling but yield no complete path. The path runs to the sampled point, hence the guard
        // on hit.
        nav::NavPath path = navigation.calculatePath(start, hit->position, 1);
        EXPECT_EQ(path.status, nav::NavPathStatus::Complete) << p->name() << " cannot be reached from kapSpawn";
      }
      if (SceneObject* sight = wp->waypointObject.get()) {
        Vec3 to = sight->position() - p->position();
        // Height is dropped so that a sight placed above or below the waypoint still counts as
        // faced. Between unit vectors a dot product of 0.99 allows roughly 8 degrees of error.
        to.y = 0;
        EXPECT_GT(dot(normalized(to), wp->LookDirection()), 0.99f) << p->name() << " does not face " << sight->name();
      }
    }
  }
  EXPECT_GE(count, 20);

  // Spawn areas under the crew spawner, on the floor.
  auto areas = w.find("GameManager")->getComponentsInChildren<BoxArea>();
  EXPECT_GE(areas.size(), 3u);
  // The search radius is the area's own height, because the object's position may lie above the
  // floor it covers.
  for (BoxArea* a : areas) EXPECT_TRUE(navigation.samplePosition(a->object().position(), a->size.y, 1)) << a->object().name();

  EXPECT_GE(w.findComponents<HoriDoorManager>().size(), 2u);
  EXPECT_GE(w.findComponents<VertDoorManager>().size(), 1u);
  // A crate here means a body that physics moves, with a box collider on the same object;
  // kinematic bodies are left out.
  int crates = 0;
  for (auto* body : w.findComponents<phys::Rigidbody>())
    crates += !body->isKinematic && body->object().getComponent<phys::BoxCollider>() != nullptr;
  EXPECT_GE(crates, 3);
  EXPECT_EQ(s.log->count(LogLevel::Error), 0) << s.errors();
}

TEST(Content, TerminalDataIsAuthoredWithinItsRangesAndTheTutorialCanBeFinished) {
  // Checked on the data itself: the terminals' component arrives with its
  // own kind, and the scene generator writes it from then on.
  auto terminals = componentsIn("SpaceStation", "Interakt_Sammel");
  // Sets keep distinct values only, so their sizes tell how varied the terminals are. With eight
  // terminals, six distinct values still allow a few repeats.
  std::set<float> data, speeds;
  for (const auto& [name, c] : terminals) {
    // The fallbacks stand in for fields the scene leaves out. Both 1000 and 50 lie inside the
    // ranges below, so an omitted field passes.
    float available = c.value("AvailableData", 1000.0f), speed = c.value("sammelSpeed", 50.0f);
    EXPECT_GE(available, 600) << name;
    EXPECT_LE(available, 1500) << name;
    EXPECT_GE(speed, 30) << name;
    EXPECT_LE(speed, 80) << name;
    data.insert(available);
    speeds.insert(speed);
  }
  // A scene without this component is accepted, and the count and variety checks then do not run.
  // The tutorial checks below are guarded the same way.
  if (!terminals.empty()) {
    EXPECT_GE(terminals.size(), 8u);
    EXPECT_GE(data.size(), 6u) << "terminals differ in data";
    EXPECT_GE(speeds.size(), 6u) << "terminals differ in speed";
  }

  Json rules = readJson("settings/tutorial.json");
  // Fatal, since the limits are read from this object by key below.
  ASSERT_TRUE(rules.is_object());
  auto tutorial = componentsIn("Tutorial", "Interakt_Sammel");
  if (!tutorial.empty()) {
    ASSERT_EQ(tutorial.front().first, "Terminal Rot") << "the first terminal comes first";
    float first = tutorial.front().second.value("AvailableData", 1000.0f), rest = 0;
    // Starts at 1 because the first terminal is kept apart: it alone must fit into one load, while
    // the sum of all terminals must reach the upload goal. A first terminal of 300 with 500 in the
    // rest, say, supports a goal of up to 800.
    for (size_t i = 1; i < tutorial.size(); ++i) rest += tutorial[i].second.value("AvailableData", 1000.0f);
    EXPECT_LE(first, rules["carryLimit"].get<float>()) << "one load must empty the first terminal";
    EXPECT_GE(first + rest, rules["uploadGoal"].get<float>()) << "the goal must be reachable";
  }
  // The tutorial names the objects its flow looks up.
  const Json scene = readJson("scenes/Tutorial.json");
  // Only top-level names are gathered, so an object moved under a parent fails here even though it
  // is still in the scene.
  std::set<std::string> roots;
  for (const auto& o : scene["objects"]) roots.insert(o.value("name", ""));
  for (const char* name : {"Interaktion", "Saboteur Spawn", "GameManager", "PlayerMessages", "Canvas Overlay",
                           "Route", "ReplayManager", "Tutorial Markers", "TutorialManager", "PlayerMultiplayer"})
    EXPECT_TRUE(roots.count(name)) << name;
}
