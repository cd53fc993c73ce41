/*
 * Makes the pause menu and the settings panel known to the component registry under the names
 * scene data uses, each with the members that data may set.
 */
#include "src/pause/register.h"

#include "engine/core/registry.h"
#include "src/pause/menu_einstellungen.h"
#include "src/pause/pause_menu.h"

void registerPauseComponents(qv::ComponentRegistry& registry) {
  // The strings are the link to scene data: a member can be renamed freely, a string only together
  // with the scenes using it.
  registry.add<PauseMenu>("PauseMenu")
      .field("panelStart", &PauseMenu::panelStart)
      .field("panelEinstellungen", &PauseMenu::panelEinstellungen)
      .field("pauseButtonImage", &PauseMenu::pauseButtonImage)
      .field("continueButtonImage", &PauseMenu::continueButtonImage)
      .field("txtSteuerung", &PauseMenu::txtSteuerung);
  registry.add<MenuEinstellungen>("MenuEinstellungen")
      .field("txtSensi", &MenuEinstellungen::txtSensi)
      .field("sliderSensi", &MenuEinstellungen::sliderSensi)
      .field("schritt", &MenuEinstellungen::schritt)
      .field("txtSprache", &MenuEinstellungen::txtSprache)
      .field("txtLautstaerke", &MenuEinstellungen::txtLautstaerke)
      .field("sliderLautstaerke", &MenuEinstellungen::sliderLautstaerke)
      .field("txtFarbenblind", &MenuEinstellungen::txtFarbenblind);
}
