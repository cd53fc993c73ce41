#pragma once
// Patterns for players who cannot tell the crew's colours apart: with the
// setting on, each suit colour carries its own pattern (blue stripes, green
// dots, yellow chevrons) on the body and on the portrait, drawn in a shade
// that differs in brightness, not only in hue, from the suit beneath.
#include <memory>
#include <string>

#include "src/core/bot_colors.h"
#include "engine/render/texture.h"

namespace qv {
class World;
}

enum class SuitPattern { Stripes, Dots, Chevrons };

SuitPattern PatternOf(BotColors color);
const char* PatternName(SuitPattern pattern);

// The base texture with the pattern laid over it; tileable when the base is,
// for sizes that are multiples of 32.
qv::Texture PatternedTexture(const qv::Texture& base, SuitPattern pattern, const std::string& name);

// Puts the setting in force on what is already shown: every body's suit and
// every picture showing a crew portrait switch between plain and patterned.
// What is dressed later picks by the setting itself (BotAussehen).
void ApplyCrewPatterns(qv::World& world);
