/*
 * Reads the crew's appearances from JSON and dresses bodies in them. The library loads once per
 * world, on the first lookup: load() resolves the textures of each entry, derives a patterned suit
 * and two portraits, and keeps the finished BotAussehen. Anwenden then puts suit, cap and hair
 * textures into a renderer's material slots, and the colour-blind setting picks plain or patterned
 * each time a suit is applied or a portrait is asked for. Fields in loaded data name an appearance
 * and are resolved through the library after loading.
 */
#include "src/crew/bot_aussehen.h"

#include <fstream>
#include <sstream>

#include "engine/core/world.h"
#include "engine/math/math.h"
#include "engine/platform/json_read.h"
#include "engine/render/render_assets.h"
#include "engine/render/renderers.h"
#include "src/crew/crew_patterns.h"
#include "src/localization/settings.h"

namespace {

constexpr int kPortraitSize = 64;
constexpr size_t kMaxFileBytes = 1u << 20;

qv::Color scaled(qv::Color c, float s) { return {qv::clamp01(c.r * s), qv::clamp01(c.g * s), qv::clamp01(c.b * s), c.a}; }

// A head-and-shoulders picture in the appearance's suit (plain or patterned),
// cap and hair.
std::shared_ptr<qv::Texture> drawPortrait(const BotAussehen& a, bool patterned) {
  using qv::Color;
  auto t = std::make_shared<qv::Texture>("Portrait" + std::string(botColorName(a.color)) + (patterned ? "Pattern" : ""),
                                         kPortraitSize, kPortraitSize);
  const std::shared_ptr<const qv::Texture>& suitTexture = a.suitFor(patterned);
  // Averages use the plain suit even for a patterned picture, so both portraits of an appearance
  // share background and cap. The first cap and hair are taken rather than random ones, which
  // keeps the picture the same on each load.
  Color suit = a.suitTexture ? a.suitTexture->average() : Color(0.5f, 0.5f, 0.5f);
  Color cap = a.capTextures.empty() ? suit : a.capTextures.front()->average();
  Color hair = a.strandsTextures.empty() ? Color(0.2f, 0.15f, 0.1f) : a.strandsTextures.front()->average();
  // An average over partly transparent texels can have alpha below 1, which would leave the
  // picture see-through.
  suit.a = cap.a = hair.a = 1;
  const Color skin(0.93f, 0.76f, 0.62f);
  const float s = float(kPortraitSize);
  // Background: the suit's colour, dark at the bottom.
  for (int y = 0; y < kPortraitSize; ++y) {
    Color row = qv::lerp(scaled(suit, 0.25f), scaled(suit, 0.55f), float(y) / s);
    t->fillRect(0, y, kPortraitSize, y + 1, row);
  }
  // Shoulders in the suit itself, sampled so its weave shows.
  for (int y = 0; y < int(s * 0.3f); ++y)
    for (int x = 0; x < kPortraitSize; ++x) {
      // Measured from pixel centres against an ellipse centred 0.34 of the height up: row 0 fills
      // about 17 pixels either side of the middle, row 18 the full width.
      float dx = (float(x) + 0.5f - s / 2) / (s * 0.46f), dy = (float(y) + 0.5f) / (s * 0.34f);
      if (dx * dx + (1 - dy) * (1 - dy) > 1.3f) continue;
      Color c = suitTexture ? suitTexture->sample({float(x) / s * 2, float(y) / s * 2}) : suit;
      c.a = 1;
      t->blendPixel(x, y, c);
    }
  // Painted back to front from here on, so the order matters: y grows upward, the hair spans 0.56
  // to 0.76 of the height, and the cap, from 0.64 to 0.84, covers its upper part.
  t->fillRect(int(s * 0.44f), int(s * 0.26f), int(s * 0.56f), int(s * 0.36f), scaled(skin, 0.9f));  // neck
  t->fillEllipse(s * 0.5f, s * 0.52f, s * 0.2f, s * 0.23f, skin);                                    // head
  t->fillEllipse(s * 0.5f, s * 0.66f, s * 0.21f, s * 0.1f, hair);                                    // fringe
  t->fillEllipse(s * 0.42f, s * 0.53f, s * 0.025f, s * 0.03f, Color(0.1f, 0.1f, 0.12f));             // eyes
  t->fillEllipse(s * 0.58f, s * 0.53f, s * 0.025f, s * 0.03f, Color(0.1f, 0.1f, 0.12f));
  t->fillRect(int(s * 0.44f), int(s * 0.41f), int(s * 0.56f), int(s * 0.43f), scaled(skin, 0.6f));  // mouth
  t->fillEllipse(s * 0.5f, s * 0.74f, s * 0.22f, s * 0.1f, cap);                                     // cap
  t->fillRect(int(s * 0.28f), int(s * 0.68f), int(s * 0.74f), int(s * 0.71f), scaled(cap, 0.7f));   // brim
  return t;
}

}  // namespace

