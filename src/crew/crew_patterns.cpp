/*
 * Computes crew suit patterns pixel by pixel and swaps suits and portraits already in the world
 * between plain and patterned. PatternedTexture asks onPattern about every pixel and recolours the
 * marked ones in a copy of the base. ApplyCrewPatterns draws nothing itself: it recognises a crew
 * suit or portrait by the texture or sprite in use and exchanges it for the one its appearance
 * picks for the current setting.
 */
#include "src/crew/crew_patterns.h"

#include <cstdlib>

#include "engine/core/world.h"
#include "engine/math/math.h"
#include "engine/render/renderers.h"
#include "engine/ui/image.h"
#include "src/crew/bot_aussehen.h"
#include "src/localization/settings.h"

namespace {

bool onPattern(SuitPattern pattern, int x, int y) {
  switch (pattern) {
    case SuitPattern::Stripes: return (y % 16) < 6;  // bands round the body
    case SuitPattern::Dots: {
      // Offsets from the centre of a 16 by 16 cell, so a dot has radius 4: (8, 12) gives 0 + 16
      // and is marked, (11, 11) gives 9 + 9 and is not.
      const int dx = x % 16 - 8, dy = y % 16 - 8;
      return dx * dx + dy * dy <= 16;
    }
    case SuitPattern::Chevrons: {
      // Distance from the middle of a 32 pixel column shifts the band: at x = 16 rows 0 to 4 are
      // marked, at x = 20 rows 12 to 16.
      const int fromMiddle = std::abs(x % 32 - 16);
      return (y + fromMiddle) % 16 < 5;  // rows of V shapes
    }
  }
  return false;
}

}  // namespace

SuitPattern PatternOf(BotColors color) {
  switch (color) {
    case BotColors::Blue: return SuitPattern::Stripes;
    case BotColors::Green: return SuitPattern::Dots;
    case BotColors::Yellow: return SuitPattern::Chevrons;
  }
  return SuitPattern::Stripes;
}

const char* PatternName(SuitPattern pattern) {
  switch (pattern) {
    case SuitPattern::Stripes: return "stripes";
    case SuitPattern::Dots: return "dots";
    case SuitPattern::Chevrons: return "chevrons";
  }
  return "?";
}

qv::Texture PatternedTexture(const qv::Texture& base, SuitPattern pattern, const std::string& name) {
  qv::Texture out = base;
  out.name = name;
  const qv::Color mean = base.average();
  // One decision from the mean serves the whole texture, so marks never switch between dark and
  // light within a suit.
  const float luminance = 0.2126f * mean.r + 0.7152f * mean.g + 0.0722f * mean.b;
  // Light suits get dark marks and dark suits light ones: brightness shows
  // where hue does not.
  const bool darken = luminance > 0.35f;
  for (int y = 0; y < out.height(); ++y)
    for (int x = 0; x < out.width(); ++x) {
      if (!onPattern(pattern, x, y)) continue;
      qv::Color c = qv::toColor(out.pixel(x, y));
      // Alpha is kept in both cases. A channel of 0.8 darkens to 0.2; one of 0.1 lightens to 0.73.
      c = darken ? qv::Color(c.r * 0.25f, c.g * 0.25f, c.b * 0.25f, c.a)
                 : qv::lerp(c, qv::Color(1, 1, 1, c.a), 0.7f);
      out.setPixel(x, y, qv::toColor32(c));
    }
  return out;
}

void ApplyCrewPatterns(qv::World& world) {
  const bool on = Data::Settings::ColourBlindCrew(world);
  CrewAppearances& appearances = CrewAppearances::of(world);
  std::vector<const BotAussehen*> all;
  for (const std::string& name : appearances.names())
    if (const BotAussehen* a = appearances.find(name)) all.push_back(a);
  for (qv::Renderer* renderer : world.findComponents<qv::Renderer>(true)) {
    if (renderer->materialCount() < BotAussehen::bodyMaterialCount) continue;
    // Read through the shared material: only a body in a crew suit gets a copy of its own.
    const qv::Material* shared = renderer->sharedMaterial(BotAussehen::suitMaterial);
    if (!shared) continue;
    // Both variants are compared, so the switch works in either direction and a repeated call
    // changes nothing visible.
    for (const BotAussehen* a : all)
      if (shared->mainTexture() == a->suitTexture || shared->mainTexture() == a->patternedSuitTexture) {
        renderer->material(BotAussehen::suitMaterial)->setMainTexture(a->suitFor(on));
        break;
      }
  }
  // An image without a sprite is skipped first, because its null would equal the missing patterned
  // portrait of an appearance.
  for (qv::ui::Image* image : world.findComponents<qv::ui::Image>(true))
    for (const BotAussehen* a : all)
      if (image->sprite && (image->sprite == a->portrait || image->sprite == a->patternedPortrait)) {
        image->sprite = a->portraitFor(on);
        break;
      }
}
