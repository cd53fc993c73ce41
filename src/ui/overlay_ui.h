#pragma once
// The in-match display: time left, upload progress, carried data, wrong
// accusations, the hint of the focused interactable, the progress of a held
// interaction, one timed message line, the traitor's portrait, the
// shoulder-check indicator, the touch controls (only to a person on a touch
// screen) and the centre mark (to everyone else). It keeps no game state:
// the match pushes values in through the static operations, which act on the
// world's live instance and do nothing when there is none.
#include <memory>
#include <functional>
#include <optional>
#include <string>

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/core/routine.h"
#include "engine/core/scene_object.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"

namespace qv {
struct Sprite;
class World;
}  // namespace qv

class OverlayUI : public qv::Component {
 public:
  // ---- set in scene data ----
  qv::Ref<qv::ui::Text> txtTimeLeft;
  qv::Ref<qv::ui::Text> txtTraitorProgress;
  qv::Ref<qv::ui::Text> txtCapacity;
  qv::Ref<qv::ui::RectTransform> barTimeLeft;         // its parent is the bar's frame
  qv::Ref<qv::ui::RectTransform> barTraitorProgress;
  qv::Ref<qv::ui::RectTransform> barCapacity;
  qv::Ref<qv::ui::Text> txtInfo;
  qv::Ref<qv::ui::Text> txtHint;
  bool receivedNewHint = false;
  qv::Ref<qv::SceneObject> accusationsBar;            // its first child is the mark template
  qv::Ref<qv::SceneObject> mobileButtons;
  qv::Ref<qv::ui::Image> shoulderCheckImage;
  qv::Ref<qv::ui::Image> _imgPortrait;
  qv::Ref<qv::ui::Image> imgInteractionProgress;
  bool updateLoadingBar = false;
  qv::Ref<qv::ui::Image> interagierImage;
  // Where the focus ray points; shown while the touch controls are not.
  qv::Ref<qv::ui::Image> centreMark;
  // How many spectators watch; shown to the players while any do.
  qv::Ref<qv::ui::Text> txtWatchers;
  // A connection coming back (see ConnectionNotice); empty otherwise.
  qv::Ref<qv::ui::Text> txtConnection;

  // The live instance of the world, or null.
  static OverlayUI* singleton(qv::World& world);

  // ---- pushed in by the match ----
  static void SetUsedCapacity(qv::World& world, int used);
  static void SetHintText(qv::World& world, const std::string& text);
  static void SetInteractionProgress(qv::World& world, float progress);
  static void ShowSecurityMessage(qv::World& world, const std::string& msg, float duration);
  // A message made from the string table, made again at a change of language.
  static void ShowSecurityMessage(qv::World& world, std::function<std::string()> makeMessage, float duration);
  static void SetWrongAccusations(qv::World& world, int wrongAccusations);
  static void SetSecondsPassed(qv::World& world, float secondsPassed);
  static void SetDataUploaded(qv::World& world, int uploaded);
  static void ActivateUI(qv::World& world);
  static void SetWatchers(qv::World& world, int watchers);
  static qv::ui::Image* imgPortrait(qv::World& world);

  void awake() override;
  void lateUpdate() override;
  void onDestroy() override;

 private:
  void buildAccusationMarks();
  void hideAll();
  // The touch controls for a person on a touch screen, the centre mark for the others.
  void showControlsForDevice();
  qv::Routine ClearMessageAfter(float duration);
  // Texts made from the string table, in the language in force.
  void Beschriften();
  // Shows the notice of a connection coming back, in the language in force.
  void showConnectionNotice();

  qv::RoutineHandle messageClear_;
  bool activated_ = false;
  std::function<std::string()> makeMessage_;  // the message shown, while it is shown
  std::optional<float> secondsPassed_;        // what the clock shows, once it shows
  int watchers_ = 0;
  std::string connectionShown_;               // the connection notice on screen
};
