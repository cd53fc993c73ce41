#pragma once
// The hair selection of a crew member or player body: which cap, strands and
// thin strands of its appearance it wears. Drawn on the master client (or in
// the tutorial) and copied when the traitor adopts a crew member's looks; it
// is not sent to the other client, whose hair comes from its own draw when an
// appearance is put on a body.
#include <cstdint>

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/render/renderers.h"
#include "src/crew/bot_aussehen.h"

struct HaarFarbenData {
  int32_t capTextureIndex = 0;
  int32_t strandsTextureIndex = 0;
  int32_t strandsThinTextureIndex = 0;
};

class HautUndHaare : public qv::Component {
 public:
  HaarFarbenData haarFarben;
  qv::Ref<qv::Renderer> hairRenderer;
  const BotAussehen* aussehen = nullptr;

  // Takes over the hair selection of huh (the traitor adopting a crew
  // member's looks); only where the crew is simulated.
  void NeuesAussehen(const HautUndHaare& huh);
  // Stores a selection and puts its textures on the hair materials (3, 4, 5)
  // of hairRenderer; indices outside their arrays leave that slot alone.
  void SetHaarFarben(const HaarFarbenData& data);

  void start() override;

 private:
  // The appearance and body renderer, when the data did not name them: from
  // the body's crew interaction, else from its player setup.
  void findAppearance();
};
