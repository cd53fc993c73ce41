/*
 * Turns a world's images and texts into quads, batched in the order they are to be drawn.
 * buildDrawList empties the list, walks the screen canvases, then gives each world canvas and each
 * text outside a canvas a plane of its own. Builder draws the images and texts of each visited
 * widget; texts go through appendText, which lays them out, bakes their glyphs and adds a quad per
 * letter. Everything ends in addQuad, which can only extend the last command, so the order of
 * calls is the order on screen. Text layouts outlive the frame in the world's state, and all texts
 * share one glyph atlas.
 */
#include "engine/ui/draw_list.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

#include "engine/core/world.h"
#include "engine/math/math.h"
#include "engine/ui/font.h"
#include "engine/ui/image.h"
#include "engine/ui/layout.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"
#include "engine/ui/text_input.h"
#include "engine/ui/text_layout.h"

namespace qv::ui {

// Rectangles that lie apart give a zero size, not a negative one: x 0..10 against 20..30 makes x0
// = 20 and x1 = 10, so the width is max(0, -10) = 0 and empty() holds.
ClipRect ClipRect::intersect(const ClipRect& o) const {
  int x0 = std::max(x, o.x), y0 = std::max(y, o.y);
  int x1 = std::min(x + width, o.x + o.width), y1 = std::min(y + height, o.y + o.height);
  return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

void DrawList::clear(int width, int height) {
  screenWidth = width;
  screenHeight = height;
  vertices.clear();
  indices.clear();
  commands.clear();
  planes.clear();
  // The old plane index would point into the list just emptied.
  plane_ = -1;
}

void DrawList::beginPlane(const Mat4& model, int layer) {
  // Read before the push, so it is the index of the plane about to be added.
  plane_ = int32_t(planes.size());
  planes.push_back({model, layer});
}

size_t DrawList::worldQuadCount() const {
  size_t n = 0;
  for (const DrawCommand& c : commands) n += c.plane >= 0 ? c.indexCount / 6 : 0;
  return n;
}

void DrawList::addQuad(const Quad& q, const std::shared_ptr<const Texture>& texture, uint64_t revision,
                       const ClipRect& clip) {
  // The negated comparisons drop quads with a NaN corner together with flat and inverted ones.
  if (clip.empty() || !(q.max.x > q.min.x) || !(q.max.y > q.min.y)) return;
  // A quad that only touches the clip's edge counts as outside. One that is partly inside is added
  // whole, and its command's clip rectangle does the cutting when it is drawn.
  if (q.max.x <= float(clip.x) || q.min.x >= float(clip.x + clip.width) || q.max.y <= float(clip.y) ||
      q.min.y >= float(clip.y + clip.height))
    return;
  // Only the last command is looked at: joining an earlier one would draw this quad beneath those
  // added since, and would break the single run of indices that firstIndex and indexCount
  // describe.
  if (commands.empty() || commands.back().texture != texture || commands.back().textureRevision != revision ||
      !(commands.back().clip == clip) || commands.back().plane != plane_)
    commands.push_back({texture, revision, clip, uint32_t(indices.size()), 0, plane_});
  auto base = uint32_t(vertices.size());
  vertices.push_back({q.min, q.uvMin, q.color});
  vertices.push_back({{q.max.x, q.min.y}, {q.uvMax.x, q.uvMin.y}, q.color});
  vertices.push_back({q.max, q.uvMax, q.color});
  vertices.push_back({{q.min.x, q.max.y}, {q.uvMin.x, q.uvMax.y}, q.color});
  // The corners were pushed as lower left, lower right, upper right, upper left, so both triangles
  // run counter-clockwise and share the diagonal from 0 to 2.
  for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) indices.push_back(base + i);
  commands.back().indexCount += 6;
}

namespace {

Color multiply(Color a, Color b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }

// Narrows the quad to width / height = aspect about its centre.
void fitAspect(Quad& q, float aspect) {
  float w = q.max.x - q.min.x, h = q.max.y - q.min.y;
  if (w <= 0 || h <= 0) return;
  // A 200 x 100 quad with aspect 1 is too wide: the inset is (200 - 100) / 2 = 50 on each side,
  // which leaves 100 x 100. A quad too tall loses height the same way.
  if (w / h > aspect) {
    float inset = (w - h * aspect) * 0.5f;
    q.min.x += inset;
    q.max.x -= inset;
  } else {
    float inset = (h - w / aspect) * 0.5f;
    q.min.y += inset;
    q.max.y -= inset;
  }
}

// The layouts of the texts drawn lately: a text that did not change is not
// parsed or laid out again, so a steady frame makes no new layouts.
class TextLayouts {
 public:
  // Each text has one entry, so asking for it in turn with different options lays it out every
  // time. The reference survives the adding of other texts, since an unordered_map does not move
  // its elements, but the next layout of the same text overwrites what it refers to.
  const TextLayout& get(World& world, const Font& font, const Text& text, const TextLayoutOptions& o) {
    int64_t frame = world.time().frameCount;
    purge(frame);
    ObjectTable::Id id = text.objectId();
    // The index fills the upper 32 bits and the generation the lower, so two objects that had the
    // same index at different times do not share an entry.
    Cached& c = entries_[(uint64_t(id.index) << 32) | id.generation];
    c.lastFrame = frame;
    if (c.valid && c.font == &font && c.source == text.text && c.color == text.color && c.richText == text.richText &&
        same(c.options, o))
      return c.layout;
    c.valid = true;
    c.font = &font;
    c.source = text.text;
    c.color = text.color;
    c.richText = text.richText;
    c.options = o;
    c.layout = layoutText(font, parseRichText(text.text, text.color, text.richText), o);
    return c.layout;
  }

