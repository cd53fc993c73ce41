#pragma once
// The private game's rules screen: the host browses the presets, changes
// single values with sliders and the head-turn toggle, types the key and
// starts. It works on a copy of the chosen preset; the presets never change.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/core/scene_object.h"
#include "engine/ui/button.h"
#include "engine/ui/scroll_view.h"
#include "engine/ui/slider.h"
#include "engine/ui/text.h"
#include "engine/ui/text_input.h"
#include "src/core/gameplay_settings.h"

class MenuStart;

class MenuGameplay : public qv::Component {
 public:
  using Field = GameplaySettings::MenuField;

  // ---- set in scene data ----
  qv::Ref<qv::ui::Button> buttonStart;
  qv::Ref<qv::ui::ScrollView> scrollArea;
  qv::Ref<qv::ui::TextInput> roomNameField;
  qv::Ref<qv::ui::Slider> sldAllowedAccusations, sldUploadGoal, sldTimeLimit, sldCarryLimit, sldBlueAmount,
      sldGreenAmount, sldYellowAmount;
  qv::Ref<qv::ui::Text> txtAllowHeadTurn;
  qv::Ref<qv::ui::Text> txtAllowSpectators, txtSpectatorDelay;
  qv::Ref<qv::ui::Text> txtPreset;
  qv::Ref<MenuStart> mainMenu;
  qv::Ref<qv::SceneObject> menuStart;

  // The steps the values snap to (GameplaySettings::StoreMenuValue keeps them).
  static constexpr int32_t uploadGoalStep = 500;
  static constexpr int32_t carryLimitStep = 100;
  static constexpr int32_t timeLimitStep = 30;

  // ---- state ----
  // Found when the screen is created: the first text among each slider's parent's children.
  qv::Ref<qv::ui::Text> txtAllowedAccusations, txtUploadGoal, txtTimeLimit, txtCarryLimit, txtBlueAmount,
      txtGreenAmount, txtYellowAmount;
  std::vector<std::shared_ptr<GameplaySettings>> presets;
  std::shared_ptr<GameplaySettings> current;

  int32_t presetIndex() const { return presetIndex_; }
  void setPresetIndex(int32_t index);

  // ---- operations of the controls ----
  void BtnNextPreset();
  void BtnPrevPreset();
  void BtnAllowHeadTurn();
  void BtnAllowSpectators();
  // The next of the delays a host may pick (0, 10, 30 s), round again.
  void BtnSpectatorDelay();
  void OnInputFieldValueChange(const std::string& text);
  void BtnStart();
  void BtnBack();
  void OnAllowedAccusationsChange(float v) { onValueChange(Field::AllowedAccusations, v); }
  void OnUploadGoalChange(float v) { onValueChange(Field::UploadGoal, v); }
  void OnTimeLimitChange(float v) { onValueChange(Field::TimeLimit, v); }
  void OnCarryLimitChange(float v) { onValueChange(Field::CarryLimit, v); }
  void OnBlueAmountChange(float v) { onValueChange(Field::BlueAmount, v); }
  void OnGreenAmountChange(float v) { onValueChange(Field::GreenAmount, v); }
  void OnYellowAmountChange(float v) { onValueChange(Field::YellowAmount, v); }

  void awake() override;
  void onEnable() override;

 private:
  struct Control {
    Field field;
    qv::Ref<qv::ui::Slider> MenuGameplay::*slider;
    qv::Ref<qv::ui::Text> MenuGameplay::*label;
  };
  static const std::array<Control, 7>& controls();
  void onValueChange(Field field, float v);
  // The toggles' labels follow the record they describe.
  void showToggles();
  int32_t valueOf(Field field) const;
  std::string labelText(Field field, int32_t stored) const;

  int32_t presetIndex_ = 0;
  bool shownBefore_ = false;
};
