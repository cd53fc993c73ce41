#pragma once
// The base of everything a player can interact with: a pulsing outline while
// focused (and, for most kinds, while not), the tutorial's lock, and the
// operations through which the player's interaction driver asks for a hint,
// a touch-button picture and a charge progress, and performs interactions.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/core/routine.h"
#include "engine/math/types.h"
#include "engine/render/material.h"

namespace qv {
class MeshRenderer;
struct Sprite;
}  // namespace qv

namespace Interaktion {

class SpielerInterakt;

// Outline shells of object's mesh renderers (not of their see-through parts),
// drawn in material; one per renderer, empty where a renderer has none.
std::vector<qv::Ref<qv::MeshRenderer>> BuildOutlineRenderers(qv::SceneObject& object,
                                                             const std::shared_ptr<qv::Material>& material);

class Interagierbar : public qv::Component {
 public:
  // ---- set in scene data ----
  std::shared_ptr<qv::Material> outlineMaterial;
  qv::Color neutralColor = qv::Color::white();
  // While true nobody can interact with the object; set by the tutorial.
  bool tutorialVerbietet = false;

  // ---- built at creation ----
  // One copy of outlineMaterial serves every outline renderer of the object.
  std::shared_ptr<qv::Material> highlightMaterial;
  std::vector<qv::Ref<qv::MeshRenderer>> outlineRenderers;
  bool isFocused = false;

  // The charge progress in 0..1 that the display draws while a chargeable
  // object is held.
  virtual float ladeFortschritt() const { return 0; }
  // Creation set-up: builds the outline.
  void awake() override;
  // Starts the outline colour routine.
  void start() override;
  // The hint shown while player focuses this object.
  virtual std::string GetHinweis(SpielerInterakt& player);
  // The picture of the touch interact button; none hides the button.
  virtual std::shared_ptr<const qv::Sprite> GetImageForMobile(SpielerInterakt& player);
  // Hold to interact (InteraktionAufladen every frame) rather than press once.
  virtual bool IstAufladbar() const { return false; }
  // A completed interaction by player; runs on every client.
  virtual void Interagieren(SpielerInterakt& player, float progress) {}
  // One frame of a held interaction, on the interacting player's own client.
  virtual void InteraktionAufladen(SpielerInterakt& player) {}

  // The test the driver applies before it focuses the object.
  bool KannInteragieren(SpielerInterakt& player);
  void Focus(bool focus);
  bool showsOutlineWhenUnfocused() const { return displayOwnerOutline; }

  // The base colour of the outline and how far it has faded at this moment.
  qv::Color OutlineColorAt(float gameTime) const;

 protected:
  virtual bool KannInteragierenInternal(SpielerInterakt& player) { return true; }
  void UpdateOutline();

  bool displayOwnerOutline = true;

 private:
  void BuildOutline();
  qv::Routine PulseOutline();

  float phaseOffset_ = 0;
};

}  // namespace Interaktion
