#include "src/pause/menu_einstellungen.h"

#include <cmath>

#include "engine/core/scenes.h"
#include "engine/core/world.h"
#include "engine/platform/float_text.h"
#include "src/localization/settings.h"
#include "src/localization/localization_state.h"
#include "src/localization/stringtable.h"

std::string MenuEinstellungen::GeneralNumber(float value) {
  std::string text = qv::floatText(value, qv::FloatFormat::General);
  return text == "-0" ? "0" : text;
}

void MenuEinstellungen::awake() {
  offer("SliderSensi_ValueChanged", [this](const qv::MessageArg&) { SliderSensi_ValueChanged(); });
  offer("ButtonHauptmenü_Click", [this](const qv::MessageArg&) { ButtonHauptmenü_Click(); });
  offer("SpracheWechseln", [this](const qv::MessageArg&) { SpracheWechseln(); });
}

void MenuEinstellungen::start() {
  if (qv::ui::Slider* slider = sliderSensi.get()) slider->setValueWithoutNotify(Data::Settings::Sensitivity(world()));
  if (!sliderSensi) SliderSensi_ValueChanged();  // says what is missing
  Beschriften();
  Stringtable::OnLanguageChanged(*this, [this] { Beschriften(); });
}

void MenuEinstellungen::Beschriften() {
  if (qv::ui::Text* label = txtSprache.get()) label->text = LanguageName(world());
  if (sliderSensi) SliderSensi_ValueChanged();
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
  if (schritt > 0) {
    // Snapping inside the change report: the slider reports the snapped value
    // to nobody, so this runs once per move.
    float snapped = float(std::round(double(slider->value) / schritt) * schritt);
    if (snapped != slider->value) slider->setValueWithoutNotify(snapped);
  }
  float value = slider->value;
  if (qv::ui::Text* label = txtSensi.get())
    label->text = Stringtable::SettingsMenu(world()).Sensitivity() + ": " + GeneralNumber(value);
  Data::Settings::Sensitivity(world()) = value;
}

void MenuEinstellungen::ButtonHauptmenü_Click() {
  Data::Settings::Speichern(world());
  world().scenes().load(0);
}
