/*
 * Runs the settings screen of a private game, where sliders, buttons and a room key edit one
 * working copy, current, cloned from a preset. The table in controls() ties a rule to its slider
 * and label, so that filling, listening and showing can loop over it. A slider's move goes through
 * onValueChange, which stores the value and then shows what was stored. BtnStart hands a clone of
 * the copy to the world before it asks the main menu to host. Without presets there is no working
 * copy, which is why the handlers check current first.
 */
#include "src/menu/menu_gameplay.h"

#include "engine/core/world.h"
#include "src/localization/stringtable.h"
#include "src/localization/text_format.h"
#include "src/menu/menu_start.h"
#include "src/net/room_key.h"

namespace {

// The first text among the children of the slider's parent: each slider's row
// holds its label before it.
qv::ui::Text* labelOfSlider(const qv::ui::Slider* slider) {
  // A slider without a parent has no row to search, so it gets no label; the code that writes
  // labels skips a null one.
  if (!slider || !slider->object().parent()) return nullptr;
  for (qv::SceneObject* sibling : slider->object().parent()->children())
    if (auto* text = sibling->getComponentInChildren<qv::ui::Text>(true)) return text;
  return nullptr;
}

}  // namespace

// Holds member pointers and not objects, so one static list serves any instance. A new rule needs
// a row here, the array size raised, and a case in both valueOf and labelText.
const std::array<MenuGameplay::Control, 7>& MenuGameplay::controls() {
  static const std::array<Control, 7> list{{
      {Field::AllowedAccusations, &MenuGameplay::sldAllowedAccusations, &MenuGameplay::txtAllowedAccusations},
      {Field::UploadGoal, &MenuGameplay::sldUploadGoal, &MenuGameplay::txtUploadGoal},
      {Field::TimeLimit, &MenuGameplay::sldTimeLimit, &MenuGameplay::txtTimeLimit},
      {Field::CarryLimit, &MenuGameplay::sldCarryLimit, &MenuGameplay::txtCarryLimit},
      {Field::BlueAmount, &MenuGameplay::sldBlueAmount, &MenuGameplay::txtBlueAmount},
      {Field::GreenAmount, &MenuGameplay::sldGreenAmount, &MenuGameplay::txtGreenAmount},
      {Field::YellowAmount, &MenuGameplay::sldYellowAmount, &MenuGameplay::txtYellowAmount},
  }};
  return list;
}

void MenuGameplay::awake() {
  for (const Control& control : controls()) {
    qv::ui::Slider* slider = (this->*control.slider).get();
    // A missing slider costs no more than its own rule: the loop goes on, and that rule keeps the
    // preset's value.
    if (!slider) {
      world().log().error("The gameplay settings screen has no slider for one of its values");
      continue;
    }
    Field field = control.field;
    slider->onValueChanged.addListener([this, field](float v) { onValueChange(field, v); });
    this->*control.label = labelOfSlider(slider);
  }
  offer("BtnNextPreset", [this](const qv::MessageArg&) { BtnNextPreset(); });
  offer("BtnPrevPreset", [this](const qv::MessageArg&) { BtnPrevPreset(); });
  offer("BtnAllowHeadTurn", [this](const qv::MessageArg&) { BtnAllowHeadTurn(); });
  offer("BtnAllowSpectators", [this](const qv::MessageArg&) { BtnAllowSpectators(); });
  offer("BtnSpectatorDelay", [this](const qv::MessageArg&) { BtnSpectatorDelay(); });
  offer("BtnStart", [this](const qv::MessageArg&) { BtnStart(); });
  offer("BtnBack", [this](const qv::MessageArg&) { BtnBack(); });
  // A call by name carries no text: the field is read where it is.
  offer("OnInputFieldValueChange", [this](const qv::MessageArg&) {
    OnInputFieldValueChange(roomNameField ? roomNameField->text : std::string());
  });
  // Must come before setPresetIndex, which does nothing while the list is empty.
  presets = LoadGameplayPresets(world());
  object().setActive(false);
  setPresetIndex(0);
  if (qv::ui::ScrollView* area = scrollArea.get()) area->movementType = qv::ui::MovementType::Elastic;
}

void MenuGameplay::onEnable() {
  // An enable under an inactive parent does not use up the first showing. Later openings return
  // here, so the player's changes are kept.
  if (shownBefore_ || !object().activeInHierarchy()) return;
  shownBefore_ = true;
  setPresetIndex(0);
  OnInputFieldValueChange(roomNameField ? roomNameField->text : std::string());
}

void MenuGameplay::setPresetIndex(int32_t index) {
  if (presets.empty()) return;
  presetIndex_ = index;
  // A clone, so that moving a slider does not change the preset itself. The index must lie within
  // the list; the callers wrap it or pass 0.
  current = presets[size_t(index)]->Clone();
  for (const Control& control : controls())
    if (qv::ui::Slider* slider = (this->*control.slider).get()) slider->setValue(float(valueOf(control.field)));
  // Called for the whole table even where a slider already stood at its value, so the labels are
  // written whether or not setValue reported a change.
  for (const Control& control : controls()) onValueChange(control.field, float(valueOf(control.field)));
  // Written after both loops, because onValueChange puts the custom text on this same label.
  if (qv::ui::Text* label = txtPreset.get())
    label->text = Stringtable::GetByName(world(), "GameplayMenu", current->presetName, object().name());
  // Also after a preset is chosen.
  showToggles();
}

