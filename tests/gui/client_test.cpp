// The desktop client on a real display (Xvfb with Mesa where there is none):
// the program starts and writes screenshots of the main menu and the
// station, the crew show their suit colours where they stand, and widgets
// reach the screen. Each test skips, saying why, where no display or no
// OpenGL 3.3 can be had.
#include <gtest/gtest.h>

#include <sys/wait.h>


#include <cstdlib>
#include <filesystem>
#include <map>

#include "apps/quorvane/display_crew.h"
#include "apps/quorvane/graphics.h"
#include "engine/animation/animator.h"
#include "engine/core/world.h"
#include "engine/math/math.h"
#include "engine/render/backend/render_system.h"
#include "engine/render/render_assets.h"
#include "engine/render/renderers.h"
#include "engine/ui/layout.h"
#include "engine/ui/text.h"
#include "tests/render/allocation_counter.h"
#include "src/game/game_world.h"
#include "src/interaction/interagierbar.h"
#include "src/localization/settings.h"
#include "src/ui/overlay_ui.h"
#include "tests/gui/display.h"
#include "tests/gui/picture.h"
#include "tests/gui/x_session.h"


using namespace qv;

namespace {

// The process id in the name keeps test binaries that run side by side out of each other's files.
// A folder that exists already is used as it is.
std::filesystem::path scratch(const std::string& name) {
  auto p = std::filesystem::temp_directory_path() / ("qv-gui-" + name + "-" + std::to_string(getpid()));
  std::filesystem::create_directories(p);
  return p;
}

// The line goes through the shell, which splits the arguments and drops the client's output. The
// result is the exit code, or -1 when there is no normal exit to take one from.
int runClient(const std::string& arguments) {
  std::string command = std::string(QV_QUORVANE_BINARY) + " " + arguments + " > /dev/null 2>&1";
  int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A game world drawn offscreen by the OpenGL renderer.
struct GuiFixture : ::testing::Test {
  // Made when the fixture is constructed, so it is there before SetUp and TearDown can remove it
  // even when SetUp skipped.
  std::filesystem::path data = scratch("data");
  std::unique_ptr<World> world;
  std::unique_ptr<Graphics> graphics;

  void SetUp() override {
    std::string reason;
    if (!ensureTestDisplay(reason)) GTEST_SKIP() << "no display for the gui tests: " << reason;
    world = xsession::quietGameWorld(data);
    WindowOptions win;
    win.width = 640;
    win.height = 480;
    graphics = Graphics::open(*world, win, true, reason);
    if (!graphics) GTEST_SKIP() << "no OpenGL 3.3 to draw with: " << reason;
  }
  void TearDown() override {
    graphics.reset();
    world.reset();
    std::filesystem::remove_all(data);
  }
  // A camera of the test's own, drawn over the scene's cameras.
  Camera* testCamera() {
    auto* camera = world->createObject("Test Camera")->addComponent<Camera>();
    camera->depth = 100;
    return camera;
  }
  Picture picture() {
    Picture p;
    EXPECT_TRUE(graphics->renderer().readPixels(p.rgba, p.width, p.height));
    return p;
  }
};

TEST(Client, StartsAndWritesScreenshotsOfTheMainMenuAndTheStation) {
  std::string reason;
  if (!ensureTestDisplay(reason)) GTEST_SKIP() << "no display for the gui tests: " << reason;
  auto dir = scratch("shots");
  struct Case {
    const char* arguments;
    const char* file;
    size_t minColours;
  };
  // The menu's look is its widgets; the station must show far more than a clear colour.
  for (const Case& c : {Case{"", "menu.png", 1}, Case{"--scene SpaceStation --frames 60", "station.png", 64}}) {
    SCOPED_TRACE(c.file);
    auto file = dir / c.file;
    int code = runClient("--data-dir " + (dir / "data").string() + " --size 640x360 --screenshot " + file.string() +
                         " " + c.arguments);
    // Code 3 is a matter of the machine and not of the client, so it is looked at before the
    // assertion on 0 and skips the whole test, not just this case.
    if (code == 3) GTEST_SKIP() << "the client found no OpenGL 3.3 on this display";
    ASSERT_EQ(code, 0);
    Picture p;
    ASSERT_TRUE(readPng(file, p));
    EXPECT_EQ(p.width, 640);
    EXPECT_EQ(p.height, 360);
    EXPECT_GE(p.distinctColours(), c.minColours) << "the picture is not blank";
  }
  // The exit codes keep two kinds of failure apart: 1 for a scene that does not exist, 2 for an
  // argument that makes no sense.
  EXPECT_EQ(runClient("--screenshot " + (dir / "x.png").string() + " --scene NoSuchScene"), 1);
  EXPECT_EQ(runClient("--screenshot " + (dir / "x.png").string() + " --size 12xlarge"), 2);
  EXPECT_EQ(runClient("--autopilot nonsense"), 2) << "a plan no side has, before any window opens";
  std::filesystem::remove_all(dir);
}

// A scene shown on its own (--screenshot --scene, the browser's ?scene=)
// wears the stored settings as in play, and puts twelve crew members where
// the scene has a spawner; no window needed.
TEST(Client, ASceneShownOnItsOwnWearsTheStoredSettings) {
  GameWorldOptions o;
  o.dataFolder = scratch("on-its-own").string();
  o.logToConsole = false;
  o.logToFile = false;
  auto world = createGameWorld(o);
  world->settings().setInt(Data::Settings::kColourBlindKey, 1);
  world->settings().setFloat(Data::Settings::kSensitivityKey, 3.5f);
  std::string error;
  EXPECT_FALSE(loadSceneOnItsOwn(*world, "NoSuchScene", error));
  EXPECT_EQ(error, "there is no scene \"NoSuchScene\"");
  ASSERT_TRUE(loadSceneOnItsOwn(*world, "SpaceStation", error)) << error;
  EXPECT_TRUE(Data::Settings::ColourBlindCrew(*world));
  EXPECT_FLOAT_EQ(Data::Settings::Sensitivity(*world), 3.5f);
  EXPECT_EQ(startWithDisplayCrew(*world, -1), 12);
  std::filesystem::remove_all(o.dataFolder);
}

// Each crew member alone before a camera two metres off, at chest height:
// the picture at the projected chest shows the colour of the suit it wears,
// nearer to it than to the other colours' suits.
TEST_F(GuiFixture, TheStationShowsEachCrewMembersSuitColourWhereItStands) {
  ASSERT_TRUE(world->scenes().loadNow(world->scenes().indexOf("SpaceStation")));
  world->frame();
  std::vector<SceneObject*> crew = spawnDisplayCrew(*world, 12);
  ASSERT_EQ(crew.size(), 12u);
  for (int i = 0; i < 10; ++i) world->frame();

  RenderAssets& assets = RenderAssets::of(*world);
  std::map<std::string, float> suitHues;
  for (const char* colour : {"Blue", "Yellow", "Green"}) {
    float h, s, v;
    rgbToHsv(assets.texture(std::string("Crew") + colour + "Suit")->average(), h, s, v);
    suitHues[colour] = h;
  }
  auto hueDistance = [](float a, float b) {
    float d = std::abs(a - b);
    return std::min(d, 1 - d);
  };

  Camera* camera = testCamera();
  SceneObject* eye = &camera->object();
  camera->clearFlags = CameraClearFlags::SolidColor;
  camera->backgroundColor = Color::black();
  constexpr int shown = 30, hidden = 31;
  camera->cullingMask = 1u << shown;

  std::map<std::string, int> seen;
  for (SceneObject* member : crew) {
    SCOPED_TRACE(member->name());
    for (SceneObject* other : crew) other->getComponentInChildren<MeshRenderer>()->object().setLayer(other == member ? shown : hidden);
    MeshRenderer* body = member->getComponentInChildren<MeshRenderer>();
    std::string suit = body->sharedMaterial(2)->mainTexture()->name;
    std::string colour = suit.find("Blue") != std::string::npos     ? "Blue"
                         : suit.find("Yellow") != std::string::npos ? "Yellow"
                                                                    : "Green";
    Vec3 chest = member->position() + Vec3{0, 1.25f, 0};
    Vec3 from = chest + Vec3{0.6f, 0.2f, -2};
    eye->setPositionAndRotation(from, lookRotation(chest - from));
    world->frame();
    chest = member->position() + Vec3{0, 1.25f, 0};  // where it stood when drawn
    Vec3 at = camera->worldToScreenPoint(chest);
    ASSERT_GT(at.z, 0);
    Picture p = picture();
    Color c = p.mean(int(at.x), int(at.y), 3);
    float h, s, v;
    rgbToHsv(c, h, s, v);
    EXPECT_GT(v, 0.08f) << "the chest is lit, not the black background";
    std::string nearest;
    for (auto& [name, hue] : suitHues)
      if (nearest.empty() || hueDistance(h, hue) < hueDistance(h, suitHues[nearest])) nearest = name;
    EXPECT_EQ(nearest, colour) << "sampled " << c.r << " " << c.g << " " << c.b;
    ++seen[colour];
  }
  EXPECT_EQ(seen, (std::map<std::string, int>{{"Blue", 4}, {"Green", 4}, {"Yellow", 4}}));

  // Drawing the same plan again, as a steady frame does, allocates nothing.
  RenderSystem& rs = RenderSystem::of(*world);
  graphics->renderer().drawFrame(rs.plan(), rs.widgets());
  long before = test::allocations.load();
  for (int i = 0; i < 5; ++i) graphics->renderer().drawFrame(rs.plan(), rs.widgets());
  graphics->renderer().finish();
  EXPECT_EQ(test::allocations.load() - before, 0);
  EXPECT_GT(graphics->renderer().lastStats().instances, 0);
}

// In a picture of 640 by 480 the panel's anchors cover x 0 to 320 and y 0 to 240, so (160, 120) is
// its middle. The label has x 320 to 640 and y 240 to 480, and (600, 20) lies outside both.
TEST_F(GuiFixture, WidgetsAreDrawnOverTheSceneWhereTheirRectanglesLie) {
  Json doc = Json::parse(R"({"objects": [
    {"name": "Camera", "components": [{"type": "Camera", "clearFlags": 2, "backgroundColor": [0, 0, 0.5]}]},
    {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
      {"name": "Panel", "components": [
        {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0.5, 0.5], "sizeDelta": [0, 0]},
        {"type": "Image", "color": [1, 0, 0]}]},
      {"name": "Label", "components": [
        {"type": "RectTransform", "anchorMin": [0.5, 0.5], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
        {"type": "Text", "text": "Größe", "fontSize": 96, "color": [1, 1, 1]}]}]}]})");
  SceneLoader(*world).instantiateScene(doc, "widgets", 1);
  for (int i = 0; i < 3; ++i) world->frame();
  Picture p = picture();
  Color panel = p.mean(160, 120, 4);
  EXPECT_GT(panel.r, 0.9f);
  EXPECT_LT(panel.b, 0.1f) << "the image covers the lower left quarter";
  Color background = p.mean(600, 20, 2);
  EXPECT_GT(background.b, 0.4f);
  EXPECT_LT(background.r, 0.1f) << "the camera's clear colour elsewhere";
  int bright = 0;
  for (int y = 240; y < 480; ++y)
    for (int x = 320; x < 640; ++x) bright += p.at(x, y).g > 0.8f;
  EXPECT_GT(bright, 200) << "the label's glyphs show in the upper right quarter";
}