 private:
  struct Cached {
    bool valid = false;
    const Font* font = nullptr;
    std::string source;
    Color color;
    bool richText = true;
    TextLayoutOptions options;
    TextLayout layout;
    int64_t lastFrame = 0;
  };
  static bool same(const TextLayoutOptions& a, const TextLayoutOptions& b) {
    // Every option that affects the layout must be compared here; one left out would let a changed
    // text keep its old layout.
    return a.pixelSize == b.pixelSize && a.width == b.width && a.height == b.height && a.alignment == b.alignment &&
           a.wrap == b.wrap && a.lineSpacing == b.lineSpacing;
  }
  // Entries of texts not drawn for a while (hidden or gone) are dropped now and then.
  void purge(int64_t frame) {
    constexpr int64_t keepFrames = 600;
    // Sweeps run at least 600 frames apart, so an entry may outlive its limit. A text last drawn
    // at frame 1000 is kept by a sweep at 1600, as 600 is not more than 600, and goes at the next
    // one.
    if (frame - lastPurge_ < keepFrames) return;
    lastPurge_ = frame;
    for (auto it = entries_.begin(); it != entries_.end();)
      it = frame - it->second.lastFrame > keepFrames ? entries_.erase(it) : std::next(it);
  }
  std::unordered_map<uint64_t, Cached> entries_;  // by the text's object id and generation
  int64_t lastPurge_ = 0;
};

// Rounds outwards so that partly covered pixels stay inside: x = 10.4 with width 5.2 spans 10.4 to
// 15.6 and becomes 10 to 16, a width of 6.
ClipRect enclosing(const Rect& r) {
  auto x0 = int(std::floor(r.x)), y0 = int(std::floor(r.y));
  auto x1 = int(std::ceil(r.x + r.width)), y1 = int(std::ceil(r.y + r.height));
  return {x0, y0, x1 - x0, y1 - y0};
}

Mat4 objectMatrix(const SceneObject& o) { return trs(o.position(), o.rotation(), o.lossyScale()); }

// Everything a world plane can show: its widgets are cut to its own bounds only.
constexpr ClipRect anywhere{-(1 << 24), -(1 << 24), 1 << 25, 1 << 25};

class Builder {
 public:
  // bounds: what the widgets may draw on (the screen, or a world canvas' plane).
  Builder(World& world, DrawList& out, const ClipRect& bounds) : world_(world), out_(out), bounds_(bounds) {}

  void widget(const WidgetVisit& v) {
    ClipRect clip = toClip(v.clip);
    if (clip.empty()) return;
    // Components are drawn in their order on the object, so a later one covers an earlier one.
    for (const auto& c : v.object.components()) {
      if (!c->enabled() || c->destroyPending()) continue;
      if (auto* image = dynamic_cast<const Image*>(c.get())) drawImage(*image, v, clip);
      else if (auto* text = dynamic_cast<const Text*>(c.get())) drawText(*text, v, clip);
    }
  }

