#pragma once
// The pause menu over a match or the tutorial: continue, the settings panel and
// leaving the game. Pausing freezes only this client's controls (and the
// tutorial's markers), which read the world's pause flag; the match goes on.
//
//   Playing  --escape / pause button-->  Paused (settings stored)
//   Paused   --settings-->               Settings
//   Settings --back-->                   Paused (settings stored)
//   Paused or Settings --escape / pause button / continue--> Playing
#include <optional>

#include "engine/core/component.h"
#include "engine/core/input.h"
#include "engine/core/ref.h"
#include "engine/core/scene_object.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"

class PauseMenu : public qv::Component {
 public:
  // ---- set in scene data ----
  qv::Ref<qv::SceneObject> panelStart;          // children 0..2: continue, settings, leave game
  qv::Ref<qv::SceneObject> panelEinstellungen;  // child 0 the heading, child 2 holds the back button
  qv::Ref<qv::ui::Image> pauseButtonImage;      // its object's parent is the pause button
  qv::Ref<qv::ui::Image> continueButtonImage;
  qv::Ref<qv::ui::Text> txtSteuerung;  // the controls of the device in use; optional

  // The world's pause flag. Setting it, either way, frees the pointer.
  static bool Aktiv(qv::World& world);
  static void SetAktiv(qv::World& world, bool aktiv);

  // ---- operations the scene's buttons call by name ----
  void SpielFortsetzen();
  void EinstellungenOffnen();
  void ZuruckZumMenu();
  void ZumHauptmenu();
  void EscButtonPressed();
  // Labels the panels' buttons and headings from the table in force.
  void Beschriften();
  // The controls of the device a person used last (keyboard and mouse when
  // none was used yet), from the table in force.
  static std::string ControlsText(qv::World& world);

  void awake() override;
  void start() override;
  void update() override;

 private:
  static void showSymbol(const qv::Ref<qv::ui::Image>& symbol, bool shown);
  void showSymbols(bool paused);
  // The controls text follows the device in use and the language, written
  // only when either changed.
  void showControls();
  std::optional<qv::InputDevice> controlsShownFor_;
};