// Widgets in the world: a text outside any canvas (its letters on its
// object's plane) and an image on a world canvas, each shown where it stands
// by the cameras that see its layer, and hidden by what stands before it.
TEST_F(GuiFixture, WorldTextsAndCanvasesAreDrawnInTheSceneWhereTheyStand) {
  // The board is 100 units at a scale of 0.01, so 1 m across. The wall stands at z 2, between the
  // camera and the two widgets at z 4, and starts inactive.
  Json doc = Json::parse(R"({"objects": [
    {"name": "Camera", "components": [{"type": "Camera", "clearFlags": 2, "backgroundColor": [0, 0, 0]}]},
    {"name": "Sign", "position": [-1, 0, 4], "components": [
      {"type": "Text", "text": "88", "fontSize": 96, "alignment": 4, "wrap": false, "color": [1, 0.1, 0.1]}]},
    {"name": "Board", "position": [1, 0, 4], "scale": [0.01, 0.01, 0.01], "components": [
      {"type": "RectTransform", "sizeDelta": [100, 100]}, {"type": "Canvas", "renderMode": 1}], "children": [
      {"name": "Fill", "components": [
        {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
        {"type": "Image", "color": [0.1, 1, 0.1]}]}]},
    {"name": "Wall", "position": [0, 0, 2], "scale": [4, 2, 0.1], "active": false,
     "components": [{"type": "MeshRenderer", "mesh": "cube", "materials": [{"shader": "Unlit", "color": [0, 0, 1]}]}]}]})");
  SceneLoader(*world).instantiateScene(doc, "world widgets", 1);
  Camera* camera = world->find("Camera")->getComponent<Camera>();
  SceneObject* sign = world->find("Sign");
  // Pixels of the sign's red and the board's green around where each stands.
  auto count = [&](const Picture& p, Vec3 at, bool red) {
    Vec3 s = camera->worldToScreenPoint(at);
    int n = 0;
    for (int y = int(s.y) - 30; y <= int(s.y) + 30; ++y)
      for (int x = int(s.x) - 30; x <= int(s.x) + 30; ++x) {
        Color c = p.at(std::clamp(x, 0, p.width - 1), std::clamp(y, 0, p.height - 1));
        n += red ? c.r > 0.7f && c.g < 0.3f : c.g > 0.7f && c.r < 0.3f;
      }
    return n;
  };
  struct Case {
    const char* what;
    bool wall;
    int signLayer;
    bool signShows, boardShows;
  };
  for (const Case& c : {Case{"both in view", false, 0, true, true},
                        Case{"the sign on a layer the camera leaves out", false, 5, false, true},
                        Case{"a wall before both", true, 0, false, false}}) {
    SCOPED_TRACE(c.what);
    // Wall, layer and mask are all set in each round, so no case depends on what the one before
    // left behind.
    world->findIncludingInactive("Wall")->setActive(c.wall);
    sign->setLayer(c.signLayer);
    // Leaves out layer 5 and nothing else: the sign vanishes in the second case while the board
    // stays.
    camera->cullingMask = ~(1u << 5);
    for (int i = 0; i < 2; ++i) world->frame();
    Picture p = picture();
    int red = count(p, {-1, 0, 4}, true), green = count(p, {1, 0, 4}, false);
    if (c.signShows) {
      EXPECT_GT(red, 150) << "the letters show";
      // At most 1860 of the 3721 pixels may be red; a filled rectangle in place of glyphs would go
      // over that.
      EXPECT_LT(red, 61 * 61 / 2) << "as letters, not a filled box";
    } else {
      EXPECT_EQ(red, 0);
    }
    // The bound is 3348 pixels, which leaves a tenth for edges and blending.
    if (c.boardShows) EXPECT_GT(green, 61 * 61 * 9 / 10) << "the board, 1 m across, fills the square";
    else EXPECT_EQ(green, 0);
  }
}

