/*
 * Ties the main menu's component types to names, and their listed members to field names, so that
 * the registry can make and fill them by name. The names are plain strings, which the compiler
 * does not compare with the members: after a member is renamed, its string still holds the old
 * name until it is changed by hand.
 */
#include "src/menu/menu_components.h"

#include "engine/core/registry.h"
#include "src/menu/error_popup.h"
#include "src/menu/menu_gameplay.h"
#include "src/menu/menu_start.h"
#include "src/menu/rate_app.h"

void registerMenuComponents(qv::ComponentRegistry& registry) {
  // The rules, the connection manager and the loading frames are taken when the menu wakes.
  registry.add<MenuStart>("MenuStart")
      .field("roomInputField", &MenuStart::roomInputField)
      .field("enterKeyPopup", &MenuStart::enterKeyPopup)
      .field("popupJoinGameButton", &MenuStart::popupJoinGameButton)
      .field("popupWatchGameButton", &MenuStart::popupWatchGameButton)
      .field("imgDrehen", &MenuStart::imgDrehen)
      .field("sprLaden", &MenuStart::sprLaden)
      .field("leftColumn", &MenuStart::leftColumn)
      .field("creditsText", &MenuStart::creditsText)
      .field("searchGames", &MenuStart::searchGames)
      .field("spaceship", &MenuStart::spaceship)
      .field("menuStartGame", &MenuStart::menuStartGame)
      .field("menuGameplay", &MenuStart::menuGameplay)
      .field("chooseSideInstructions", &MenuStart::chooseSideInstructions)
      .field("buttonPlayOnline", &MenuStart::buttonPlayOnline)
      .field("buttonPrivateGame", &MenuStart::buttonPrivateGame)
      .field("cancelJoinButton", &MenuStart::cancelJoinButton)
      .field("connectionStatusText", &MenuStart::connectionStatusText)
      .field("txtVersion", &MenuStart::txtVersion)
      .field("settingsPanel", &MenuStart::settingsPanel)
      .field("authorNames", &MenuStart::authorNames);
  registry.add<SpaceshipHover>("SpaceshipHover")
      .field("amplitude", &SpaceshipHover::amplitude)
      .field("period", &SpaceshipHover::period);
  // These three are Refs, so a field that is not filled is an empty reference and not a dangling
  // one.
  registry.add<ErrorPopup>("ErrorPopup")
      .field("popup", &ErrorPopup::popup)
      .field("menu", &ErrorPopup::menu)
      .field("text", &ErrorPopup::text);
  registry.add<RateApp>("RateApp")
      .field("popup", &RateApp::popup)
      .field("menu", &RateApp::menu)
      .field("storeAddress", &RateApp::storeAddress)
      .field("packageIdentifier", &RateApp::packageIdentifier);
  // The labels of the seven sliders are not listed, because MenuGameplay::awake finds each one in
  // its slider's row. The texts that are listed belong to the preset and the buttons, which that
  // search does not cover. A slider left unfilled is reported in awake and passed over. The
  // presets and the working copy are not fields here either: awake loads the former and
  // setPresetIndex clones the latter.
  registry.add<MenuGameplay>("MenuGameplay")
      .field("buttonStart", &MenuGameplay::buttonStart)
      .field("scrollArea", &MenuGameplay::scrollArea)
      .field("roomNameField", &MenuGameplay::roomNameField)
      .field("sldAllowedAccusations", &MenuGameplay::sldAllowedAccusations)
      .field("sldUploadGoal", &MenuGameplay::sldUploadGoal)
      .field("sldTimeLimit", &MenuGameplay::sldTimeLimit)
      .field("sldCarryLimit", &MenuGameplay::sldCarryLimit)
      .field("sldBlueAmount", &MenuGameplay::sldBlueAmount)
      .field("sldGreenAmount", &MenuGameplay::sldGreenAmount)
      .field("sldYellowAmount", &MenuGameplay::sldYellowAmount)
      .field("txtAllowHeadTurn", &MenuGameplay::txtAllowHeadTurn)
      .field("txtAllowSpectators", &MenuGameplay::txtAllowSpectators)
      .field("txtSpectatorDelay", &MenuGameplay::txtSpectatorDelay)
      .field("txtPreset", &MenuGameplay::txtPreset)
      .field("mainMenu", &MenuGameplay::mainMenu)
      .field("menuStart", &MenuGameplay::menuStart);
}
