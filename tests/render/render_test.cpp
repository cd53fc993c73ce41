/*
 * Checks how scene data becomes materials, sprites, cameras and draw items, and what the texture
 * generators and particles produce. The fixture writes a small library to disk and then builds a
 * World whose assets folder points at it, so the file must exist before the world. Tests load an
 * object from a JSON snippet, fetch its component and compare it with what RenderAssets returns
 * for the same world. Bad data is judged by the captured log, which the tests share through the
 * fixture. The generator tests need no world, and the particle test builds its own.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/core/world.h"
#include "engine/math/math.h"
#include "engine/render/particles.h"
#include "engine/render/register.h"
#include "engine/render/render_assets.h"
#include "engine/render/renderers.h"
#include "engine/render/texture_gen.h"

using namespace qv;

namespace {

// A world over a scratch assets folder holding a render library.
struct RenderFixture : ::testing::Test {
  std::filesystem::path assets;
  std::unique_ptr<World> world;
  // Filled from the moment SetUp calls capture(). Tests that look at several failures in a row
  // clear it in between.
  std::shared_ptr<LogCapture> log;

  void SetUp() override {
    // The folder carries the test's name, so two tests of this fixture never write to the same
    // library.
    assets = std::filesystem::temp_directory_path() /
             ("qv-render-test-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::create_directories(assets / "render");
    // Cap is 8 by 8 so that the sprite's rect falls on exact halves. Broken names a generator that
    // must be refused and Loop is its own base, so both stand for entries that have to fail
    // without spoiling the others. Glow sets no texture of its own, which makes an inherited one
    // visible.
    std::ofstream(assets / "render" / "library.json") << R"({
      "textures": {
        "Suit": {"generator": "fabric", "width": 16, "height": 16, "seed": 3, "a": [0.1, 0.2, 0.8], "b": [0.2, 0.3, 0.9]},
        "Cap": {"generator": "stripes", "width": 8, "height": 8, "count": 2, "a": [1, 1, 1], "b": [0, 0, 1]},
        "Broken": {"generator": "plasma"}
      },
      "sprites": {"CapCorner": {"texture": "Cap", "rect": [4, 4, 4, 4]}},
      "materials": {
        "Body": {"mainTexture": "Suit", "color": [1, 1, 1]},
        "Glow": {"base": "Body", "emissionColor": [0, 1, 0], "keywords": ["_EMISSION"]},
        "Loop": {"base": "Loop"}
      }
    })";
    WorldOptions o;
    o.platform.logToConsole = false;
    o.platform.logToFile = false;
    o.platform.persistentSettings = false;
    o.platform.dataFolder = (assets / "data").string();
    o.assetsFolder = assets.string();
    world = std::make_unique<World>(o);
    // Capturing starts before the components are registered and before a test loads anything, so
    // an error count of 0 covers both steps.
    log = world->log().capture();
    registerRenderComponents(world->registry());
  }
  void TearDown() override {
    // The world goes first because its data folder lies inside the folder that is deleted next.
    world.reset();
    std::filesystem::remove_all(assets);
  }
  // Wraps one object in the "objects" list the loader expects and returns the first object made
  // from it. The snippet must hold a complete JSON object.
  SceneObject* load(const char* objectJson) {
    Json doc = Json::parse(std::string("{\"objects\": [") + objectJson + "]}");
    return SceneLoader(*world).instantiateScene(doc, "test", 1).at(0);
  }
};

}  // namespace

// Two renderers with the same three slots show who is affected by an edit. Only slot 1 of A is
// changed; slot 0 of A, slot 1 of B and the library's asset are the witnesses.
TEST_F(RenderFixture, OwnMaterialCopiesLeaveTheSharedAssetAndOtherRenderersAlone) {
  SceneObject* a = load(R"({"name": "A", "components": [{"type": "MeshRenderer", "mesh": "body",
      "materials": ["Body", "Body", "Glow"]}]})");
  SceneObject* b = load(R"({"name": "B", "components": [{"type": "MeshRenderer", "mesh": "body",
      "materials": ["Body", "Body", "Glow"]}]})");
  // Unknown meshes and materials are logged as errors, so a clean log shows that the slots hold
  // the materials named above before pointers are compared.
  ASSERT_EQ(log->count(LogLevel::Error), 0);
  auto* ra = a->getComponent<MeshRenderer>();
  auto* rb = b->getComponent<MeshRenderer>();
  std::shared_ptr<Material> asset = RenderAssets::of(*world).material("Body");
  // sharedMaterial() looks at a slot without copying, while material() makes the copy. The checks
  // on untouched slots must use the former, or they would create the very copy they are meant to
  // rule out.
  ASSERT_EQ(ra->sharedMaterial(0), asset.get()) << "slots share the library's asset until a copy is made";
  ASSERT_EQ(rb->sharedMaterial(1), asset.get());

  auto cap = RenderAssets::of(*world).texture("Cap");
  Material* own = ra->material(1);
  own->setMainTexture(cap);
  own->setColor(Color::red());
  own->setTextureOffset(Material::mainTex, {0.2f, 0.8f});

  EXPECT_NE(own, asset.get());
  EXPECT_EQ(ra->material(1), own) << "the copy is made once";
  EXPECT_EQ(ra->sharedMaterial(1), own) << "the slot now holds the renderer's own copy";
  EXPECT_EQ(ra->sharedMaterial(0), asset.get()) << "other slots still share";
  // The next three checks read back the texture, colour and offset that were set on the copy; a
  // copy that still shared its properties with the asset would show Cap, red or (0.2, 0.8) here.
  EXPECT_EQ(asset->mainTexture()->name, "Suit");
  EXPECT_EQ(asset->color(), Color::white());
  EXPECT_EQ(asset->mainTextureOffset(), (Vec2{0, 0}));
  EXPECT_EQ(rb->sharedMaterial(1), asset.get());
  EXPECT_EQ(own->name, "Body (Instance)");

  // A material given as the renderer's own is used as it is, without a copy.
  auto mine = std::make_shared<Material>("Mine");
  ra->setMaterial(2, mine);
  EXPECT_EQ(ra->material(2), mine.get());
  EXPECT_EQ(ra->material(7), nullptr) << "a slot that does not exist";
}

// Glow must take its texture from Body and add its own emission, and the keyword must not leak
// back into Body. The failing entries give null and a logged error instead of stopping the lookups
// that follow.
TEST_F(RenderFixture, LibraryMaterialsInheritFromTheirBaseAndBadEntriesAreReported) {
  auto glow = RenderAssets::of(*world).material("Glow");
  ASSERT_TRUE(glow);
  EXPECT_EQ(glow->mainTexture()->name, "Suit");
  EXPECT_EQ(glow->emissionColor(), Color::green());
  EXPECT_TRUE(glow->isKeywordEnabled(Material::emissionKeyword));
  EXPECT_FALSE(RenderAssets::of(*world).material("Body")->isKeywordEnabled(Material::emissionKeyword));

  // Loop is its own base, so the lookup has to notice the cycle and return null rather than follow
  // it forever.
  EXPECT_FALSE(RenderAssets::of(*world).material("Loop"));
  EXPECT_FALSE(RenderAssets::of(*world).texture("Broken"));
  // Asked for twice on purpose: the second lookup must fail again without adding a second error
  // line.
  EXPECT_FALSE(RenderAssets::of(*world).texture("Broken"));
  EXPECT_EQ(log->count(LogLevel::Error, "Broken"), 1) << "a failing recipe is reported once";
  EXPECT_TRUE(log->contains(LogLevel::Error, "Loop"));

  auto sprite = RenderAssets::of(*world).sprite("CapCorner");
  ASSERT_TRUE(sprite);
  // The rect starts at pixel 4 of 8 and is 4 wide, so offset and scale are both 4 / 8 = 0.5. If y
  // were counted from the opposite edge, the offset would be 8 - 4 - 4 = 0.
  EXPECT_EQ(sprite->uvOffset(), (Vec2{0.5f, 0.5f}));
  EXPECT_EQ(sprite->uvScale(), (Vec2{0.5f, 0.5f}));
  EXPECT_TRUE(RenderAssets::of(*world).sprite("Suit")) << "a texture is a sprite of its own name";
}

TEST_F(RenderFixture, SceneDataWithUnknownMeshesMaterialsOrFieldsLogsErrors) {
  struct Case {
    const char* object;
    // Text that the error line must contain: the unknown name, or the name of the field at fault.
    const char* error;
  };
  const Case cases[] = {
      {R"({"name": "M", "components": [{"type": "MeshRenderer", "mesh": "teapot"}]})", "teapot"},
      {R"({"name": "M", "components": [{"type": "MeshRenderer", "materials": ["Nope"]}]})", "Nope"},
      {R"({"name": "M", "components": [{"type": "MeshRenderer", "materials": [{"mainTexture": "Gone"}]}]})", "Gone"},
      {R"({"name": "M", "components": [{"type": "MeshRenderer", "materials": [{"shine": 1}]}]})", "shine"},
      {R"({"name": "M", "components": [{"type": "SpriteRenderer", "sprite": "Nowhere"}]})", "Nowhere"},
      {R"({"name": "M", "components": [{"type": "Camera", "cullingMask": [40]}]})", "cullingMask"},
  };
  for (const Case& c : cases) {
    // Without this, an error left by an earlier case could satisfy the check of a later one.
    log->clear();
    load(c.object);
    EXPECT_TRUE(log->contains(LogLevel::Error, c.error)) << c.object;
  }
}

// The material's scale and offset pick a frame inside the sprite's rect, not inside the whole
// texture.
TEST_F(RenderFixture, SpriteRendererDrawsTheSheetFrameWithinItsSprite) {
  SceneObject* o = load(R"({"name": "S", "components": [{"type": "SpriteRenderer", "sprite": "CapCorner",
      "materials": [{"mainTexture": "Cap"}]}]})");
  auto* s = o->getComponent<SpriteRenderer>();
  Material* m = s->material(0);
  m->setTextureScale(Material::mainTex, {0.5f, 0.5f});
  m->setTextureOffset(Material::mainTex, {0.5f, 0});
  // The sprite covers 0.5 of the texture and the frame 0.5 of the sprite: 0.5 * 0.5 = 0.25. The
  // frame's offset is scaled by the sprite before it is added: x is 0.5 + 0.5 * 0.5 = 0.75 and y
  // is 0.5 + 0 * 0.5 = 0.5.
  EXPECT_EQ(s->uvScale(), (Vec2{0.25f, 0.25f}));
  EXPECT_EQ(s->uvOffset(), (Vec2{0.75f, 0.5f}));
}

TEST_F(RenderFixture, CamerasProjectAndCullByLayer) {
  SceneObject* cam = load(R"({"name": "Cam", "tag": "MainCamera", "position": [0, 1, 0],
      "components": [{"type": "Camera", "fieldOfView": 90, "cullingMask": [0, 1]}]})");
  load(R"({"name": "Seen", "position": [0, 1, 5], "components": [{"type": "MeshRenderer", "materials": ["Body", "Body"]}]})");
  load(R"({"name": "OwnBody", "layer": 9, "components": [{"type": "MeshRenderer", "materials": ["Body"]}]})");
  Camera* c = Camera::main(*world);
  ASSERT_EQ(c, cam->getComponent<Camera>());

  // The point is at the camera's own height and 5 ahead, so it lands in the middle of the view,
  // and z keeps the distance.
  Vec3 ahead = c->worldToViewportPoint({0, 1, 5});
  EXPECT_NEAR(ahead.x, 0.5f, 1e-5f);
  EXPECT_NEAR(ahead.y, 0.5f, 1e-5f);
  EXPECT_NEAR(ahead.z, 5, 1e-5f);
  // At 90 degrees the top edge of the view is as far up as it is ahead.
  EXPECT_NEAR(c->worldToViewportPoint({0, 6, 5}).y, 1.0f, 1e-5f);
  // The middle of the view again, now in pixels: 0.5 of 1280 by 720 is 640, 360.
  Vec3 screen = c->worldToScreenPoint({0, 1, 5});
  EXPECT_NEAR(screen.x, 640, 1e-3f);
  EXPECT_NEAR(screen.y, 360, 1e-3f);

  // Draw items are made per material slot, so one object with two materials gives two items. Layer
  // 9 is not in the camera's mask of 0 and 1.
  auto items = collectDrawItems(*world, *c);
  ASSERT_EQ(items.size(), 2u) << "two slots of the seen body; the layer-9 body is culled";
  EXPECT_EQ(items[0].renderer->object().name(), "Seen");
  EXPECT_EQ(items[1].slot, 1u);
}

TEST(TextureGenerators, AreDeterministicForASeedAndDifferAcrossSeeds) {
  using Gen = Texture (*)(uint64_t seed);
  struct Case {
    const char* name;
    Gen make;
  };
  const Case cases[] = {
      {"noise", [](uint64_t s) { return texgen::noise("n", 32, 32, s, Color::black(), Color::white()); }},
      {"fabric", [](uint64_t s) { return texgen::fabric("f", 32, 32, s, Color::blue(), Color::white()); }},
      {"hair", [](uint64_t s) { return texgen::hair("h", 32, 32, s, Color::black(), Color::yellow()); }},
      {"thin hair", [](uint64_t s) { return texgen::hair("t", 32, 32, s, Color::black(), Color::red(), 12, true); }},
  };
  for (const Case& c : cases) {
    // Two runs with seed 7 must agree and seed 8 must differ, which catches both hidden global
    // randomness and an ignored seed.
    Texture first = c.make(7), again = c.make(7), other = c.make(8);
    EXPECT_EQ(first.contentHash(), again.contentHash()) << c.name;
    // Equal hashes alone could hide a collision, so the pixels are compared as well.
    EXPECT_EQ(first.pixels(), again.pixels()) << c.name;
    EXPECT_NE(first.contentHash(), other.contentHash()) << c.name;
  }
  // A recipe gives the same pixels as the call it names.
  Texture fromJson;
  std::string error;
  // Size, seed and colours repeat the first case of the table, with a as black and b as white; a
  // change to that case must be made here too.
  ASSERT_TRUE(texgen::fromRecipe("n", Json::parse(R"({"generator": "noise", "width": 32, "height": 32, "seed": 7,
      "a": [0, 0, 0], "b": [1, 1, 1]})"), fromJson, error)) << error;
  EXPECT_EQ(fromJson.contentHash(), cases[0].make(7).contentHash());
}

TEST(TextureGenerators, PatternsHaveTheirShape) {
  // Two repeats over 8 pixels make a period of 4, half white and half black: x = 0 is white and x
  // = 2 is black.
  Texture s = texgen::stripes("s", 8, 8, Color::white(), Color::black(), 2);
  EXPECT_EQ(s.pixel(0, 0), toColor32(Color::white()));
  EXPECT_EQ(s.pixel(2, 5), (s.pixel(2, 0))) << "vertical stripes are constant down a column";
  EXPECT_EQ(s.pixel(2, 0), toColor32(Color::black()));

  Texture thin = texgen::hair("t", 32, 32, 1, Color::black(), Color::white(), 4, true);
  int transparent = 0;
  for (const Color32& p : thin.pixels()) transparent += p.a == 0;
  EXPECT_GT(transparent, 32 * 32 / 2) << "thin strands leave the background clear";

  // Noise tiles: the left and right edges meet smoothly.
  Texture n = texgen::noise("n", 64, 64, 5, Color::black(), Color::white(), 4, 1);
  // Columns 0 and 63 are neighbours once the texture repeats, so a small step is allowed but not a
  // visible seam.
  for (int y = 0; y < 64; y += 8)
    EXPECT_NEAR(n.pixel(0, y).r, n.pixel(63, y).r, 24) << y;

  // Five cells of 8 pixels along each side make 40.
  Texture sheet = texgen::glowSheet("g", 5, 5, 8, Color::white());
  EXPECT_EQ(sheet.width(), 40);
  EXPECT_EQ(sheet.height(), 40);

  Texture bad;
  std::string error;
  // An oversized width is refused, and the error must name the field so that the recipe can be
  // corrected.
  EXPECT_FALSE(texgen::fromRecipe("x", Json::parse(R"({"generator": "noise", "width": 100000})"), bad, error));
  EXPECT_NE(error.find("width"), std::string::npos);
}

TEST(Particles, BirthAtTheRateAndInBurstsWithinTheCap) {
  WorldOptions o;
  o.platform.logToConsole = false;
  o.platform.logToFile = false;
  o.platform.persistentSettings = false;
  o.platform.dataFolder = (std::filesystem::temp_directory_path() / "qv-render-particles").string();
  World w(o);
  auto* p = w.createObject("Sparks")->addComponent<ParticleSystem>();
  // Steps of 0.02 run 50 times make one second: 10 births from the rate plus the burst at 0.5. A
  // lifetime of 100 keeps deaths out of the count.
  p->rateOverTime = 10;
  p->startLifetime = 100;
  p->bursts = {{0.5f, 4}};
  for (int i = 0; i < 50; ++i) p->simulate(0.02f);
  EXPECT_EQ(p->particleCount(), 14) << "10 from the rate in a second and a burst of 4";

  // Another second at this rate would bring 10 more, but from 14 there is room for one.
  p->maxParticles = 15;
  for (int i = 0; i < 50; ++i) p->simulate(0.02f);
  EXPECT_EQ(p->particleCount(), 15);

  // Stopping ends the births from the rate, and clear() removes the 15 long-lived particles, which
  // would otherwise survive the step and hide the result.
  p->stop();
  p->startLifetime = 0;
  p->clear();
  p->emit(3);
  p->simulate(0.02f);
  EXPECT_EQ(p->particleCount(), 0) << "particles die at the end of their lifetime";
}
