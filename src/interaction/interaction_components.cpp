/*
 * Binds the keys of scene data to the fields of the interactables and of the player's interaction
 * driver. Two helpers add the keys that the interactables share, one for the outline and tutorial
 * fields and one for the touch button, and both return the kind so that a class can chain its own
 * fields after them. Assets are written as names and resolved while loading, through the render
 * library of the world the component lives in.
 */
#include "src/interaction/interaction_components.h"

#include "engine/core/registry.h"
#include "engine/render/render_assets.h"
#include "src/crew/bot_aussehen.h"
#include "src/interaction/interakt_besatzung.h"
#include "src/interaction/interakt_sammel.h"
#include "src/interaction/interakt_sender.h"
#include "src/interaction/spieler_interakt.h"

using namespace Interaktion;

namespace {

// A material or sprite of the render library by name; null clears the field.
template <class Asset, class Lookup>
bool readLibraryAsset(std::shared_ptr<Asset>& out, const qv::Json& j, qv::LoadContext& ctx, const char* what,
                      Lookup lookup) {
  if (j.is_null()) {
    out.reset();
    return true;
  }
  // A value of the wrong type is reported by returning false. A well-formed name that the library
  // lacks counts as read: it is logged through ctx, true is returned, and the field ends up null.
  if (!j.is_string()) return false;
  out = lookup(j.get<std::string>());
  if (!out) ctx.error(std::string(what) + " \"" + j.get<std::string>() + "\" does not exist");
  return true;
}

// The fields belong to the base class, so their member pointers have type Interagierbar::*. The
// casts turn them into T::* to match a kind of the derived class; T must therefore derive from
// Interagierbar.
template <class T>
qv::ComponentRegistry::Kind<T>& interactableFields(qv::ComponentRegistry::Kind<T>& kind) {
  return kind
      .custom("outlineMaterial",
              [](T& c, const qv::Json& j, qv::LoadContext& ctx) {
                return readLibraryAsset(c.outlineMaterial, j, ctx, "material",
                                        [&](const std::string& name) { return qv::RenderAssets::of(c.world()).material(name); });
              })
      .field("neutralColor", static_cast<qv::Color T::*>(&Interagierbar::neutralColor))
      .field("tutorialVerbietet", static_cast<bool T::*>(&Interagierbar::tutorialVerbietet));
}

template <class T>
qv::ComponentRegistry::Kind<T>& touchButtonField(qv::ComponentRegistry::Kind<T>& kind) {
  return kind.custom("ButtonInteractMobile", [](T& c, const qv::Json& j, qv::LoadContext& ctx) {
    return readLibraryAsset(c.ButtonInteractMobile, j, ctx, "sprite",
                            [&](const std::string& name) { return qv::RenderAssets::of(c.world()).sprite(name); });
  });
}

}  // namespace

void registerInteractionComponents(qv::ComponentRegistry& registry) {
  auto terminal = registry.add<Interakt_Sammel>("Interakt_Sammel");
  touchButtonField(interactableFields(terminal))
      .field("AvailableData", &Interakt_Sammel::AvailableData)
      .field("sammelSpeed", &Interakt_Sammel::sammelSpeed);

  auto transmitter = registry.add<Interakt_Sender>("Interakt_Sender");
  touchButtonField(interactableFields(transmitter)).field("sendSpeed", &Interakt_Sender::sendSpeed);

  auto crew = registry.add<Interakt_Besatzung>("Interakt_Besatzung");
  touchButtonField(interactableFields(crew))
      .field("aussehen", &Interakt_Besatzung::aussehen)
      .field("soundKleidung", &Interakt_Besatzung::soundKleidung)
      .field("MainRenderer", &Interakt_Besatzung::MainRenderer)
      .field("istSaboteur", &Interakt_Besatzung::istSaboteur);

  // The driver takes neither shared helper, as its keys are all plain fields.
  registry.add<SpielerInterakt>("SpielerInterakt")
      .field("isBot", &SpielerInterakt::isBot)
      .field("Reichweite", &SpielerInterakt::Reichweite)
      .field("raycastVersatz", &SpielerInterakt::raycastVersatz)
      .field("InteragierButtonMobileImage", &SpielerInterakt::InteragierButtonMobileImage)
      .field("istSaboteur", &SpielerInterakt::istSaboteur)
      .field("MainRenderer", &SpielerInterakt::MainRenderer)
      .field("myCamera", &SpielerInterakt::myCamera);
}
