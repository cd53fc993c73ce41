/*
 * Lays out small sets of widgets, turns them into a draw list and checks the quads in it: where
 * they lie, their colours, their order and how they are grouped into commands. Widgets are placed
 * in canvas units while the list holds screen pixels, so the expected numbers depend on the screen
 * size set before the build. Quads follow drawing order, which lets the tests address them by
 * number. Tests that need real glyphs are skipped where the font is not installed.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/math/math.h"
#include "engine/ui/button.h"
#include "engine/ui/draw_list.h"
#include "engine/ui/font.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "engine/ui/text_input.h"
#include "tests/widgets/ui_fixture.h"

namespace qv::ui::test {
namespace {

// One list serves every build of a test, so a value to be compared across builds has to be copied
// out before the next one.
class Drawing : public UiFixture {
 protected:
  const DrawList& build() {
    buildDrawList(world, list);
    return list;
  }
  // With a null parent the image goes on the fixture's canvas. The returned pointer belongs to the
  // widget's object.
  Image* image(const std::string& name, SceneObject* parent, Vec2 at, Vec2 size, Color color = Color::white()) {
    SceneObject* o = widget(name, parent, at, size);
    auto* img = o->addComponent<Image>();
    img->color = color;
    return img;
  }
  // The corners of quad i: lower left and upper right.
  std::pair<Vec2, Vec2> corners(size_t quad) const {
    // A quad takes six indices, the first naming its lower left vertex and the third its upper
    // right. Quad 2 therefore starts at index 12.
    const DrawVertex& a = list.vertices[list.indices[quad * 6]];
    const DrawVertex& c = list.vertices[list.indices[quad * 6 + 2]];
    return {a.position, c.position};
  }
  DrawList list;
};

TEST_F(Drawing, ImagesBecomeQuadsInScreenPixelsBatchedByTextureAndClip) {
  image("Panel", nullptr, {10, 20}, {100, 50}, {1, 0, 0, 0.5f});
  image("Second", nullptr, {200, 20}, {10, 10});
  auto texture = std::make_shared<Texture>("Icons", 64, 32, Color32{0, 255, 0, 255});
  auto sprite = std::make_shared<Sprite>();
  sprite->texture = texture;
  // The sprite is the right half of a 64 x 32 texture, so its u runs from 0.5 to 1.
  sprite->x = 32;
  sprite->width = 32;
  sprite->height = 32;
  Image* bar = image("Bar", nullptr, {300, 300}, {200, 20});
  bar->sprite = sprite;
  bar->fillMethod = FillMethod::Horizontal;
  bar->fillAmount = 0.25f;

  Image* portrait = image("Portrait", nullptr, {600, 100}, {100, 50});
  portrait->sprite = sprite;  // square
  portrait->preserveAspect = true;

  world.input().setScreenSize({1600, 1200});  // scale 2
  build();
  EXPECT_EQ(list.screenWidth, 1600);
  EXPECT_EQ(list.screenHeight, 1200);
  ASSERT_EQ(list.quadCount(), 4u);
  // Panel and Second have no texture and come first; Bar and Portrait share one. Neighbours with
  // the same texture and clip merge into one command, here twelve indices for two quads.
  ASSERT_EQ(list.commands.size(), 2u) << "the untextured quads share a command, the sprites another";
  EXPECT_EQ(list.commands[0].texture, nullptr);
  EXPECT_EQ(list.commands[0].indexCount, 12u);
  EXPECT_EQ(list.commands[0].clip, (ClipRect{0, 0, 1600, 1200}));
  EXPECT_EQ(list.commands[1].texture, texture);

  auto [lo, hi] = corners(0);
  EXPECT_EQ(lo.x, 20);
  EXPECT_EQ(lo.y, 40);
  EXPECT_EQ(hi.x, 220);
  EXPECT_EQ(hi.y, 140);
  // Half alpha is 127.5 of 255 and rounds up to 128.
  EXPECT_EQ(list.vertices[0].color, (Color32{255, 0, 0, 128}));

  auto [barLo, barHi] = corners(2);
  EXPECT_EQ(barHi.x - barLo.x, 100) << "a quarter of 400 pixels";
  const DrawVertex& barEnd = list.vertices[list.indices[2 * 6 + 2]];
  // The fill cuts the picture instead of squeezing it: u ends at 0.5 + 0.5 * 0.25 = 0.625.
  EXPECT_NEAR(barEnd.uv.x, 0.5f + 0.5f * 0.25f, 1e-6f) << "and a quarter of the sprite";

  auto [portraitLo, portraitHi] = corners(3);
  // At scale 2 the rectangle runs from 1200 to 1400 and is 100 high. A 100 pixel square in its
  // middle spans 1250 to 1350.
  EXPECT_EQ(portraitLo.x, 1250);
  EXPECT_EQ(portraitHi.x, 1350) << "square, in the middle of its 200 x 100 rectangle";
  EXPECT_EQ(portraitHi.y - portraitLo.y, 100);
}

TEST_F(Drawing, MasksClipAndHiddenOrEmptyThingsDrawNothing) {
  Image* view = image("View", nullptr, {100, 100}, {200, 100});
  view->object().addComponent<RectMask>();
  // Sticks out 50 units to the left of the mask. It still gets a quad, and the command's clip cuts
  // off the part outside.
  image("Inside", &view->object(), {-50, 10}, {100, 20});
  image("Outside", &view->object(), {300, 10}, {100, 20});  // wholly beyond the mask
  image("Hidden", nullptr, {0, 0}, {50, 50})->object().setActive(false);
  image("Off", nullptr, {0, 0}, {50, 50})->setEnabled(false);
  Image* empty = image("Empty", nullptr, {0, 0}, {50, 50});
  empty->fillMethod = FillMethod::Vertical;
  empty->fillAmount = 0;

  build();
  // What remains is View and Inside. Neither has a texture, yet they need two commands, because
  // the mask clips the child and not the image it sits on.
  ASSERT_EQ(list.quadCount(), 2u);
  ASSERT_EQ(list.commands.size(), 2u);
  EXPECT_EQ(list.commands[1].clip, (ClipRect{100, 100, 200, 100}));
  // Hiding the canvas hides everything on it. The count of zero also shows that a build starts the
  // list afresh and does not append to it.
  canvasObject->setActive(false);
  build();
  EXPECT_EQ(list.quadCount(), 0u);
}

TEST_F(Drawing, TextsDrawFromTheGlyphAtlasInTheirTagColours) {
  if (!fontOrSkip()) GTEST_SKIP() << "DejaVu Sans is not installed (package fonts-dejavu-core)";
  SceneObject* label = widget("Label", nullptr, {100, 100}, {400, 60});
  auto* text = label->addComponent<Text>();
  text->text = "<color=red>No</color> data";
  text->color = Color::white();

  build();
  // The letters of "No data" make six quads; neither the space nor the colour tags produce one.
  ASSERT_EQ(list.quadCount(), 6u) << "one quad per visible letter";
  ASSERT_EQ(list.commands.size(), 1u);
  const DrawCommand& glyphs = list.commands[0];
  GlyphAtlas& atlas = FontLibrary::of(world).atlas();
  EXPECT_EQ(glyphs.texture, atlas.texture());
  EXPECT_EQ(glyphs.textureRevision, atlas.revision());
  EXPECT_EQ(list.vertices[0].color, (Color32{255, 0, 0, 255}));
  EXPECT_EQ(list.vertices.back().color, (Color32{255, 255, 255, 255}));
  for (size_t q = 0; q < list.quadCount(); ++q) {
    auto [lo, hi] = corners(q);
    EXPECT_GE(lo.x, 100);
    // The rectangle starts at 100 and is 60 high, so its top is at 160.
    EXPECT_LE(hi.y, 160) << "upper-left text hangs from the top of its rectangle";
    EXPECT_EQ(lo.x, std::round(lo.x)) << "glyphs sit on whole pixels";
  }
  // Copied before the rebuild, because atlas is a reference and would show the new number on both
  // sides of the comparison.
  uint64_t revision = atlas.revision();
  build();
  EXPECT_EQ(atlas.revision(), revision) << "glyphs are baked once";

  // A larger window bakes larger glyphs: the text stays sharp.
  world.input().setScreenSize({1600, 1200});
  // At scale 2 the letters are needed at a size not baked yet, so the atlas changes, and the
  // command has to carry the newer revision.
  build();
  EXPECT_GT(atlas.revision(), revision);
  EXPECT_EQ(list.commands[0].textureRevision, atlas.revision());
}

TEST_F(Drawing, AnOutlinedTextDrawsEveryLettersEdgeBeforeTheLetters) {
  if (!fontOrSkip()) GTEST_SKIP() << "DejaVu Sans is not installed (package fonts-dejavu-core)";
  SceneObject* label = widget("Label", nullptr, {100, 100}, {400, 60});
  auto* text = label->addComponent<Text>();
  text->text = "Hi";
  text->outlineColor = {0, 0, 0, 0.8f};
  text->outlineWidth = 2;
  build();
  ASSERT_EQ(list.quadCount(), 2u * 9u) << "each letter with eight shifted copies round it";
  // An alpha of 0.8 is 204 of 255.
  const Color32 edge{0, 0, 0, 204};
  // Quads 0 to 15 are the edges, eight for each letter, and 16 and 17 are the letters themselves.
  // If a letter's edge came after a neighbouring letter, it would paint over it.
  for (size_t q = 0; q < 16; ++q) EXPECT_EQ(list.vertices[list.indices[q * 6]].color, edge) << "the edges first";
  for (size_t q = 16; q < 18; ++q)
    EXPECT_EQ(list.vertices[list.indices[q * 6]].color, (Color32{255, 255, 255, 255})) << "then the letters";
  // The copies of the first letter surround it, two pixels out.
  auto [lo, hi] = corners(16);
  float left = 1e9f, right = -1e9f, low = 1e9f, high = -1e9f;
  // Takes the box round all eight copies of the first letter. It has to reach two pixels beyond
  // the letter on each side.
  for (size_t q = 0; q < 8; ++q) {
    auto [a, b] = corners(q);
    left = std::min(left, a.x), right = std::max(right, b.x), low = std::min(low, a.y), high = std::max(high, b.y);
  }
  EXPECT_EQ(left, lo.x - 2);
  EXPECT_EQ(right, hi.x + 2);
  EXPECT_EQ(low, lo.y - 2);
  EXPECT_EQ(high, hi.y + 2);
  // Once baked, each letter is looked up once a frame, its edge or not.
  const GlyphAtlas& atlas = FontLibrary::of(world).atlas();
  // The counter keeps running, so the test takes the difference over one build: two lookups for
  // two letters, although eighteen quads are drawn.
  uint64_t lookups = atlas.lookups();
  build();
  EXPECT_EQ(atlas.lookups() - lookups, 2u);

  // The width is still 2 here; a clear colour alone is enough to leave out the copies.
  text->outlineColor.a = 0;
  build();
  EXPECT_EQ(list.quadCount(), 2u) << "no edge where its colour is clear";
}

// A text outside every canvas and a world canvas' widgets are listed on
// planes that carry them to where their objects stand; a disabled canvas
// hides its texts there too, and the pointer never meets a world canvas.
TEST_F(Drawing, WidgetsInTheWorldLieOnTheirObjectsPlanes) {
  // Sign is a text with no canvas above it, Board is a canvas standing in the world, and Hidden is
  // a disabled canvas whose label must not be drawn.
  load(R"({"objects": [
    {"name": "Sign", "position": [2, 1, 3], "layer": 4, "components": [
      {"type": "Text", "text": "AB", "fontSize": 40, "alignment": 4, "wrap": false}]},
    {"name": "Board", "position": [0, 0, 5], "scale": [0.01, 0.01, 0.01], "components": [
      {"type": "RectTransform", "sizeDelta": [200, 100]}, {"type": "Canvas", "renderMode": 1}], "children": [
      {"name": "Fill", "components": [
        {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
        {"type": "Image", "color": [0, 1, 0]}]}]},
    {"name": "Hidden", "components": [{"type": "Canvas", "enabled": false}], "children": [
      {"name": "Label", "components": [{"type": "Text", "text": "never"}]}]}]})");
  build();
  EXPECT_EQ(list.worldQuadCount(), list.quadCount()) << "nothing on the screen's canvas";
  EXPECT_EQ(list.quadCount(), 3u) << "two letters and the board";
  // Vertices on a plane are in the plane's own flat coordinates, and its model matrix carries them
  // into the world. The plane number indexes list.planes, hence the check below that it is not
  // negative.
  auto toWorld = [&](const DrawCommand& c, Vec2 p) { return multiplyPoint3x4(list.planes[size_t(c.plane)].model, {p.x, p.y, 0}); };
  int letters = 0, boards = 0;
  for (const DrawCommand& c : list.commands) {
    ASSERT_GE(c.plane, 0);
    // Dividing by six turns the command's range of indices into quad numbers.
    for (uint32_t q = c.firstIndex / 6; q < (c.firstIndex + c.indexCount) / 6; ++q) {
      auto [lo, hi] = corners(q);
      Vec3 a = toWorld(c, lo), b = toWorld(c, hi);
      // Letters draw from the glyph atlas, while the board's fill has no sprite, so the texture
      // tells the two apart.
      if (c.texture) {
        ++letters;
        EXPECT_EQ(list.planes[size_t(c.plane)].layer, 4);
        EXPECT_NEAR(a.z, 3, 1e-4f);
        // The sum of both heights is twice the middle, so 2 stands for the sign's height of 1.
        EXPECT_NEAR(a.y + b.y, 2, 0.2f) << "centred on the sign's height";
        EXPECT_NEAR(b.y - a.y, 40 * worldTextUnit * 0.75f, 40 * worldTextUnit * 0.3f) << "a letter's height";
      } else {
        ++boards;
        // The board is 200 x 100 units at a scale of 0.01, so 2 x 1 in the world. Centred on its
        // object, it reaches from -1, -0.5 to 1, 0.5.
        EXPECT_NEAR(a.x, -1, 1e-4f);
        EXPECT_NEAR(a.y, -0.5f, 1e-4f);
        EXPECT_NEAR(b.x, 1, 1e-4f);
        EXPECT_NEAR(b.y, 0.5f, 1e-4f);
        EXPECT_NEAR(b.z, 5, 1e-4f);
      }
    }
  }
  // The counts make sure that the checks in the loop really ran for both kinds.
  EXPECT_EQ(letters, 2);
  EXPECT_EQ(boards, 1);
  const auto& screenCanvases = rootCanvases(world);
  EXPECT_EQ(std::count(screenCanvases.begin(), screenCanvases.end(), world.find("Board")->getComponent<Canvas>()), 0);
}

TEST_F(Drawing, AFocusedTextInputShowsItsCaret) {
  if (!fontOrSkip()) GTEST_SKIP() << "DejaVu Sans is not installed (package fonts-dejavu-core)";
  SceneObject* field = widget("Field", nullptr, {100, 100}, {300, 40});
  auto* input = field->addComponent<TextInput>();
  // Anchored from corner to corner with no size of its own, the text fills the field.
  input->textComponent = widget("Text", field, {0, 0}, {0, 0}, {0, 0}, {1, 1})->addComponent<Text>();
  frame();
  build();
  // Without focus an empty field draws nothing, so the single quad after the click can be nothing
  // but the caret.
  EXPECT_EQ(list.quadCount(), 0u);
  click(field);
  build();
  ASSERT_EQ(list.quadCount(), 1u) << "an empty focused field shows its caret";
  EXPECT_EQ(list.commands[0].texture, nullptr);
}

TEST_F(Drawing, AButtonTintsItsImageByItsState) {
  Image* img = image("Button", nullptr, {100, 100}, {100, 40});
  auto* button = img->object().addComponent<Button>();
  // The image is white, so the state's tint comes through unchanged: 0.5 becomes 128 and an alpha
  // of 0.25 becomes 64.
  button->colors.highlighted = {0.5f, 0.5f, 0.5f, 1};
  button->colors.disabled = {1, 1, 1, 0.25f};
  build();
  EXPECT_EQ(list.vertices[0].color, (Color32{255, 255, 255, 255}));
  events().pointerMove(centerOf(&img->object()));
  frame();
  build();
  EXPECT_EQ(list.vertices[0].color, (Color32{128, 128, 128, 255}));
  // The pointer still rests on the button, so disabled has to win over highlighted. No frame runs
  // in between: the build itself has to notice the change.
  button->interactable = false;
  build();
  EXPECT_EQ(list.vertices[0].color.a, 64);
}

}  // namespace
}  // namespace qv::ui::test