// The crew poster's counters can be read from before it.
TEST_F(GuiFixture, TheCrewPostersCountersShowInTheirColours) {
  ASSERT_TRUE(world->scenes().loadNow(world->scenes().indexOf("SpaceStation")));
  world->frame();
  Camera* camera = testCamera();
  SceneObject* eye = &camera->object();
  Vec3 poster = world->find("Crew Poster")->position();
  Vec3 from = poster + Vec3{1.6f, 0, 0};
  eye->setPositionAndRotation(from, lookRotation(poster - from));
  for (int i = 0; i < 2; ++i) world->frame();
  Picture p = picture();
  for (const char* name : {"Text Blau", "Text Gruen", "Text Gelb"}) {
    SCOPED_TRACE(name);
    SceneObject* text = world->find(std::string("Crew Poster/") + name);
    ASSERT_NE(text, nullptr);
    Color want = text->getComponent<ui::Text>()->color;
    Vec3 s = camera->worldToScreenPoint(text->position());
    int near = 0;
    for (int y = int(s.y) - 25; y <= int(s.y) + 25; ++y)
      for (int x = int(s.x) - 25; x <= int(s.x) + 25; ++x) {
        Color c = p.at(x, y);
        near += std::abs(c.r - want.r) + std::abs(c.g - want.g) + std::abs(c.b - want.b) < 0.3f;
      }
    EXPECT_GT(near, 60) << "the counter's digit in its own colour";
  }
}

