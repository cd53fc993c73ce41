/*
 * Ties the names that scene data uses to the members they fill, one chained entry per component
 * type. The strings are the contract with the data and the member pointers the contract with the
 * classes, so renaming a member leaves the strings here as they are.
 */
#include "src/ui/ui_components.h"

#include "engine/core/registry.h"
#include "src/ui/overlay_ui.h"
#include "src/ui/route.h"
#include "src/ui/tip.h"

void registerUiComponents(qv::ComponentRegistry& registry) {
  // The widget and the pool are taken when the component wakes.
  registry.add<Tip>("Tip").field("displayTime", &Tip::displayTime);
  // These are the references and flags that come from the scene. The message, the clock value, the
  // watcher count and the connection notice are private run-time state and stay out of the list.
  registry.add<OverlayUI>("OverlayUI")
      .field("txtTimeLeft", &OverlayUI::txtTimeLeft)
      .field("txtTraitorProgress", &OverlayUI::txtTraitorProgress)
      .field("txtCapacity", &OverlayUI::txtCapacity)
      .field("barTimeLeft", &OverlayUI::barTimeLeft)
      .field("barTraitorProgress", &OverlayUI::barTraitorProgress)
      .field("barCapacity", &OverlayUI::barCapacity)
      .field("txtInfo", &OverlayUI::txtInfo)
      .field("txtHint", &OverlayUI::txtHint)
      .field("receivedNewHint", &OverlayUI::receivedNewHint)
      .field("accusationsBar", &OverlayUI::accusationsBar)
      .field("mobileButtons", &OverlayUI::mobileButtons)
      .field("shoulderCheckImage", &OverlayUI::shoulderCheckImage)
      .field("_imgPortrait", &OverlayUI::_imgPortrait)
      .field("imgInteractionProgress", &OverlayUI::imgInteractionProgress)
      .field("updateLoadingBar", &OverlayUI::updateLoadingBar)
      .field("interagierImage", &OverlayUI::interagierImage)
      .field("centreMark", &OverlayUI::centreMark)
      .field("txtWatchers", &OverlayUI::txtWatchers)
      .field("txtConnection", &OverlayUI::txtConnection);
  // The line renderer and the path buffer are taken at creation.
  registry.add<Route>("Route").field("destination", &Route::destination).field("source", &Route::source);
}
