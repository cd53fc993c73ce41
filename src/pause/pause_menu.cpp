#include "src/pause/pause_menu.h"

#include "engine/core/input.h"
#include "engine/core/scenes.h"
#include "engine/core/world.h"
#include "engine/net/objects/network_session.h"
#include "engine/ui/text.h"
#include "src/core/match_roles.h"
#include "src/localization/settings.h"
#include "src/localization/stringtable.h"
#include "src/net/qv_network_manager.h"
#include "src/player/pause_state.h"

namespace {

void setShown(const qv::Ref<qv::SceneObject>& object, bool shown) {
  if (qv::SceneObject* o = object.get()) o->setActive(shown);
}

// The label of a button or heading: the text on the object or below it.
void label(qv::SceneObject* object, const std::string& text) {
  if (!object) return;
  if (auto* widget = object->getComponentInChildren<qv::ui::Text>(true)) widget->text = text;
}

qv::SceneObject* childOf(const qv::Ref<qv::SceneObject>& parent, int index) {
  qv::SceneObject* p = parent.get();
  return p && index < p->childCount() ? p->child(index) : nullptr;
}

}  // namespace

bool PauseMenu::Aktiv(qv::World& world) { return PauseState::of(world).Aktiv; }

void PauseMenu::SetAktiv(qv::World& world, bool aktiv) {
  PauseState::of(world).Aktiv = aktiv;
  world.input().setPointerLocked(false);
}

void PauseMenu::awake() {
  offer("SpielFortsetzen", [this](const qv::MessageArg&) { SpielFortsetzen(); });
  offer("EinstellungenOffnen", [this](const qv::MessageArg&) { EinstellungenOffnen(); });
  offer("ZuruckZumMenu", [this](const qv::MessageArg&) { ZuruckZumMenu(); });
  offer("ZumHauptmenu", [this](const qv::MessageArg&) { ZumHauptmenu(); });
  offer("EscButtonPressed", [this](const qv::MessageArg&) { EscButtonPressed(); });
  // The settings panel's back button.
  offer("EinstellungenSchliessen", [this](const qv::MessageArg&) { ZuruckZumMenu(); });
  if (qv::ui::Image* image = pauseButtonImage.get())
    if (qv::SceneObject* button = image->object().parent()) button->setActive(true);
}

void PauseMenu::start() {
  Beschriften();
  Stringtable::OnLanguageChanged(*this, [this] { Beschriften(); });
  // The flag outlives scenes: a match or tutorial always starts unpaused.
  SpielFortsetzen();
}

void PauseMenu::Beschriften() {
  const PauseMenuStrings& pause = Stringtable::PauseMenu(world());
  label(childOf(panelStart, 0), pause.Cancel());
  label(childOf(panelStart, 1), pause.Settings());
  label(childOf(panelStart, 2), pause.LeaveGame());
  const SettingsMenuStrings& settings = Stringtable::SettingsMenu(world());
  label(childOf(panelEinstellungen, 0), settings.Settings());
  label(childOf(panelEinstellungen, 2), settings.Back());
  controlsShownFor_.reset();
}

void PauseMenu::update() {
  if (world().input().buttonDown("Cancel")) EscButtonPressed();
  // A pad picked up while paused shows its own controls at once.
  if (Aktiv(world()) && controlsShownFor_ != world().input().deviceInUse()) showControls();
}

void PauseMenu::showControls() {
  qv::ui::Text* controls = txtSteuerung.get();
  if (!controls) return;
  controls->text = ControlsText(world());
  controlsShownFor_ = world().input().deviceInUse();
}

std::string PauseMenu::ControlsText(qv::World& world) {
  const PauseMenuStrings& texts = Stringtable::PauseMenu(world);
  switch (world.input().deviceInUse()) {
    case qv::InputDevice::Gamepad: return texts.ControlsGamepad();
    case qv::InputDevice::Touch: return texts.ControlsTouch();
    case qv::InputDevice::KeyboardMouse:
    case qv::InputDevice::None: break;
  }
  return texts.ControlsKeyboard();
}

// A symbol is its image, or the shapes below it when it is drawn from several.
void PauseMenu::showSymbol(const qv::Ref<qv::ui::Image>& symbol, bool shown) {
  qv::ui::Image* image = symbol.get();
  if (!image) return;
  image->setEnabled(shown);
  for (qv::SceneObject* part : image->object().children()) part->setActive(shown);
}

void PauseMenu::showSymbols(bool paused) {
  showSymbol(continueButtonImage, paused);
  showSymbol(pauseButtonImage, !paused);
}

void PauseMenu::SpielFortsetzen() {
  SetAktiv(world(), false);
  setShown(panelStart, false);
  setShown(panelEinstellungen, false);
  showSymbols(false);
}

void PauseMenu::EinstellungenOffnen() {
  setShown(panelEinstellungen, true);
  setShown(panelStart, false);
}

void PauseMenu::ZuruckZumMenu() {
  Data::Settings::Speichern(world());
  setShown(panelEinstellungen, false);
  setShown(panelStart, true);
}

void PauseMenu::ZumHauptmenu() {
  QVNetworkManager* manager = QVNetworkManager::singleton(world());
  if (manager) manager->lastGameDisconnected = false;
  if (MatchRoles::of(world()).gameType == GameType::Tutorial) {
    world().scenes().load(0);
    return;
  }
  // The connection manager takes the player on once the room is left.
  if (manager) manager->LeaveRoom();
  else qv::NetworkSession::of(world()).leaveRoom();
}

void PauseMenu::EscButtonPressed() {
  if (Aktiv(world())) {
    // Also from the settings panel: a changed sensitivity stays in force and
    // is stored at the next storing moment.
    SpielFortsetzen();
    return;
  }
  SetAktiv(world(), true);
  showSymbols(true);
  ZuruckZumMenu();
}