// A line, a sprite and particles in front of a camera, each where it is placed.
TEST_F(GuiFixture, LinesSpritesAndParticlesAppearWhereTheyArePlaced) {
  Json doc = Json::parse(R"({"objects": [
    {"name": "Camera", "components": [{"type": "Camera", "clearFlags": 2, "backgroundColor": [0, 0, 0]}]},
    {"name": "Line", "components": [{"type": "LineRenderer", "positions": [[-3, 1.5, 8], [3, 1.5, 8]],
                                      "width": 0.4, "color": [1, 0, 0], "materials": ["MapMarker"]}]},
    {"name": "Sprite", "position": [-2, -1.5, 8], "scale": [30, 30, 1],
     "components": [{"type": "SpriteRenderer", "sprite": "White", "color": [0, 0, 1]}]},
    {"name": "Sparks", "position": [2, -1.5, 8],
     "components": [{"type": "ParticleSystem", "startSpeed": 0, "startSize": 0.6, "startLifetime": 10,
                     "rateOverTime": 60, "startColor": [0, 1, 0], "materials": ["MapMarker"]}]}]})");
  SceneLoader(*world).instantiateScene(doc, "billboards", 1);
  // Several frames give the emitter time to put out particles. With a start speed of 0 they stay
  // where they appear, and a lifetime of 10 keeps them for the picture.
  for (int i = 0; i < 10; ++i) world->frame();
  Camera* camera = world->find("Camera")->getComponent<Camera>();
  Picture p = picture();
  auto colourAt = [&](Vec3 point) {
    Vec3 s = camera->worldToScreenPoint(point);
    return p.mean(int(s.x), int(s.y), 1);
  };
  // The sprite reaches from -2.6 to -1.4 in x and from -2.1 to -0.9 in y, so the point sampled,
  // (-1.7, -1.2), is inside it but off its centre.
  Color line = colourAt({0, 1.5f, 8}), sprite = colourAt({-2 + 0.3f, -1.5f + 0.3f, 8}), sparks = colourAt({2, -1.5f, 8});
  EXPECT_GT(line.r, 0.8f);
  EXPECT_LT(line.g + line.b, 0.2f) << "the red line across the view";
  EXPECT_GT(sprite.b, 0.8f);
  EXPECT_LT(sprite.r + sprite.g, 0.2f) << "the blue sprite, 1.2 m across around its centre pivot";
  EXPECT_GT(sparks.g, 0.8f);
  EXPECT_LT(sparks.r + sparks.b, 0.2f) << "the green particles at their emitter";
  // This point lies between the sprite and the particles and below the line, so it shows that none
  // of them spreads over the view.
  Color empty = colourAt({0, -1.5f, 8});
  EXPECT_LT(empty.r + empty.g + empty.b, 0.05f);
}