int32_t MenuGameplay::valueOf(Field field) const {
  switch (field) {
    case Field::AllowedAccusations: return current->allowedAccusations;
    case Field::UploadGoal: return current->uploadGoal;
    case Field::TimeLimit: return current->timeLimit;
    case Field::CarryLimit: return current->carryLimit;
    case Field::BlueAmount: return current->blueAmount;
    case Field::GreenAmount: return current->greenAmount;
    case Field::YellowAmount: return current->yellowAmount;
  }
  return 0;
}

std::string MenuGameplay::labelText(Field field, int32_t stored) const {
  const GameplayMenuStrings& texts = Stringtable::GameplayMenu(world());
  switch (field) {
    case Field::AllowedAccusations: return texts.AllowedAccusations() + ": " + std::to_string(stored);
    case Field::UploadGoal: return texts.UploadGoal() + ": " + std::to_string(stored);
    case Field::TimeLimit:
      // The limit is kept in seconds: 605 gives 605 / 60 = 10 and 605 % 60 = 5, which D2 pads to
      // 10:05.
      return FormatText("{0}: {1:D2}:{2:D2}", {texts.TimeLimit(), std::to_string(stored / 60), std::to_string(stored % 60)});
    case Field::CarryLimit: return texts.CarryLimit() + ": " + std::to_string(stored);
    case Field::BlueAmount: return texts.BlueBots() + ": " + std::to_string(stored);
    case Field::GreenAmount: return texts.GreenBots() + ": " + std::to_string(stored);
    case Field::YellowAmount: return texts.YellowBots() + ": " + std::to_string(stored);
  }
  return {};
}

void MenuGameplay::onValueChange(Field field, float v) {
  if (!current) return;
  current->StoreMenuValue(field, v);
  // Read back after storing, because StoreMenuValue may keep another value than the slider gave;
  // the label shows the one that will be played.
  int32_t stored = valueOf(field);
  // Only the upload goal's slider shows the snapped value; the others keep where they were put.
  if (field == Field::UploadGoal)
    if (qv::ui::Slider* slider = sldUploadGoal.get()) slider->setValue(float(stored));
  for (const Control& control : controls())
    if (control.field == field)
      if (qv::ui::Text* label = (this->*control.label).get()) label->text = labelText(field, stored);
  if (qv::ui::Text* label = txtPreset.get()) label->text = Stringtable::GameplayMenu(world()).PresetCustom();
}

void MenuGameplay::BtnNextPreset() {
  // Wraps at the end: with three presets, index 2 gives 3 % 3 = 0.
  if (!presets.empty()) setPresetIndex((presetIndex_ + 1) % int32_t(presets.size()));
}

void MenuGameplay::BtnPrevPreset() {
  // The wrap is written out because -1 % 3 is -1 in C++, not 2: with three presets, index 0 goes
  // to 2.
  if (!presets.empty()) setPresetIndex(presetIndex_ - 1 < 0 ? int32_t(presets.size()) - 1 : presetIndex_ - 1);
}

void MenuGameplay::BtnAllowHeadTurn() {
  if (!current) return;
  current->allowHeadTurn = !current->allowHeadTurn;
  showToggles();
}

void MenuGameplay::BtnAllowSpectators() {
  if (!current) return;
  current->allowSpectators = !current->allowSpectators;
  showToggles();
}

void MenuGameplay::BtnSpectatorDelay() {
  if (!current) return;
  const auto& delays = GameplaySettings::kSpectatorDelays;
  // A delay that is not in the list leaves this at 0, so the first entry comes next. The last
  // entry also leads to the first: in a list of four, index 3 gives 4 % 4 = 0.
  size_t next = 0;
  for (size_t i = 0; i < std::size(delays); ++i)
    if (delays[i] == current->spectatorDelay) next = (i + 1) % std::size(delays);
  current->spectatorDelay = delays[next];
  showToggles();
}

// Reads current without a check: the buttons return early when it is null, and setPresetIndex has
// just filled it.
void MenuGameplay::showToggles() {
  const SettingsMenuStrings& onOff = Stringtable::SettingsMenu(world());
  const GameplayMenuStrings& texts = Stringtable::GameplayMenu(world());
  auto show = [](const qv::Ref<qv::ui::Text>& label, const std::string& text) {
    if (qv::ui::Text* t = label.get()) t->text = text;
  };
  show(txtAllowHeadTurn, texts.AllowHeadTurn() + ": " + (current->allowHeadTurn ? onOff.On() : onOff.Off()));
  show(txtAllowSpectators, texts.AllowSpectators() + ": " + (current->allowSpectators ? onOff.On() : onOff.Off()));
  show(txtSpectatorDelay, texts.SpectatorDelay() + ": " + std::to_string(current->spectatorDelay) + " s");
}

void MenuGameplay::OnInputFieldValueChange(const std::string& text) {
  // Uses the same trimming as BtnStart, so the button is on exactly when the key would be accepted
  // there.
  if (qv::ui::Button* start = buttonStart.get()) start->interactable = !TrimmedRoomKey(text).empty();
}

void MenuGameplay::BtnStart() {
  std::string key = TrimmedRoomKey(roomNameField ? roomNameField->text : std::string());
  // A private game cannot start without its key, whatever pressed the button.
  if (!current || key.empty()) return;
  object().setActive(false);
  current->roomName = key;
  // The room name is set before this clone is taken, or the copy would lack it. Host comes last,
  // when the settings are already in place.
  GameplaySettings::setSingleton(world(), current->Clone());
  if (MenuStart* menu = mainMenu.get()) menu->Host(GameType::MultiplayerHost);
}

// The working copy is left alone, so the choices are still there when the screen is opened again.
void MenuGameplay::BtnBack() {
  object().setActive(false);
  if (qv::SceneObject* panel = menuStart.get()) panel->setActive(true);
}
