#pragma once
// The look of one crew colour: suit, caps, hair strands and a portrait. The
// three colour appearances (and the traitor's outfits, which are the same
// assets) are data: "crew/appearances.json" names the render library's
// textures for each; portraits are drawn from those textures when the world
// first asks for an appearance.
//
// Scene and template fields of type `const BotAussehen*` are written as the
// appearance's name ("AussehenBlue"); see FieldCodec below.
#include "src/core/bot_colors.h"
#include <memory>
#include <string>
#include <vector>

#include "engine/core/registry.h"
#include "engine/render/texture.h"

namespace qv {
class Renderer;
class World;
}  // namespace qv

class BotAussehen {
 public:
  using BotColors = ::BotColors;

  // The render layer of the local player's own body, which its camera culls.
  static constexpr int eigenerSpielerEbene = 9;

  // Material slots of a body renderer.
  static constexpr size_t skinMaterial = 0;
  static constexpr size_t detailsMaterial = 1;
  static constexpr size_t suitMaterial = 2;
  static constexpr size_t capMaterial = 3;
  static constexpr size_t strandsMaterial = 4;
  static constexpr size_t strandsThinMaterial = 5;
  static constexpr size_t bodyMaterialCount = 6;

  std::string name;
  std::shared_ptr<const qv::Sprite> portrait;
  std::vector<std::shared_ptr<const qv::Texture>> capTextures;
  std::vector<std::shared_ptr<const qv::Texture>> strandsTextures;
  std::vector<std::shared_ptr<const qv::Texture>> strandsThinTextures;
  std::shared_ptr<const qv::Texture> suitTexture;
  BotColors color = BotColors::Blue;
  // The same with the colour's pattern, for colour-blind players (crew_patterns.h).
  std::shared_ptr<const qv::Texture> patternedSuitTexture;
  std::shared_ptr<const qv::Sprite> patternedPortrait;

  const std::shared_ptr<const qv::Texture>& suitFor(bool patterned) const {
    return patterned && patternedSuitTexture ? patternedSuitTexture : suitTexture;
  }
  const std::shared_ptr<const qv::Sprite>& portraitFor(bool patterned) const {
    return patterned && patternedPortrait ? patternedPortrait : portrait;
  }
  // The portrait as the world's setting wants it.
  const std::shared_ptr<const qv::Sprite>& PortraitIn(qv::World& world) const;

  // Puts this appearance on a body: the suit (patterned when the world's
  // setting asks for it), and a cap and hair drawn from
  // the world's generator (cap, strands, thin strands, in this order), each
  // on the renderer's own material copy. The local player's own body moves to
  // layer eigenerSpielerEbene.
  void Anwenden(qv::Renderer& renderer, bool istEigenerSpieler) const;
};


// "Blue", "Green", "Yellow".
const char* botColorName(BotColors color);

// The world's appearances, loaded from the assets on first use.
class CrewAppearances {
 public:
  explicit CrewAppearances(qv::World& world);
  static CrewAppearances& of(qv::World& world);

  // Null for a name that is not an appearance.
  const BotAussehen* find(const std::string& name);
  // The crew appearance of a colour, named "Aussehen" and the colour
  // ("AussehenBlue"); null when the data lacks it.
  const BotAussehen* forColor(BotColors color);
  // The traitor's outfits, in the data's order.
  const std::vector<const BotAussehen*>& outfits();
  std::vector<std::string> names();

 private:
  void load();
  qv::World& world_;
  bool loaded_ = false;
  std::vector<std::unique_ptr<BotAussehen>> all_;
  std::vector<const BotAussehen*> outfits_;
};

// A field holding an appearance is written as its name (or null for none);
// it resolves once the scene or template has been created.
template <>
struct qv::FieldCodec<const BotAussehen*> {
  static bool read(const qv::Json& j, const BotAussehen*& v, qv::LoadContext& ctx);
};