// An interactable's outline copy: a rim in the outline colour around the
// object, the object itself in its own colour, the rim's strength its alpha.
TEST_F(GuiFixture, AFocusedCrewMembersOutlineSurroundsItsBodyAsItWalks) {
  ASSERT_TRUE(world->scenes().loadNow(world->scenes().indexOf("SpaceStation")));
  world->frame();
  std::vector<SceneObject*> crew = spawnDisplayCrew(*world, 1);
  ASSERT_EQ(crew.size(), 1u);
  SceneObject* member = crew[0];
  world->find("Canvas Waiting")->setActive(false);  // only the body and its outline in the picture
  auto* accusable = member->getComponent<Interaktion::Interagierbar>();
  ASSERT_TRUE(accusable);
  accusable->Focus(true);
  // Mid-stride, arms and legs away from their rest pose.
  auto* animator = member->getComponent<Animator>();
  ASSERT_TRUE(animator);
  animator->setFloat(Animator::speedParameter, 1);
  for (int i = 0; i < 40; ++i) world->frame();

  Camera* camera = testCamera();
  SceneObject* eye = &camera->object();
  camera->clearFlags = CameraClearFlags::SolidColor;
  camera->backgroundColor = Color::black();
  constexpr int shown = 30;
  camera->cullingMask = 1u << shown;
  std::function<void(SceneObject&)> show = [&](SceneObject& o) {
    o.setLayer(shown);
    for (SceneObject* c : o.children()) show(*c);
  };
  show(*member);
  // From the side, where a swinging arm or leg leaves its rest pose most.
  Vec3 middle = member->position() + Vec3{0, 0.9f, 0};
  Vec3 from = middle + member->right() * 3.0f;
  eye->setPositionAndRotation(from, lookRotation(middle - from));
  world->frame();
  Picture p = picture();

  // Outline pixels have the focused highlight's hue (the body wears blue); body pixels
  // are anything else that is not background, in a box round the body (the
  // waiting text and the pause button stay out).
  float outlineHue, saturation, value;
  rgbToHsv(accusable->highlightMaterial->outlineColor(), outlineHue, saturation, value);
  auto outline = [&](int x, int y) {
    float h, s, v;
    rgbToHsv(p.at(x, y), h, s, v);
    float d = std::abs(h - outlineHue);
    return std::min(d, 1 - d) < 0.06f && s > 0.4f && v > 0.25f;
  };
  auto body = [&](int x, int y) {
    Color c = p.at(x, y);
    return !outline(x, y) && c.r + c.g + c.b > 0.06f;
  };
  Vec3 feet = camera->worldToScreenPoint(member->position());
  Vec3 head = camera->worldToScreenPoint(member->position() + Vec3{0, 1.8f, 0});
  int left = int(feet.x) - 100, right = int(feet.x) + 100;
  int bottom = std::max(0, int(feet.y) - 30), top = std::min(p.height - 1, int(head.y) + 30);
  auto near = [&](int x, int y, int r, auto&& is) {
    for (int j = std::max(0, y - r); j <= std::min(p.height - 1, y + r); ++j)
      for (int i = std::max(0, x - r); i <= std::min(p.width - 1, x + r); ++i)
        if (is(i, j)) return true;
    return false;
  };
  int rim = 0, astray = 0, edge = 0, bare = 0;
  for (int y = bottom; y <= top; ++y)
    for (int x = std::max(left, 0); x <= std::min(right, p.width - 1); ++x) {
      if (outline(x, y)) {
        ++rim;
        astray += !near(x, y, 3, body);
      } else if (body(x, y) && near(x, y, 1, [&](int i, int j) { return !body(i, j) && !outline(i, j); })) {
        // A pixel on the body's silhouette: the outline lies against it.
        ++edge;
        bare += !near(x, y, 3, outline);
      }
    }
  ASSERT_GT(rim, 200) << "a focused crew member shows its outline";
  EXPECT_LT(float(astray) / float(rim), 0.05f) << "the outline hugs the body, not beside it";
  EXPECT_LT(float(bare) / float(edge), 0.15f) << "the outline runs round the whole body";
}

