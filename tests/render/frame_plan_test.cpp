// The frame plan every backend draws from, checked through the headless
// recorder: what each camera sees, how draws batch, which lights reach the
// view, and that a steady scene plans without allocating.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "engine/core/world.h"
#include "engine/math/math.h"
#include "engine/render/backend/render_system.h"
#include "engine/render/frame_plan.h"
#include "engine/render/meshes.h"
#include "engine/render/renderers.h"
#include "tests/render/allocation_counter.h"


using namespace qv;

namespace {

// Gives each test a world of its own, with helpers to fill it and to draw one frame. Tests read
// the outcome from the recorder's FrameRecord or, where the order of draws or the lights
// themselves matter, from the render system's plan.
struct PlanFixture : ::testing::Test {
  std::unique_ptr<World> world;

  void SetUp() override {
    WorldOptions o;
    o.platform.logToConsole = false;
    o.platform.logToFile = false;
    o.platform.persistentSettings = false;
    world = std::make_unique<World>(o);
  }

  // The target must differ from the position, since their difference gives the viewing direction.
  Camera* camera(const std::string& name, Vec3 at, Vec3 lookAt, float depth = 0) {
    SceneObject* o = world->createObject(name);
    o->setPositionAndRotation(at, lookRotation(lookAt - at));
    auto* c = o->addComponent<Camera>();
    c->depth = depth;
    return c;
  }
  MeshRenderer* mesh(const std::string& name, Vec3 at, const std::string& meshName = "cube",
                     std::shared_ptr<Material> material = nullptr, int slots = 1) {
    SceneObject* o = world->createObject(name);
    o->setPosition(at);
    auto* r = o->addComponent<MeshRenderer>();
    r->mesh = meshName;
    // Every slot gets the same material, so a renderer with several slots gives several draws
    // without adding materials.
    for (int i = 0; i < slots; ++i) r->setSharedMaterial(size_t(i), material);
    return r;
  }
  // The result refers to the recorder's last frame, so a test reads it before it draws again.
  const FrameRecord& drawFrame() {
    RenderSystem& rs = RenderSystem::of(*world);
    world->frame();
    return rs.headless()->lastFrame();
  }
};

TEST_F(PlanFixture, CamerasDrawInDepthOrderAndSkipLayersOutsideTheirMask) {
  Camera* own = camera("Own camera", {0, 1.6f, -5}, {0, 1, 0}, 1);
  // Clears the bit of layer 9 in this camera's mask only. The body is moved to that layer below,
  // so the two cameras differ in nothing but depth and whether they see it.
  own->cullingMask &= ~(1u << 9);
  // Created second but with the lower depth, so its pass coming first shows that depth decides and
  // not the order of creation.
  camera("Spectator", {0, 1.6f, -5}, {0, 1, 0}, 0);
  MeshRenderer* body = mesh("Own body", {0, 0, 0}, "body", nullptr, 6);
  body->object().setLayer(9);
  mesh("Crate", {1, 0.5f, 0});

  const FrameRecord& f = drawFrame();
  ASSERT_EQ(f.passes.size(), 2u);
  EXPECT_EQ(f.passes[0].camera, "Spectator");
  EXPECT_EQ(f.passes[1].camera, "Own camera");
  EXPECT_THAT(f.passes[0].objects, ::testing::UnorderedElementsAre("Crate", "Own body"));
  EXPECT_EQ(f.passes[1].objects, (std::vector<std::string>{"Crate"})) << "the own body stays out of the own view";
  EXPECT_EQ(f.passes[0].skinnedDraws, 6u) << "one draw per body material, each with the rig";

  body->object().setActive(false);
  EXPECT_FALSE(drawFrame().passes[0].objects.size() == 2) << "an inactive object is not drawn";
}

TEST_F(PlanFixture, EqualMaterialsBatchAndAnOwnCopySplitsItsRendererOff) {
  camera("Camera", {0, 2, -10}, {0, 0, 0});
  auto shared = std::make_shared<Material>("Wall");
  std::vector<MeshRenderer*> walls;
  for (int i = 0; i < 5; ++i) walls.push_back(mesh("Wall " + std::to_string(i), {float(i) - 2, 0, 0}, "cube", shared));
  mesh("Ball", {0, 1, 0}, "sphere", shared);
  EXPECT_EQ(drawFrame().passes[0].batches, 2u) << "five cubes in one batch, the sphere in another";

  // Asking for the renderer's own material, not the shared one, leaves the other four walls as
  // they were. The batches are then four cubes, the red cube and the sphere.
  walls[2]->material(0)->setColor(Color::red());
  EXPECT_EQ(drawFrame().passes[0].batches, 3u) << "the recoloured wall draws apart";

  auto glass = std::make_shared<Material>("Glass", "Transparent");
  // The near pane is created first, so the far-to-near order checked below cannot come from the
  // order of creation. From the camera at z -10, the panes are about 4 and 14 away.
  mesh("Near pane", {0, 1, -6}, "quad", glass);
  mesh("Far pane", {0, 1, 4}, "quad", glass);
  const FrameRecord& f = drawFrame();
  EXPECT_EQ(f.passes[0].blendedDraws, 2u);
  const auto& blended = RenderSystem::of(*world).plan().passes[0].blended;
  ASSERT_EQ(blended.size(), 2u);
  EXPECT_EQ(blended[0].renderer->object().name(), "Far pane") << "see-through draws go far to near";
}

TEST_F(PlanFixture, BatchesGoNearToFarSoTheDepthTestSparesWhatLiesBehind) {
  camera("Camera", {0, 1, 0}, {0, 1, 10});
  auto wall = std::make_shared<Material>("Wall"), floor = std::make_shared<Material>("Floor");
  mesh("Far wall", {0, 1, 20}, "cube", wall);
  mesh("Near floor", {0, 0, 3}, "cube", floor);
  mesh("Near wall", {1, 1, 2}, "cube", wall);
  drawFrame();
  const auto& opaque = RenderSystem::of(*world).plan().passes[0].opaque;
  // Sorting each draw by distance alone would give near wall, floor, far wall, and so three
  // batches. Instead a batch takes its place by its nearest member: the walls start about 2.2 away
  // and the floor about 3.2, so both walls go first.
  ASSERT_EQ(opaque.size(), 3u);
  EXPECT_EQ(opaque[0].renderer->object().name(), "Near wall");
  EXPECT_EQ(opaque[1].renderer->object().name(), "Far wall") << "a batch stays together";
  EXPECT_EQ(opaque[2].renderer->object().name(), "Near floor");
  EXPECT_EQ(batchCount(opaque), 2u);
}

TEST_F(PlanFixture, ObjectsOutsideTheViewAreCulledAndOnlyOutlineMaterialsDrawARim) {
  camera("Camera", {0, 1, 0}, {0, 1, 10});
  mesh("Ahead", {0, 1, 8});
  mesh("Behind", {0, 1, -8});
  mesh("Terminal", {2, 1, 8}, "cube", std::make_shared<Material>("Terminal"));
  // Stands in the same place as Terminal, so the two differ in their material and not in
  // visibility.
  MeshRenderer* rim = mesh("Outline", {2, 1, 8}, "cube", std::make_shared<Material>("Highlight", "Outline"));
  const FrameRecord& f = drawFrame();
  EXPECT_THAT(f.passes[0].objects, ::testing::UnorderedElementsAre("Ahead", "Terminal", "Outline"));
  EXPECT_EQ(f.passes[0].culled, 1);
  EXPECT_EQ(f.passes[0].outlines, 1u) << "only the outline shader draws a rim, not every material's outline colour";
  rim->setEnabled(false);
  EXPECT_EQ(drawFrame().passes[0].outlines, 0u) << "an unfocused interactable switches its rim off";
}

TEST_F(PlanFixture, TheNearestPointLightsReachTheViewAndTheSunAlways) {
  camera("Camera", {0, 1, 0}, {0, 1, 10});
  // The lamps stand at z 2, 5, 8 and so on up to 35, in a row leading away from the camera. The
  // test needs more lamps than maxPointLights for some to give way.
  for (int i = 0; i < 12; ++i) {
    SceneObject* o = world->createObject("Lamp " + std::to_string(i));
    o->setPosition({0, 2, 2.0f + 3.0f * float(i)});
    o->addComponent<Light>()->range = 5;
  }
  SceneObject* sun = world->createObject("Sun");
  sun->setRotation(euler(50, -30, 0));
  sun->addComponent<Light>()->type = LightType::Directional;
  const FrameRecord& f = drawFrame();
  EXPECT_TRUE(f.passes[0].hasSun);
  // The full number of point lights is there beside the sun, so the sun takes none of their
  // places.
  EXPECT_EQ(f.passes[0].pointLights, FramePlan::maxPointLights);
  const auto& lights = RenderSystem::of(*world).plan().passes[0].lights;
  // Lamp i stands at 2 + 3i, so the bound is the position of the first lamp that has to be left
  // out.
  for (const auto& l : lights) EXPECT_LT(l.position.z, 2.0f + 3.0f * float(FramePlan::maxPointLights)) << "the far lamps give way";
}

// Each mesh draw names the pass' lights that reach it, so its vertices ask no others.
TEST_F(PlanFixture, EachDrawNamesTheLightsThatReachIt) {
  camera("Camera", {4, 1, -10}, {4, 1, 10});
  // Lamps told apart by their x.
  for (auto [x, z, range] : {std::tuple{0.0f, 5.0f, 3.0f}, {8.0f, 5.0f, 3.0f}, {4.0f, 12.0f, 20.0f}}) {
    SceneObject* o = world->createObject("Lamp");
    o->setPosition({x, 1, z});
    o->addComponent<Light>()->range = range;
  }
  struct Case {
    const char* name;
    Vec3 at;
    std::vector<float> lampsAt;
  };
  // The object between the first two lamps is about 4.1 from each, out of their range of 3, but
  // about 8.1 from the third. The last one is about 28 from the third lamp, so nothing reaches it.
  const std::vector<Case> cases = {{"Near the first", {0, 0, 5}, {0, 4}},
                                   {"Near the second", {8, 0, 5}, {4, 8}},
                                   {"Between, out of both", {4, 0, 5}, {4}},
                                   {"Far off", {4, 0, 40}, {}}};
  for (const Case& c : cases) mesh(c.name, c.at);
  drawFrame();
  const CameraPass& pass = RenderSystem::of(*world).plan().passes[0];
  // All three lamps are in the pass, so a lamp absent from a draw was ruled out for that draw and
  // not dropped from the view.
  ASSERT_EQ(pass.lights.size(), 3u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Looked up by name, because the plan orders its draws itself and not as the objects were
    // created.
    auto d = std::find_if(pass.opaque.begin(), pass.opaque.end(),
                          [&](const MeshDraw& m) { return m.renderer->object().name() == c.name; });
    ASSERT_NE(d, pass.opaque.end());
    std::vector<float> reaching;
    // Bit i of a draw's mask stands for entry i of this pass' light list, so a mask means nothing
    // without the pass it came from.
    for (size_t i = 0; i < pass.lights.size(); ++i)
      if (d->lights >> i & 1u) reaching.push_back(pass.lights[i].position.x);
    // The order of the pass' lights is not by x, so the positions are sorted to match the expected
    // lists.
    std::sort(reaching.begin(), reaching.end());
    EXPECT_EQ(reaching, c.lampsAt);
  }
}

TEST_F(PlanFixture, ASteadySceneIsPlannedWithoutAllocating) {
  camera("Camera", {0, 2, -10}, {0, 0, 0});
  auto shared = std::make_shared<Material>("Wall");
  for (int i = 0; i < 20; ++i) mesh("Wall " + std::to_string(i), {float(i % 5), 0, float(i / 5)}, "cube", shared);
  for (int i = 0; i < 4; ++i) mesh("Body " + std::to_string(i), {float(i), 0, -2}, "body", shared, 6);
  SceneObject* lamp = world->createObject("Lamp");
  lamp->addComponent<Light>();
  // The planner is called directly instead of through a world frame, so allocations by other parts
  // of a frame do not count. Both planner and plan live across the builds, which lets them keep
  // the memory they have grown.
  FramePlanner planner;
  FramePlan plan;
  for (int i = 0; i < 3; ++i) planner.build(*world, plan);  // warm up: the plan's memory grows once
  // The counter covers the whole program, so nothing but the builds may stand between the two
  // readings.
  long before = test::allocations.load();
  for (int i = 0; i < 10; ++i) planner.build(*world, plan);
  EXPECT_EQ(test::allocations.load() - before, 0);
  // Shows that the builds had real work to do: 20 walls and 4 bodies with 6 materials each make 44
  // draws.
  EXPECT_EQ(plan.passes[0].opaque.size(), 20u + 4u * 6u);
}

// Every built-in mesh faces outwards: its triangles turn counter-clockwise on
// screen seen from the side its normals point to, which the GL backend's face
// culling relies on.
TEST(BuiltInMeshes, TrianglesFaceTheirNormalsAndTheBodyHasASubmeshPerMaterial) {
  for (size_t id = 0; id < meshIdCount; ++id) {
    const MeshData& m = builtInMesh(MeshId(id));
    SCOPED_TRACE(id);
    ASSERT_FALSE(m.indices.empty());
    int wrong = 0;
    for (size_t t = 0; t + 2 < m.indices.size(); t += 3) {
      const MeshVertex &a = m.vertices[m.indices[t]], &b = m.vertices[m.indices[t + 1]], &c = m.vertices[m.indices[t + 2]];
      Vec3 w = cross(b.position - a.position, c.position - a.position);
      // With x right, y up and z into the screen, a counter-clockwise triangle (0,0,0), (1,0,0),
      // (0,1,0) has the cross product (0,0,1), which points away from the viewer. A correct
      // triangle therefore gives a negative product with its normals. The small margin lets
      // rounding and triangles without area pass.
      wrong += dot(w, a.normal + b.normal + c.normal) > 1e-7f;
    }
    EXPECT_EQ(wrong, 0);
    // The bounding sphere must hold every vertex, with a little room for rounding.
    for (const MeshVertex& v : m.vertices) ASSERT_LE(distance(v.position, m.boundsCenter), m.boundsRadius + 1e-4f);
  }
  const MeshData& body = builtInMesh(MeshId::Body);
  EXPECT_TRUE(body.skinned);
  EXPECT_EQ(body.submeshes.size(), bodySlotCount);
  // Each vertex hangs on one bone, numbered 0 to 10. The assertion ends the test at the first bad
  // vertex instead of reporting each one.
  for (const MeshVertex& v : body.vertices) ASSERT_TRUE(v.bone >= 0 && v.bone <= 10);
  // The rest pose the renderer skins from is the rig's.
  EXPECT_FLOAT_EQ(bodyBindPositions()[2].y, 0.95f + 0.12f + 0.55f);
}

}  // namespace