 private:
  ClipRect toClip(const Rect& r) const { return enclosing(r).intersect(bounds_); }

  void drawImage(const Image& image, const WidgetVisit& v, const ClipRect& clip) {
    Color color = image.color;
    // The tint comes from a Selectable on the image's own object; one on a parent has no effect
    // here.
    if (const auto* s = image.object().getComponent<Selectable>()) color = multiply(color, s->tint());
    Quad q;
    q.min = {v.screen.x, v.screen.y};
    q.max = {v.screen.x + v.screen.width, v.screen.y + v.screen.height};
    const Sprite* sprite = image.sprite.get();
    std::shared_ptr<const Texture> texture = sprite ? sprite->texture : nullptr;
    // Without a texture the quad keeps its full rectangle in plain colour, and preserveAspect does
    // nothing.
    if (texture) {
      q.uvMin = sprite->uvOffset();
      q.uvMax = q.uvMin + sprite->uvScale();
      if (image.preserveAspect && sprite->width > 0 && sprite->height > 0) fitAspect(q, float(sprite->width) / float(sprite->height));
    }
    // The fill cuts the quad and its texture rectangle by the same share, so the picture is
    // uncovered, not squeezed: 200 pixels at 0.25 become 50 showing the left quarter. It comes
    // after fitAspect and so measures the fitted quad. At 0 the quad is flat and addQuad drops it.
    float fill = std::clamp(image.fillAmount, 0.0f, 1.0f);
    if (image.fillMethod == FillMethod::Horizontal) {
      q.max.x = q.min.x + (q.max.x - q.min.x) * fill;
      q.uvMax.x = q.uvMin.x + (q.uvMax.x - q.uvMin.x) * fill;
    } else if (image.fillMethod == FillMethod::Vertical) {
      q.max.y = q.min.y + (q.max.y - q.min.y) * fill;
      q.uvMax.y = q.uvMin.y + (q.uvMax.y - q.uvMin.y) * fill;
    }
    q.color = toColor32(color);
    out_.addQuad(q, texture, 0, clip);
  }

  void drawText(const Text& text, const WidgetVisit& v, const ClipRect& clip) {
    const TextInput* input = focusedInputShowing(text);
    // A focused input asks for a layout even when its text is empty, because the caret needs a
    // position. Selection and caret are added after the letters and so lie over them.
    const TextLayout* layout = appendText(world_, text, v.screen, v.scale, clip, out_, input != nullptr);
    if (!layout || !input) return;
    drawSelection(*input, *layout, {v.screen.x, v.screen.y}, clip);
    drawCaret(*input, *layout, {v.screen.x, v.screen.y}, clip);
  }

  // The focused text input whose label this is.
  const TextInput* focusedInputShowing(const Text& text) const {
    const EventSystem* events = world_.findState<EventSystem>();
    SceneObject* focused = events ? events->focused() : nullptr;
    const TextInput* input = focused ? focused->getComponent<TextInput>() : nullptr;
    return input && input->textComponent.get() == &text ? input : nullptr;
  }

  void drawSelection(const TextInput& input, const TextLayout& layout, Vec2 origin, const ClipRect& clip) {
    if (!input.hasSelection()) return;
    size_t a = std::min(input.caret(), input.selectionAnchor());
    size_t b = std::max(input.caret(), input.selectionAnchor());
    // Checking the larger end covers both. The input's caret may be past what this layout holds,
    // and then nothing is drawn.
    if (b >= layout.carets.size()) return;
    Vec2 from = layout.carets[a], to = layout.carets[b];
    Quad q;
    q.min = {origin.x + from.x, origin.y + from.y + layout.descent};
    q.max = {origin.x + to.x, origin.y + to.y + layout.ascent};
    q.color = toColor32(input.selectionColor);
    out_.addQuad(q, nullptr, 0, clip);
  }

