#pragma once
// The settings panel's driver, wherever a settings panel is shown: the look
// sensitivity slider with its label, and a button back to the main menu. The
// slider changes the sensitivity at once; it is stored at the storing
// moments (opening the pause menu, its back button, the main-menu button) and,
// if the panel changed it, when the panel goes (the program closes, the scene ends).
// A language button steps through the registered languages. The same panel
// (the template "SettingsPanel") serves the pause menu and the main menu: its
// back button asks whichever menu holds it to close it ("EinstellungenSchliessen").
// It also sets the sound volume (or says that sound is off when no device
// plays) and the crew's patterns for colour-blind players.
#include <optional>
#include <string>

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/ui/slider.h"
#include "engine/ui/text.h"

class MenuEinstellungen : public qv::Component {
 public:
  // ---- set in scene data ----
  qv::Ref<qv::ui::Text> txtSensi;
  qv::Ref<qv::ui::Slider> sliderSensi;  // its range is scene data
  // The slider's step; 0 leaves the value as the slider gives it.
  float schritt = 0;
  qv::Ref<qv::ui::Text> txtSprache;  // the name of the language in force; optional
  qv::Ref<qv::ui::Text> txtLautstaerke;       // optional, as are the two below
  qv::Ref<qv::ui::Slider> sliderLautstaerke;  // 0..1
  qv::Ref<qv::ui::Text> txtFarbenblind;       // the label of the pattern toggle

  // The name the language in force goes by on the language button: its own
  // word for itself ("Deutsch").
  static std::string LanguageName(qv::World& world);

  // The general number format: no trailing zeros, no exponent in the
  // sensitivity's range ("2", "2.5").
  static std::string GeneralNumber(float value);

  // ---- operations the scene's widgets call by name ----
  void SliderSensi_ValueChanged();
  void ButtonHauptmenü_Click();
  // Makes the next registered language current and stores the choice; every
  // text on screen takes the new language at once.
  void SpracheWechseln();
  void SliderLautstaerke_ValueChanged();
  // Turns the crew's patterns on or off, on everything shown, and stores it.
  void FarbenblindWechseln();
  // The back button: stores the settings and lets the menu holding the panel close it.
  void Zurueck();
  // Every text of the panel from the table in force.
  void Beschriften();

  void awake() override;
  void start() override;
  void onDestroy() override;

 private:
  // The values in force when the panel started: it stores at its end only what it changed.
  struct Shown {
    float sensitivity = 0, volume = 0;
    bool operator==(const Shown&) const = default;
  };
  Shown inForce() const;
  std::optional<Shown> started_;
};