// The in-match display's texts in front of something as bright as a ceiling
// lamp: each keeps a dark edge round its letters, so that it still reads.
TEST_F(GuiFixture, DisplayTextsStayReadableInFrontOfALamp) {
  ASSERT_TRUE(world->scenes().loadNow(world->scenes().indexOf("SpaceStation")));
  world->frame();
  Camera* camera = testCamera();
  camera->clearFlags = CameraClearFlags::SolidColor;
  camera->backgroundColor = Color::white();  // the lamp fills the view
  camera->cullingMask = 0;
  // The overlay shows once the match runs; the waiting screen shows now.
  world->findIncludingInactive("Canvas Overlay")->setActive(true);
  SceneObject* hint = world->find("Canvas Overlay/Hinweis");
  ASSERT_TRUE(hint);
  for (int i = 0; i < 3; ++i) {
    OverlayUI::SetHintText(*world, "Download data");  // a hint lasts while it is given every frame
    world->frame();
  }
  Picture p = picture();
  for (const char* path : {"Canvas Overlay/Hinweis", "Canvas Waiting/Wartetext"}) {
    SCOPED_TRACE(path);
    std::optional<ui::Rect> box = ui::screenRectOf(*world->find(path));
    ASSERT_TRUE(box);
    int dark = 0, light = 0;
    for (int y = std::max(0, int(box->y)); y < std::min(p.height, int(box->y + box->height)); ++y)
      for (int x = std::max(0, int(box->x)); x < std::min(p.width, int(box->x + box->width)); ++x) {
        Color c = p.at(x, y);
        float luminance = 0.3f * c.r + 0.59f * c.g + 0.11f * c.b;
        dark += luminance < 0.35f;
        light += luminance > 0.9f;
      }
    EXPECT_GT(dark, 150) << "the letters' edges stand out from the bright background";
    EXPECT_GT(light, dark) << "round a white text, not a dark block";
  }
}

