#pragma once
// The replay screen: the recording of the last match played back on a map of
// the station seen from above. One marker per tracked object moves as it moved;
// the traitor's marker wears a ring in the colour of its disguise, and an
// accused marker flashes green or red. A time slider with marks for the
// accusations and upload warnings jumps to any moment; buttons pause, change
// the speed and go back to the main menu. It reads the recorder and changes
// nothing in it.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/core/routine.h"
#include "engine/core/scene_object.h"
#include "engine/math/types.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/slider.h"
#include "engine/ui/text.h"
#include "src/replay/replay_manager.h"

class ReplayView : public qv::Component {
 public:
  std::vector<qv::Ref<qv::SceneObject>> sprites;  // by tracking index
  std::string bot;           // template: a renderer whose first child's renderer is the disguise ring
  qv::Ref<qv::SceneObject> pauseButtonImage;
  qv::Ref<qv::SceneObject> continueButtonImage;
  std::string sliderMarker;  // template: an image
  qv::Ref<qv::ui::Slider> timeSlider;
  qv::Ref<qv::ui::RectTransform> timeSliderArea;
  qv::Ref<qv::ui::Text> replaySpeedText;
  qv::Ref<qv::SceneObject> accusationsBar;  // one slot per allowed wrong accusation; a slot's first child is its mark
  std::string accusationSlot;               // template of the further slots, the same as the bar's first child
  qv::Ref<qv::ui::Text> uploadText;
  qv::Ref<qv::ui::Text> carryText;
  bool replayIsRunning = false;
  int32_t replaySpeed = 1;
  bool isDraggingSlider = false;
  float replayTime = 0;
  qv::Ref<ReplayManager> replayManager;
  std::vector<int32_t> flashingSprites;
  int32_t traitorMovableIndex = -1;

  // The colours of the markers, the slider's marks, the ring and the flashes.
  static qv::Color colorOf(ReplayManager::MovableTypes kind);
  static qv::Color colorOf(BotColors color);
  static constexpr qv::Color kGreen{0, 1, 0, 1};
  static constexpr qv::Color kBlue{0, 0, 1, 1};
  static constexpr qv::Color kYellow{1, 235.0f / 255.0f, 4.0f / 255.0f, 1};
  static constexpr qv::Color kRed{1, 0, 0, 1};

  // ---- bound to the screen's controls ----
  void didPressPauseButton();
  void didPressSpeedButton();
  void goBackToMainMenu();
  void sliderPointerDown();
  void sliderPointerUp();
  void sliderValueChanged();

  void awake() override;
  void start() override;
  void update() override;

 private:
  void createMarkers();
  void placeSliderMarks();
  void placeSliderMark(float time, qv::Color color);
  void fillAccusationsBar();
  void updateMarkerPositions();
  void updateAccusations();
  void updateTraitorColor();
  void updateDataTexts();
  // Follows the slider's pointer state: a press and a release reach no operation of their own.
  void watchSliderPointer();
  void showPauseState();
  qv::Routine Flash(int32_t index, qv::Color color);
  ReplayManager* recording() const { return replayManager.get(); }

  // What the traitor's ring shows: the disguise and whether with the crew's
  // patterns. It is written when either changes.
  struct RingLook {
    BotColors color;
    bool patterns;
    bool operator==(const RingLook&) const = default;
  };
  std::optional<RingLook> ringShows_;
};
