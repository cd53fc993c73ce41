#include "src/pause/menu_einstellungen.h"

#include <cmath>

#include "engine/audio/audio_system.h"
#include "engine/core/scenes.h"
#include "engine/core/world.h"
#include "engine/platform/float_text.h"
#include "src/crew/crew_patterns.h"
#include "src/localization/settings.h"
#include "src/localization/localization_state.h"
#include "src/localization/stringtable.h"

// A negative value that prints as "-0" would look odd on the label, so it loses its sign.
std::string MenuEinstellungen::GeneralNumber(float value) {
  std::string text = qv::floatText(value, qv::FloatFormat::General);
  return text == "-0" ? "0" : text;
}

void MenuEinstellungen::awake() {
  offer("SliderSensi_ValueChanged", [this](const qv::MessageArg&) { SliderSensi_ValueChanged(); });
  offer("ButtonHauptmenü_Click", [this](const qv::MessageArg&) { ButtonHauptmenü_Click(); });
  offer("SpracheWechseln", [this](const qv::MessageArg&) { SpracheWechseln(); });
  offer("SliderLautstaerke_ValueChanged", [this](const qv::MessageArg&) { SliderLautstaerke_ValueChanged(); });
  offer("FarbenblindWechseln", [this](const qv::MessageArg&) { FarbenblindWechseln(); });
  offer("Zurueck", [this](const qv::MessageArg&) { Zurueck(); });
}

void MenuEinstellungen::start() {
  if (qv::ui::Slider* slider = sliderSensi.get()) slider->setValueWithoutNotify(Data::Settings::Sensitivity(world()));
  if (qv::ui::Slider* slider = sliderLautstaerke.get()) slider->setValueWithoutNotify(Data::Settings::Volume(world()));
  Beschriften();
  Stringtable::OnLanguageChanged(*this, [this] { Beschriften(); });
  started_ = inForce();
}

MenuEinstellungen::Shown MenuEinstellungen::inForce() const {
  return {Data::Settings::Sensitivity(world()), Data::Settings::Volume(world())};
}

void MenuEinstellungen::onDestroy() {
  // Closing the program from the panel, or after leaving it by Escape, keeps
  // what was set there; a panel that changed nothing writes nothing (and so
  // never puts values over stored ones that were not loaded).
  if (started_ && *started_ != inForce()) Data::Settings::Speichern(world());
}

void MenuEinstellungen::Beschriften() {
  if (sliderSensi) SliderSensi_ValueChanged();
  if (qv::ui::Text* label = txtSprache.get()) label->text = LanguageName(world());
  const SettingsMenuStrings& texts = Stringtable::SettingsMenu(world());
  if (qv::ui::Text* label = txtFarbenblind.get())
    label->text = texts.ColourBlindCrew() + ": " + (Data::Settings::ColourBlindCrew(world()) ? texts.On() : texts.Off());
  const bool soundOn = qv::AudioSystem::of(world()).soundOn();
  // Without a device there is no volume to set; the label says why.
  if (qv::ui::Slider* slider = sliderLautstaerke.get()) slider->object().setActive(soundOn);
  if (qv::ui::Text* label = txtLautstaerke.get())
    label->text = soundOn ? texts.Volume() + ": " + std::to_string(int(std::lround(Data::Settings::Volume(world()) * 100))) + "%"
                          : texts.SoundOff();
  // The panel's heading (its first child) and back button (its third).
  if (qv::SceneObject* panel = object().parent()) {
    auto textIn = [&](int index) -> qv::ui::Text* {
      return index < panel->childCount() ? panel->child(index)->getComponentInChildren<qv::ui::Text>(true) : nullptr;
    };
    if (qv::ui::Text* heading = textIn(0)) heading->text = texts.Settings();
    if (qv::ui::Text* back = textIn(2)) back->text = texts.Back();
  }
}

void MenuEinstellungen::SliderLautstaerke_ValueChanged() {
  if (qv::ui::Slider* slider = sliderLautstaerke.get()) Data::Settings::SetVolume(world(), slider->value);
  Beschriften();
}

void MenuEinstellungen::FarbenblindWechseln() {
  Data::Settings::SetColourBlindCrew(world(), !Data::Settings::ColourBlindCrew(world()));
  Data::Settings::Speichern(world());
  ApplyCrewPatterns(world());
  Beschriften();
}

void MenuEinstellungen::Zurueck() {
  for (qv::SceneObject* o = object().parent(); o; o = o->parent()) o->sendMessage("EinstellungenSchliessen");
}

std::string MenuEinstellungen::LanguageName(qv::World& world) {
  // A language named in its own words; a file that does not name itself so
  // goes by the name it is registered under.
  const std::string& own = Stringtable::SettingsMenu(world).LanguageName();
  const std::string& language = Stringtable::Language(world);
  if (language != Stringtable::kBuiltInLanguage && own == SettingsMenuStrings().LanguageName()) return language;
  return own;
}

void MenuEinstellungen::SpracheWechseln() {
  const auto& languages = Stringtable::Languages(world());
  if (languages.empty()) return;
  auto at = languages.find(toLowerCase(Stringtable::Language(world())));
  if (at != languages.end()) ++at;
  if (at == languages.end()) at = languages.begin();
  Stringtable::SetLanguage(world(), at->first);  // every text on screen follows, this panel's too
}

void MenuEinstellungen::SliderSensi_ValueChanged() {
  qv::ui::Slider* slider = sliderSensi.get();
  if (!slider) {
    world().log().error("MenuEinstellungen has no sensitivity slider", object().name());
    return;
  }
  // With a step of 0.25, a value of 1.3 gives 5.2 steps, rounds to 5 and becomes 1.25.
  if (schritt > 0) {
    // Snapping inside the change report: the slider reports the snapped value
    // to nobody, so this runs once per move.
    float snapped = float(std::round(double(slider->value) / schritt) * schritt);
    if (snapped != slider->value) slider->setValueWithoutNotify(snapped);
  }
  // Read again after snapping, so the label and the setting get what the slider now holds.
  float value = slider->value;
  if (qv::ui::Text* label = txtSensi.get())
    label->text = Stringtable::SettingsMenu(world()).Sensitivity() + ": " + GeneralNumber(value);
  Data::Settings::Sensitivity(world()) = value;
}

void MenuEinstellungen::ButtonHauptmenü_Click() {
  Data::Settings::Speichern(world());
  world().scenes().load(0);
}