const std::shared_ptr<const qv::Sprite>& BotAussehen::PortraitIn(qv::World& world) const {
  return portraitFor(Data::Settings::ColourBlindCrew(world));
}

// The names are also parts of keys: forColor looks up "Aussehen" plus this name, so changing one
// breaks that lookup.
const char* botColorName(BotColors color) {
  switch (color) {
    case BotColors::Blue: return "Blue";
    case BotColors::Green: return "Green";
    case BotColors::Yellow: return "Yellow";
  }
  return "Unknown";
}

// Too few material slots is logged but does not stop the dressing: put skips a slot that is
// missing and the rest still get their textures. The layer is set for the own player and not reset
// otherwise.
void BotAussehen::Anwenden(qv::Renderer& renderer, bool istEigenerSpieler) const {
  if (istEigenerSpieler) renderer.object().setLayer(eigenerSpielerEbene);
  if (renderer.materialCount() < bodyMaterialCount)
    renderer.world().log().error("Appearance " + name + ": the renderer has " +
                                     std::to_string(renderer.materialCount()) + " material slots, a body has " +
                                     std::to_string(bodyMaterialCount),
                                 renderer.object().name());
  qv::Random& random = renderer.world().random();
  auto put = [&](size_t slot, const std::shared_ptr<const qv::Texture>& texture) {
    if (qv::Material* m = renderer.material(slot)) m->setMainTexture(texture);
  };
  // Draws from an array; an empty one leaves its slot as it is.
  auto pick = [&](size_t slot, const std::vector<std::shared_ptr<const qv::Texture>>& choices) {
    if (choices.empty()) return;
    put(slot, choices[size_t(random.range(0, int(choices.size())))]);
  };
  if (suitTexture) put(suitMaterial, suitFor(Data::Settings::ColourBlindCrew(renderer.world())));
  // Each pick draws its own index from the world's generator, so a second call can change cap and
  // hair, and reordering the picks changes what a given random sequence yields.
  pick(capMaterial, capTextures);
  pick(strandsMaterial, strandsTextures);
  pick(strandsThinMaterial, strandsThinTextures);
}

// ---------------------------------------------------------------- library

CrewAppearances::CrewAppearances(qv::World& world) : world_(world) {}

CrewAppearances& CrewAppearances::of(qv::World& world) { return world.state<CrewAppearances>(); }

