/*
 * Asks for a rating once enough games are counted, and stores either answer through HidePopup, so
 * that start does not ask again.
 */
#include "src/menu/rate_app.h"

#include "engine/core/world.h"
#include "src/net/qv_network_manager.h"

void RateApp::awake() {
  offer("GoToPlayStore", [this](const qv::MessageArg&) { GoToPlayStore(); });
  offer("HidePopup", [this](const qv::MessageArg&) { HidePopup(); });
}

void RateApp::start() {
  QVNetworkManager* manager = QVNetworkManager::singleton(world());
  // The disconnection notice has the screen to itself.
  if (manager && manager->lastGameDisconnected) return;
  qv::SettingsStore& settings = world().settings();
  // The first run only creates both keys; the prompt waits for a later one.
  if (!settings.has(kAlreadyShowedKey)) {
    settings.setInt(kAlreadyShowedKey, 0);
    settings.setInt(kGamesPlayedKey, 0);
    return;
  }
  // With a limit of 3, a count of 2 still returns and 3 shows the prompt.
  if (settings.getInt(kAlreadyShowedKey) == 1 || settings.getInt(kGamesPlayedKey) < kGamesBeforePrompt) return;
  if (qv::SceneObject* m = menu.get()) m->setActive(false);
  if (qv::ui::Image* prompt = popup.get()) prompt->object().setActive(true);
  world().log().info("Showing the rate prompt");
}

void RateApp::HidePopup() {
  if (qv::ui::Image* prompt = popup.get()) prompt->object().setActive(false);
  if (qv::SceneObject* m = menu.get()) m->setActive(true);
  world().settings().setInt(kAlreadyShowedKey, 1);
}

std::string RateApp::StorePageAddress() const { return storeAddress + "?id=" + packageIdentifier; }

void RateApp::GoToPlayStore() {
  // Called first, so the answer counts even if the page cannot be opened.
  HidePopup();
  std::string address = StorePageAddress();
  if (!world().platform().openAddress(address)) world().log().warning("The store page " + address + " could not be opened");
}
