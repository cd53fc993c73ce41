/*
 * Draws, copies and applies the hair selection of a body as three texture indices. At start the
 * simulating client finds the appearance and draws one index per texture list; drawing and
 * adopting only store indices, while SetHaarFarben also puts the textures on the renderer. The
 * indices mean something only together with the lists of the appearance.
 */
#include "src/crew/haut_und_haare.h"

#include "engine/core/scene_object.h"
#include "engine/core/world.h"
#include "src/core/match_roles.h"
#include "src/core/tutorial_link.h"
#include "src/crew/body_looks.h"

namespace {

int32_t drawIndex(qv::Random& random, size_t count) { return random.range(0, int32_t(count)); }

void putTexture(qv::Renderer& renderer, size_t slot, const std::vector<std::shared_ptr<const qv::Texture>>& textures,
                int32_t index) {
  // The negative test comes before the cast to an unsigned size. An empty list rejects even the
  // default index 0.
  if (index < 0 || size_t(index) >= textures.size()) return;
  if (qv::Material* m = renderer.material(slot)) m->setMainTexture(textures[size_t(index)]);
}

}  // namespace

void HautUndHaare::findAppearance() {
  if (aussehen) return;
  const BodyLooks* chosen = nullptr;
  // The lowest rank among components that have an appearance wins; on a tie the first one found
  // stays, as the comparison is strict.
  for (const BodyLooks* looks : object().getComponents<BodyLooks>())
    if (looks->wornAppearance() && (!chosen || looks->looksRank() < chosen->looksRank())) chosen = looks;
  if (!chosen) return;
  aussehen = chosen->wornAppearance();
  hairRenderer = chosen->bodyRenderer();
}

void HautUndHaare::start() {
  // Drawn where the crew is simulated: the master client, or the tutorial's only client.
  if (!simulatesCrew(world())) return;
  findAppearance();
  if (!aussehen) return;
  qv::Random& random = world().random();
  // The order of the three draws matters: they share the world's generator, so reordering them
  // changes the result for a given seed.
  haarFarben.capTextureIndex = drawIndex(random, aussehen->capTextures.size());
  haarFarben.strandsTextureIndex = drawIndex(random, aussehen->strandsTextures.size());
  haarFarben.strandsThinTextureIndex = drawIndex(random, aussehen->strandsThinTextures.size());
}

void HautUndHaare::NeuesAussehen(const HautUndHaare& huh) {
  if (!simulatesCrew(world())) {
    world().log().warning("This is a server-only method!", object().name());
    return;
  }
  if (TutorialLink* tutorial = world().findState<TutorialLink>(); tutorial && tutorial->istTutorial)
    tutorial->spielerHatGewechselt = true;
  // Only the indices are taken over; the appearance, renderer and materials of this body stay as
  // they are.
  haarFarben = huh.haarFarben;
}

void HautUndHaare::SetHaarFarben(const HaarFarbenData& data) {
  // Stored before the checks, so the selection is kept even when there is no renderer or
  // appearance to show it on.
  haarFarben = data;
  qv::Renderer* renderer = hairRenderer.get();
  if (!renderer || !aussehen) return;
  putTexture(*renderer, BotAussehen::capMaterial, aussehen->capTextures, data.capTextureIndex);
  putTexture(*renderer, BotAussehen::strandsMaterial, aussehen->strandsTextures, data.strandsTextureIndex);
  putTexture(*renderer, BotAussehen::strandsThinMaterial, aussehen->strandsThinTextures, data.strandsThinTextureIndex);
}