void CrewAppearances::load() {
  if (loaded_) return;
  // Set before any work: the find() calls for the outfits below enter load() again and would
  // recurse without end, and a failed file is reported once instead of at each lookup.
  loaded_ = true;
  std::string path = world_.assetsFolder() + "/crew/appearances.json";
  auto fail = [&](const std::string& why) { world_.log().error("Crew appearances " + path + ": " + why); };
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail("the file is missing");
  std::stringstream ss;
  ss << in.rdbuf();
  if (ss.str().size() > kMaxFileBytes) return fail("the file is too large");
  qv::Json doc = qv::parseJson(ss.str());
  if (doc.is_discarded() || !doc.is_object() || !doc.contains("appearances") || !doc["appearances"].is_object())
    return fail("not a JSON object with an \"appearances\" object");

  qv::RenderAssets& assets = qv::RenderAssets::of(world_);
  for (auto& item : doc["appearances"].items()) {
    // Named, not a structured binding: the lambdas below capture them.
    const std::string& name = item.key();
    qv::Json& e = item.value();
    auto a = std::make_unique<BotAussehen>();
    a->name = name;
    bool ok = e.is_object();
    auto texture = [&](const qv::Json& j, std::shared_ptr<const qv::Texture>& out) {
      if (!j.is_string()) return false;
      out = assets.texture(j.get<std::string>());
      if (!out) fail(name + ": texture \"" + j.get<std::string>() + "\" does not exist");
      return bool(out);
    };
    auto textures = [&](const char* key, std::vector<std::shared_ptr<const qv::Texture>>& out) {
      // contains() comes first because operator[] on a non-const object would add the missing key.
      // An empty list is refused, so each loaded appearance has a cap and both kinds of strands to
      // choose from.
      if (!e.contains(key) || !e[key].is_array() || e[key].empty()) {
        fail(name + ": \"" + key + "\" must be a list of texture names");
        return false;
      }
      for (const auto& j : e[key]) {
        std::shared_ptr<const qv::Texture> t;
        if (!texture(j, t)) return false;
        out.push_back(t);
      }
      return true;
    };
    if (ok && (!e.contains("color") || !e["color"].is_number_integer() || e["color"].get<int>() < 0 ||
               e["color"].get<int>() > 2)) {
      fail(name + ": \"color\" must be 0 (blue), 1 (green) or 2 (yellow)");
      ok = false;
    }
    if (ok) a->color = BotColors(e["color"].get<int>());
    ok = ok && e.contains("suitTexture") && texture(e["suitTexture"], a->suitTexture);
    ok = ok && textures("capTextures", a->capTextures) && textures("strandsTextures", a->strandsTextures) &&
         textures("strandsThinTextures", a->strandsThinTextures);
    if (!ok) {
      if (!e.is_object() || !e.contains("suitTexture")) fail(name + ": an appearance needs a \"suitTexture\"");
      continue;
    }
    auto patterned = std::make_shared<qv::Texture>(
        PatternedTexture(*a->suitTexture, PatternOf(a->color), a->suitTexture->name + "Pattern"));
    assets.addTexture(patterned);
    a->patternedSuitTexture = patterned;
    // Runs after patternedSuitTexture is set, because drawPortrait samples the suit through
    // suitFor; each picture is registered before its sprite is asked for by name.
    for (bool withPattern : {false, true}) {
      auto picture = drawPortrait(*a, withPattern);
      assets.addTexture(picture);
      (withPattern ? a->patternedPortrait : a->portrait) = assets.sprite(picture->name);
    }
    // Entries are held through smart pointers, so the raw pointers that find() hands out and
    // outfits_ keeps stay valid while all_ grows.
    all_.push_back(std::move(a));
  }
  // Needs the appearances loaded first. The list is optional, and an unknown name is logged and
  // skipped while the others stay.
  if (doc.contains("outfits")) {
    if (!doc["outfits"].is_array()) return fail("\"outfits\" must be a list of appearance names");
    for (const auto& j : doc["outfits"]) {
      const BotAussehen* a = j.is_string() ? find(j.get<std::string>()) : nullptr;
      if (a) outfits_.push_back(a);
      else fail("outfit " + j.dump() + " is not an appearance");
    }
  }
}

const BotAussehen* CrewAppearances::find(const std::string& name) {
  load();
  for (auto& a : all_)
    if (a->name == name) return a.get();
  return nullptr;
}

// Blue looks for "AussehenBlue"; null when the file gave no such entry.
const BotAussehen* CrewAppearances::forColor(BotColors color) {
  return find(std::string("Aussehen") + botColorName(color));
}

const std::vector<const BotAussehen*>& CrewAppearances::outfits() {
  load();
  return outfits_;
}

std::vector<std::string> CrewAppearances::names() {
  load();
  std::vector<std::string> out;
  for (auto& a : all_) out.push_back(a->name);
  return out;
}

// Returning true for a string means only that it was accepted: v is filled in later, and an
// unknown name then sets it to null with an error. The field's address is kept until then, so its
// object must not move in between.
bool qv::FieldCodec<const BotAussehen*>::read(const qv::Json& j, const BotAussehen*& v, qv::LoadContext& ctx) {
  if (j.is_null()) {
    v = nullptr;
    return true;
  }
  if (!j.is_string()) return false;
  std::string name = j.get<std::string>();
  const BotAussehen** target = &v;
  // The world is reached through the loaded objects, which exist only now.
  ctx.defer([target, name](qv::LoadContext& c) {
    if (c.roots.empty()) return;
    *target = CrewAppearances::of(c.roots.front()->world()).find(name);
    if (!*target) c.error("appearance \"" + name + "\" does not exist");
  });
  return true;
}
