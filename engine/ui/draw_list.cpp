#include "engine/ui/draw_list.h"

#include <algorithm>
#include <cmath>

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
}

void DrawList::addQuad(const Quad& q, const std::shared_ptr<const Texture>& texture, uint64_t revision,
                       const ClipRect& clip) {
  if (clip.empty() || !(q.max.x > q.min.x) || !(q.max.y > q.min.y)) return;
  if (q.max.x <= float(clip.x) || q.min.x >= float(clip.x + clip.width) || q.max.y <= float(clip.y) ||
      q.min.y >= float(clip.y + clip.height))
    return;
  if (commands.empty() || commands.back().texture != texture || commands.back().textureRevision != revision ||
      !(commands.back().clip == clip))
    commands.push_back({texture, revision, clip, uint32_t(indices.size()), 0});
  auto base = uint32_t(vertices.size());
  vertices.push_back({q.min, q.uvMin, q.color});
  vertices.push_back({{q.max.x, q.min.y}, {q.uvMax.x, q.uvMin.y}, q.color});
  vertices.push_back({q.max, q.uvMax, q.color});
  vertices.push_back({{q.min.x, q.max.y}, {q.uvMin.x, q.uvMax.y}, q.color});
  for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) indices.push_back(base + i);
  commands.back().indexCount += 6;
}

namespace {

Color multiply(Color a, Color b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }

class Builder {
 public:
  Builder(World& world, DrawList& out) : world_(world), out_(out) {}

  void widget(const WidgetVisit& v) {
    ClipRect clip = toClip(v.clip);
    if (clip.empty()) return;
    for (const auto& c : v.object.components()) {
      if (!c->enabled() || c->destroyPending()) continue;
      if (auto* image = dynamic_cast<const Image*>(c.get())) drawImage(*image, v, clip);
      else if (auto* text = dynamic_cast<const Text*>(c.get())) drawText(*text, v, clip);
    }
  }

  // The atlas' commands carry its revision at the end of the build: the glyphs
  // baked on the way are in it.
  void finish() {
    if (!fonts_) return;
    const auto& atlas = fonts_->atlas().texture();
    for (DrawCommand& c : out_.commands)
      if (c.texture == atlas) c.textureRevision = fonts_->atlas().revision();
  }

 private:
  ClipRect toClip(const Rect& r) const {
    auto x0 = int(std::floor(r.x)), y0 = int(std::floor(r.y));
    auto x1 = int(std::ceil(r.x + r.width)), y1 = int(std::ceil(r.y + r.height));
    return ClipRect{x0, y0, x1 - x0, y1 - y0}.intersect({0, 0, out_.screenWidth, out_.screenHeight});
  }

  void drawImage(const Image& image, const WidgetVisit& v, const ClipRect& clip) {
    Color color = image.color;
    if (const auto* s = image.object().getComponent<Selectable>()) color = multiply(color, s->tint());
    Quad q;
    q.min = {v.screen.x, v.screen.y};
    q.max = {v.screen.x + v.screen.width, v.screen.y + v.screen.height};
    const Sprite* sprite = image.sprite.get();
    std::shared_ptr<const Texture> texture = sprite ? sprite->texture : nullptr;
    if (texture) {
      q.uvMin = sprite->uvOffset();
      q.uvMax = q.uvMin + sprite->uvScale();
    }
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
    if (text.text.empty() && !focusedInputShowing(text)) return;
    if (!fonts_) fonts_ = &FontLibrary::of(world_);
    const Font* font = fonts_->defaultFont();
    if (!font) return;
    TextLayoutOptions o;
    o.pixelSize = std::max(0.0f, text.fontSize * v.scale);
    if (!(o.pixelSize >= 1)) return;
    o.width = v.screen.width;
    o.height = v.screen.height;
    o.alignment = text.alignment;
    o.wrap = text.wrap;
    o.lineSpacing = text.lineSpacing;
    StyledText styled = parseRichText(text.text, text.color, text.richText);
    TextLayout layout = layoutText(*font, styled, o);
    Vec2 origin{v.screen.x, v.screen.y};
    const TextInput* input = focusedInputShowing(text);
    if (input) drawSelection(*input, layout, origin, clip);

    GlyphAtlas& atlas = fonts_->atlas();
    int bakedSize = std::min(int(std::lround(o.pixelSize)), GlyphAtlas::largestBakedSize);
    float factor = o.pixelSize / float(std::max(bakedSize, 1));
    for (const LaidGlyph& g : layout.glyphs) {
      BakedGlyph baked = atlas.glyph(*font, g.glyph, bakedSize);
      if (baked.size.x <= 0 || baked.size.y <= 0) continue;
      Quad q;
      // Whole pixels keep the letters sharp.
      q.min = {std::round(origin.x + g.pen.x + baked.offset.x * factor),
               std::round(origin.y + g.pen.y + baked.offset.y * factor)};
      q.max = {q.min.x + baked.size.x * factor, q.min.y + baked.size.y * factor};
      q.uvMin = baked.uvMin;
      q.uvMax = baked.uvMax;
      q.color = toColor32(g.color);
      out_.addQuad(q, atlas.texture(), 0, clip);
    }
    if (input) drawCaret(*input, layout, origin, clip);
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
    q.min = {std::round(origin.x + at.x), origin.y + at.y + layout.descent};
    q.max = {q.min.x + std::max(1.0f, std::round(layout.lineHeight / 16)), origin.y + at.y + layout.ascent};
    q.color = toColor32(input.caretColor);
    out_.addQuad(q, nullptr, 0, clip);
  }

  World& world_;
  DrawList& out_;
  FontLibrary* fonts_ = nullptr;
};

}  // namespace

void buildDrawList(World& world, DrawList& out) {
  Vec2 screen = screenSizeOf(world);
  out.clear(int(screen.x), int(screen.y));
  Builder builder(world, out);
  for (Canvas* canvas : rootCanvases(world))
    walkWidgets(*canvas, screen, [&](const WidgetVisit& v) { builder.widget(v); });
  builder.finish();
}

}  // namespace qv::ui
