/*
 * Loads one scene written as JSON and checks that the registered components come out with the
 * right field values and references. The register functions fill the world's registry first, the
 * scene loader then builds objects from the type and field names in the data, and the checks read
 * the finished components back. Only after that does the loop run, to show that a tween, a
 * waypoint and a tip from scene data also work.
 */
#include <gtest/gtest.h>

#include "engine/core/scenes.h"
#include "engine/ui/text.h"
#include "src/core/core_components.h"
#include "src/crew/crew_components.h"
#include "src/crew/waypoint.h"
#include "src/environment/environment_components.h"
#include "src/environment/otween.h"
#include "src/player/menu_camera.h"
#include "src/player/player_components.h"
#include "src/ui/tip.h"
#include "src/ui/ui_components.h"
#include "test_world.h"

TEST(Registration, SceneDataCarriesEveryComponent) {
  TestWorld w;
  // The registry has to be filled before the scene is instantiated, since the data refers to
  // components by type name. Text is added by hand because the TipText object uses it.
  qv::ComponentRegistry& r = w.world.registry();
  registerCoreComponents(r);
  registerCrewComponents(r);
  registerEnvironmentComponents(r);
  registerPlayerComponents(r);
  registerUiComponents(r);
  r.add<qv::ui::Text>("Text").field("text", &qv::ui::Text::text);

  // The two walkers differ on purpose: "naechster" and "nächster" must fill the same field, and
  // "Path" and "#Path" must find the same spline.
  auto doc = nlohmann::json::parse(R"({"objects": [
    {"name": "Path", "components": [{"type": "CatmullRomSpline", "gizmoImmerDarstellen": true, "farbe": [1, 0, 0]}],
     "children": [{"name": "P0", "position": [0, 0, 0]}, {"name": "P1", "position": [4, 0, 0]},
                  {"name": "P2", "position": [4, 0, 4]}, {"name": "P3", "position": [0, 0, 4]}]},
    {"name": "WalkerA", "components": [{"type": "SplineWalker", "spline": "Path", "naechster": 2, "schritt": 0.5,
                                        "inKurveLegen": 0.3, "t": 0.25}]},
    {"name": "WalkerB", "components": [{"type": "SplineWalker", "spline": "#Path", "nächster": 1}]},
    {"name": "Rig", "components": [{"type": "KameraRotieren", "grenze1": 350, "grenze2": 10, "drehSpeed": 5,
                                    "pivot": "Rig/Pivot"},
                                   {"type": "CameraRotator", "zoomMultiplier": 7, "rotateSpeed": 2}],
     "children": [{"name": "Pivot"}]},
    {"name": "Waypoints", "components": [{"type": "WaypointArea", "radius": 5}], "children": [
      {"name": "Room", "children": [
        {"name": "AtTerminal", "components": [{"type": "Waypoint", "warteZeit": 8, "waypointType": 0,
                                               "waypointObject": "Path/P1"}]}]}]},
    {"name": "TipText", "components": [{"type": "Text"}, {"type": "Tip", "displayTime": 2}]},
    {"name": "Door", "components": [{"type": "OTween", "duration": 0.5, "startValue1": 1, "endValue1": 5,
                                     "easeType": 2}]}
  ]})");
  qv::SceneLoader(w.world).instantiateScene(doc, "registration.json", 1);
  // Turns any captured log line into a failure with its text, so the scene must load without a
  // single message.
  for (auto& line : w.log->lines()) ADD_FAILURE() << line.text;

  auto walkers = w.world.findComponents<KameraZeugs::SplineWalker>();
  // Stops the test before the indexing below can run past the end. The indices also rely on the
  // walkers coming back in scene order, WalkerA first.
  ASSERT_EQ(walkers.size(), 2u);
  EXPECT_EQ(walkers[0]->nächster, 2);
  EXPECT_EQ(walkers[0]->schritt, 0.5f);
  EXPECT_EQ(walkers[0]->inKurveLegen, 0.3f);
  EXPECT_EQ(walkers[0]->t, 0.25f);
  EXPECT_EQ(walkers[1]->nächster, 1);
  ASSERT_TRUE(walkers[0]->spline);
  EXPECT_EQ(walkers[1]->spline.get(), walkers[0]->spline.get());
  EXPECT_TRUE(walkers[0]->spline->gizmoImmerDarstellen);
  // The data gives three colour numbers; alpha becomes 1.
  EXPECT_EQ(walkers[0]->spline->farbe, (qv::Color{1, 0, 0, 1}));

  auto* rock = w.world.findComponent<KameraRotieren>();
  ASSERT_NE(rock, nullptr);
  EXPECT_EQ(rock->grenze1, 350);
  EXPECT_EQ(rock->drehSpeed, 5.0f);
  EXPECT_EQ(rock->pivot.get(), w.world.find("Rig/Pivot"));
  auto* rotator = w.world.findComponent<CameraRotator>();
  ASSERT_NE(rotator, nullptr);
  EXPECT_EQ(rotator->zoomMultiplier, 7.0f);
  EXPECT_EQ(rotator->cameraTransform.get(), w.world.find("Rig/Pivot"));  // the rig's first child

  auto* wp = w.world.findComponent<Waypoint>();
  ASSERT_NE(wp, nullptr);
  EXPECT_EQ(wp->warteZeit, 8.0f);
  EXPECT_EQ(wp->waypointType, WaypointType::Download);
  EXPECT_EQ(wp->waypointObject.get(), w.world.find("Path/P1"));
  EXPECT_EQ(w.world.findComponent<WaypointArea>()->radius, 5.0f);

  // No frame has run yet, so the 13 tips are already in the pool once the scene is loaded.
  auto* tip = w.world.findComponent<Tip>();
  ASSERT_NE(tip, nullptr);
  EXPECT_EQ(tip->displayTime, 2.0f);
  EXPECT_EQ(tip->tipPool.size(), 13u);

  // A tween authored in the scene registers and runs itself.
  w.loop.step(1);
  // The data names no target and nobody calls ValueTo: the tween takes its own object as target
  // and enters the registry by the first frame.
  ASSERT_EQ(OTween::tweens(w.world).size(), 1u);
  EXPECT_EQ(OTween::tweens(w.world).front()->target.get(), w.world.find("Door"));
  // One second outlasts the 0.5 s duration, so the tween must have finished and left the registry.
  w.loop.runFor(1.0);
  EXPECT_TRUE(OTween::tweens(w.world).empty());
  // The scene holds a single waypoint, so the random draw has only one possible result.
  EXPECT_EQ(Waypoint::GetRandom(w.world), wp);
  EXPECT_FALSE(w.world.findComponent<Tip>()->object().getComponent<qv::ui::Text>()->text.empty());
}