// An interactable's outline copy: a rim in the outline colour around the
// object, the object itself in its own colour, the rim's strength its alpha.
TEST_F(GuiFixture, AnOutlineCopyDrawsARimAroundItsObject) {
  // The Outline child sets no position or scale of its own and uses the same cube as its parent,
  // so the rim has to come from the Highlight material.
  Json doc = Json::parse(R"({"objects": [
    {"name": "Camera", "components": [{"type": "Camera", "clearFlags": 2, "backgroundColor": [0, 0, 0]}]},
    {"name": "Sun", "rotation": [0, 0, 0], "components": [{"type": "Light", "lightType": 1, "intensity": 1}]},
    {"name": "Terminal", "position": [0, 0, 6], "scale": [2, 2, 2],
     "components": [{"type": "MeshRenderer", "mesh": "cube", "materials": [{"mainTexture": "White", "color": [0.2, 0.2, 1]}]}],
     "children": [{"name": "Outline", "components": [{"type": "MeshRenderer", "mesh": "cube", "materials": ["Highlight"]}]}]}]})");
  SceneLoader(*world).instantiateScene(doc, "outline", 1);
  for (int i = 0; i < 3; ++i) world->frame();
  Camera* camera = world->find("Camera")->getComponent<Camera>();
  auto colourAt = [&](const Picture& p, Vec3 point) {
    Vec3 s = camera->worldToScreenPoint(point);
    return p.mean(int(s.x), int(s.y), 1);
  };
  Picture p = picture();
  // The cube is 2 m wide around z 6, so its front face lies at z 5 and ends at x 1. The samples
  // are its middle, 0.04 m past the edge and 0.4 m past it: the rim must reach the second and stop
  // short of the third.
  Color inside = colourAt(p, {0, 0, 5}), rim = colourAt(p, {1.04f, 0, 5}), outside = colourAt(p, {1.4f, 0, 5});
  // The cube is lit, so blue is compared with red and not with a fixed brightness.
  EXPECT_GT(inside.b, inside.r + 0.3f) << "the terminal in its own blue";
  EXPECT_GT(rim.r, 0.6f);
  EXPECT_GT(rim.g, 0.5f);
  EXPECT_LT(rim.b, 0.4f) << "a yellow rim just outside its edge";
  EXPECT_LT(outside.r + outside.g + outside.b, 0.05f);

  // Only the copy's renderer is switched off. The same point going black proves that the yellow
  // came from the copy and not from the terminal.
  world->find("Outline")->getComponent<MeshRenderer>()->setEnabled(false);
  world->frame();
  Color unfocused = colourAt(picture(), {1.04f, 0, 5});
  EXPECT_LT(unfocused.r + unfocused.g + unfocused.b, 0.05f) << "no rim while the copy is off";
}

}  // namespace
