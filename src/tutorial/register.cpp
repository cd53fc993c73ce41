/*
 * Makes the two tutorial components known to the registry under their scene-data names, tying each
 * data field to a member. Plain members use field; the exit's two render assets go through
 * libraryAsset, which turns a name into a shared asset.
 */
#include "src/tutorial/register.h"

#include "engine/core/registry.h"
#include "engine/render/render_assets.h"
#include "src/interaction/interakt_besatzung.h"
#include "src/interaction/interakt_sammel.h"
#include "src/interaction/interakt_sender.h"
#include "src/tutorial/tutorial_manager.h"
#include "src/tutorial/tutorial_quit.h"

namespace {

// The exit's outline material and touch-button picture, named in the render
// library; null clears the field.
template <class Asset>
std::function<bool(TutorialQuit&, const qv::Json&, qv::LoadContext&)> libraryAsset(
    std::shared_ptr<Asset> TutorialQuit::*member) {
  return [member](TutorialQuit& quit, const qv::Json& j, qv::LoadContext& ctx) {
    std::shared_ptr<Asset>& field = quit.*member;
    // Cleared first, so a null, a wrong type or an unknown name does not leave an earlier asset in
    // place.
    field.reset();
    if (j.is_null()) return true;
    if (!j.is_string()) return false;
    qv::RenderAssets& assets = qv::RenderAssets::of(quit.world());
    const std::string name = j.get<std::string>();
    // Decided at compile time, because field has the pointer type of just one of the two asset
    // kinds.
    if constexpr (std::is_same_v<Asset, qv::Material>) field = assets.material(name);
    else field = assets.sprite(name);
    // An unknown name is reported but still counts as read; false is kept for a value that is
    // neither null nor a string.
    if (!field) ctx.error("\"" + name + "\" is not in the render library");
    return true;
  };
}

}  // namespace

void registerTutorialComponents(qv::ComponentRegistry& registry) {
  registry.add<TutorialManager>("TutorialManager")
      .field("dataDownloadTV", &TutorialManager::dataDownloadTV)
      .field("dataUpload", &TutorialManager::dataUpload)
      .field("dataDownloadRest", &TutorialManager::dataDownloadRest)
      .field("tutorialQuit", &TutorialManager::tutorialQuit)
      .field("markerTemplate", &TutorialManager::markerTemplate)
      .field("redScreenMarkerTarget", &TutorialManager::redScreenMarkerTarget)
      .field("downloadMarkerTargets", &TutorialManager::downloadMarkerTargets)
      .field("uploadMarkerTargets", &TutorialManager::uploadMarkerTargets)
      .field("botMarkerTarget", &TutorialManager::botMarkerTarget)
      .field("quitMarkerTarget", &TutorialManager::quitMarkerTarget);

  // A pointer to an inherited member carries the base class's type; the casts turn it into one of
  // TutorialQuit.
  registry.add<TutorialQuit>("TutorialQuit")
      .custom("outlineMaterial", libraryAsset<qv::Material>(&TutorialQuit::outlineMaterial))
      .custom("ButtonInteractMobile", libraryAsset<const qv::Sprite>(&TutorialQuit::ButtonInteractMobile))
      .field("neutralColor", static_cast<qv::Color TutorialQuit::*>(&TutorialQuit::neutralColor))
      .field("tutorialVerbietet", static_cast<bool TutorialQuit::*>(&TutorialQuit::tutorialVerbietet));
}
