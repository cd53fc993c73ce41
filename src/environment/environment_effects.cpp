/*
 * Ties the names of the door and effect components, and of their authored fields, to the types and
 * members behind them. Members not listed, such as triggerCount and rend, keep their initialisers
 * until the component sets them itself.
 */
#include "src/environment/environment_effects.h"

#include "engine/core/registry.h"
#include "engine/render/particles.h"
#include "src/environment/doors.h"
#include "src/environment/effects.h"

namespace {
template <class T>
void panelFields(qv::ComponentRegistry::Kind<T>& kind) {
  // &DoorPanel::translateValue is a pointer to a member of DoorPanel, not of T; the cast turns it
  // into one of T, which needs T to derive from DoorPanel.
  kind.field("translateValue", static_cast<float T::*>(&DoorPanel::translateValue))
      .field("easeTime", static_cast<float T::*>(&DoorPanel::easeTime))
      .field("ease", static_cast<OTween::EaseType T::*>(&DoorPanel::ease))
      .field("waitTime", static_cast<float T::*>(&DoorPanel::waitTime));
}
}  // namespace

void registerEnvironmentEffectsComponents(qv::ComponentRegistry& registry) {
  auto hori = registry.add<DoorHori>("DoorHori");
  panelFields(hori);
  // Both flags are overwritten in play: the manager writes canClose, and opening and closing write
  // doorIsOpen.
  hori.field("canClose", &DoorHori::canClose).field("doorIsOpen", &DoorHori::doorIsOpen);
  auto vert = registry.add<DoorVert>("DoorVert");
  panelFields(vert);
  registry.add<HoriDoorManager>("HoriDoorManager")
      .field("door1", &HoriDoorManager::door1)
      .field("door2", &HoriDoorManager::door2)
      .field("turGesperrt", &HoriDoorManager::turGesperrt)
      .field("warteZeit", &HoriDoorManager::warteZeit);
  registry.add<VertDoorManager>("VertDoorManager").field("door1", &VertDoorManager::door1);

  registry.add<HDRColorChange>("HDRColorChange").field("colorStart", &HDRColorChange::colorStart);
  registry.add<AnimateSpriteSheet>("AnimateSpriteSheet")
      .field("Columns", &AnimateSpriteSheet::Columns)
      .field("Rows", &AnimateSpriteSheet::Rows)
      .field("FramesPerSecond", &AnimateSpriteSheet::FramesPerSecond)
      .field("RunOnce", &AnimateSpriteSheet::RunOnce);
  registry.add<ParticleSound>("ParticleSound")
      .field("OnBirthSound", &ParticleSound::OnBirthSound)
      .field("emitter", &ParticleSound::emitter);
  registry.add<TakeScreenshot>("TakeScreenshot");
}