  void drawCaret(const TextInput& input, const TextLayout& layout, Vec2 origin, const ClipRect& clip) {
    if (input.hasSelection() || input.caret() >= layout.carets.size()) return;
    // Blinks on real time, half a second on, half off.
    if (std::fmod(world_.time().realtimeAsDouble, 1.0) >= 0.5) return;
    Vec2 at = layout.carets[input.caret()];
    Quad q;
    // The left edge sits on a whole pixel and the width is whole and at least 1, so the caret
    // stays crisp: a line height of 40 gives 2.5, rounded to 3 pixels.
    q.min = {std::round(origin.x + at.x), origin.y + at.y + layout.descent};
    q.max = {q.min.x + std::max(1.0f, std::round(layout.lineHeight / 16)), origin.y + at.y + layout.ascent};
    q.color = toColor32(input.caretColor);
    out_.addQuad(q, nullptr, 0, clip);
  }

  World& world_;
  DrawList& out_;
  ClipRect bounds_;
};

void addWorldCanvas(World& world, Canvas& canvas, Vec2 screen, DrawList& out) {
  float scale = canvas.scaleAt(screen);
  // Widgets are laid out in pixels at the canvas' scale and the matrix divides it out again, so
  // the scale changes sharpness but not size: at scale 4, 100 units become 400 pixels and then 100
  // units once more. scaleAt returns only positive numbers, so the division holds.
  out.beginPlane(objectMatrix(canvas.object()) * scaling(Vec3{1 / scale, 1 / scale, 1}), canvas.object().layer());
  Builder builder(world, out, enclosing(scaled(canvas.rectAt(screen), scale)));
  walkWidgets(canvas, screen, [&](const WidgetVisit& v) { builder.widget(v); });
}

// Whether a canvas (even a disabled one, which hides its widgets) holds the object.
bool underCanvas(const SceneObject& object) {
  for (const SceneObject* o = &object; o; o = o->parent())
    if (o->getComponent<Canvas>()) return true;
  return false;
}

// A text outside every canvas: one font unit is worldTextUnit of its object's
// space, its letters drawn at one pixel per font unit.
void addWorldText(World& world, const Text& text, DrawList& out) {
  const SceneObject& o = text.object();
  const RectTransform* rt = o.getComponent<RectTransform>();
  out.beginPlane(objectMatrix(o) * scaling(Vec3{worldTextUnit, worldTextUnit, 1}), o.layer());
  // Without a RectTransform the text is laid out in an empty rectangle at the object's origin.
  appendText(world, text, rt ? rt->rectIn(Rect{}) : Rect{}, 1, anywhere, out);
}

}  // namespace

// Returns null before any layout when there is nothing to show, no font, or an unusable size.
// Otherwise it fetches the cached layout, bakes all glyphs, and only then adds quads, since a quad
// needs the atlas' final texture coordinates.
const TextLayout* appendText(World& world, const Text& text, const Rect& rect, float scale, const ClipRect& clip,
                             DrawList& out, bool evenWhenEmpty) {
  if (text.text.empty() && !evenWhenEmpty) return nullptr;
  FontLibrary& fonts = FontLibrary::of(world);
  const Font* font = fonts.defaultFont();
  if (!font) return nullptr;
  TextLayoutOptions o;
  o.pixelSize = text.fontSize * scale;
  // Refuses sizes under one pixel, NaN and infinity before they reach the rounding and the atlas.
  if (!(o.pixelSize >= 1) || !std::isfinite(o.pixelSize)) return nullptr;
  o.width = rect.width;
  o.height = rect.height;
  o.alignment = text.alignment;
  o.wrap = text.wrap;
  o.lineSpacing = text.lineSpacing;
  const TextLayout& layout = world.state<TextLayouts>().get(world, *font, text, o);

  GlyphAtlas& atlas = fonts.atlas();
  // Glyphs are baked at whole sizes up to a limit, and factor stretches them to the size asked
  // for: 20.4 pixels uses glyphs baked at 20 with a factor of 1.02.
  int bakedSize = std::min(int(std::lround(o.pixelSize)), GlyphAtlas::largestBakedSize);
  float factor = o.pixelSize / float(std::max(bakedSize, 1));
  // Bake first, so that every command of the atlas (earlier ones too) names the
  // revision that holds all of this frame's glyphs, and they batch. Each glyph
  // is looked up once; only a glyph baked on the way, which may have grown or
  // restarted the atlas under the ones before it, makes the text ask again.
  static thread_local std::vector<BakedGlyph> glyphs;
  // Clears first, so a second run replaces the first. Entry i must belong to layout.glyphs[i], as
  // glyphQuad reads both by the same index.
  auto lookUp = [&] {
    glyphs.clear();
    for (const LaidGlyph& g : layout.glyphs) glyphs.push_back(atlas.glyph(*font, g.glyph, bakedSize));
  };
  uint64_t before = atlas.revision();
  lookUp();
  if (atlas.revision() != before) lookUp();
  auto stampRevision = [&] {
    for (DrawCommand& c : out.commands)
      if (c.texture == atlas.texture()) c.textureRevision = atlas.revision();
  };
  stampRevision();
  auto glyphQuad = [&](size_t i, Quad& q) {
    const LaidGlyph& g = layout.glyphs[i];
    const BakedGlyph& glyph = glyphs[i];
    // A glyph without area gives no quad, and both loops below skip it.
    if (glyph.size.x <= 0 || glyph.size.y <= 0) return false;
    // Whole pixels keep the letters sharp.
    q.min = {std::round(rect.x + g.pen.x + glyph.offset.x * factor), std::round(rect.y + g.pen.y + glyph.offset.y * factor)};
    q.max = {q.min.x + glyph.size.x * factor, q.min.y + glyph.size.y * factor};
    q.uvMin = glyph.uvMin;
    q.uvMax = glyph.uvMax;
    return true;
  };
  if (text.outlineColor.a > 0 && text.outlineWidth > 0) {
    // Every letter's edge first, then the letters, so that no edge darkens a
    // neighbouring letter: eight copies shifted round it by the width.
    float d = std::max(1.0f, std::round(text.outlineWidth * scale));
    // 0.7071 is about 1 / sqrt(2), which puts the diagonal copies roughly as far out as the
    // straight ones: a width of 4 gives 2.83, rounded to 3.
    float diagonal = std::max(1.0f, std::round(d * 0.7071f));
    const Vec2 shifts[8] = {{d, 0}, {-d, 0}, {0, d}, {0, -d}, {diagonal, diagonal}, {-diagonal, diagonal},
                            {diagonal, -diagonal}, {-diagonal, -diagonal}};
    for (size_t i = 0; i < layout.glyphs.size(); ++i) {
      Quad q;
      if (!glyphQuad(i, q)) continue;
      Color edge = text.outlineColor;
      // The edge fades with its letter: a letter at alpha 0.5 halves the outline's alpha.
      edge.a *= layout.glyphs[i].color.a;
      q.color = toColor32(edge);
      for (Vec2 shift : shifts) {
        Quad s = q;
        s.min = q.min + shift;
        s.max = q.max + shift;
        out.addQuad(s, atlas.texture(), atlas.revision(), clip);
      }
    }
  }
  for (size_t i = 0; i < layout.glyphs.size(); ++i) {
    Quad q;
    if (!glyphQuad(i, q)) continue;
    q.color = toColor32(layout.glyphs[i].color);
    out.addQuad(q, atlas.texture(), atlas.revision(), clip);
  }
  return &layout;
}

void buildDrawList(World& world, DrawList& out) {
  Vec2 screen = screenSizeOf(world);
  out.clear(int(screen.x), int(screen.y));
  // clear() left the list on the screen, so the quads of these canvases get plane -1. The world's
  // planes must come after this loop.
  Builder builder(world, out, {0, 0, out.screenWidth, out.screenHeight});
  for (Canvas* canvas : rootCanvases(world))
    walkWidgets(*canvas, screen, [&](const WidgetVisit& v) { builder.widget(v); });
  for (Canvas* canvas : rootCanvases(world, CanvasRenderMode::World)) addWorldCanvas(world, *canvas, screen, out);
  // Texts under a canvas are skipped: the walks above draw them, or their canvas is disabled and
  // hides them.
  CanvasList::of(world).texts.forEach([&](Text& text) {
    if (!underCanvas(text.object())) addWorldText(world, text, out);
  });
  // Leaves the last world plane, so that quads a caller adds afterwards land on the screen.
  out.onScreen();
}

}  // namespace qv::ui
