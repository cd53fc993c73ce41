#pragma once
// The tutorial's flow, one per tutorial scene: five tasks of the traitor in a
// row (download one terminal, upload it, download and upload up to the goal,
// adopt a crew member's looks, leave by the guard at the exit). Each step
// unlocks only what it needs, puts markers with a short instruction over the
// places to go and points the route guide at the last of them.
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/core/routine.h"
#include "engine/core/scene_object.h"
#include "engine/ui/rect_transform.h"

namespace Interaktion {
class Interagierbar;
class Interakt_Besatzung;
class Interakt_Sammel;
class Interakt_Sender;
}  // namespace Interaktion
class TutorialQuit;

class TutorialManager final : public qv::Component {
 public:
  // The steps, in the order the player meets them.
  enum class Zustand { Start = 0, DownloadData1 = 1, UploadData1 = 2, UploadData2 = 3, ChangeAppearance = 4,
                       EndeBereit = 5, Ende = 6 };
  // "Start", ...; the number for a value that is no step.
  static std::string ZustandName(Zustand step);

  // ---- fields, in the game's order (references from scene data) ----
  std::vector<qv::Ref<Interaktion::Interakt_Besatzung>> bots;  // collected once the crew is there
  qv::Ref<Interaktion::Interakt_Sammel> dataDownloadTV;
  std::vector<qv::Ref<Interaktion::Interakt_Sender>> dataUpload;
  std::vector<qv::Ref<Interaktion::Interakt_Sammel>> dataDownloadRest;
  qv::Ref<TutorialQuit> tutorialQuit;
  float availableDataDownload1 = 0;
  qv::Ref<qv::ui::RectTransform> markerTemplate;  // inactive; holds a text widget
  std::vector<qv::RoutineHandle> markerUpdaters;
  std::vector<qv::Ref<qv::ui::RectTransform>> markers;
  qv::Ref<qv::SceneObject> redScreenMarkerTarget;
  std::vector<qv::Ref<qv::SceneObject>> downloadMarkerTargets;
  std::vector<qv::Ref<qv::SceneObject>> uploadMarkerTargets;
  qv::Ref<qv::SceneObject> botMarkerTarget;
  qv::Ref<qv::SceneObject> quitMarkerTarget;

  // ---- class-wide, per world ----
  static TutorialManager* singleton(qv::World& world);
  // True while the tutorial scene runs.
  static bool istTutorial(qv::World& world);
  // The player has adopted a crew member's looks (set by the hair-and-skin copy).
  static bool spielerHatGewechselt(qv::World& world);
  static void setSpielerHatGewechselt(qv::World& world, bool changed);
  // The player has used the exit.
  static bool finishTutorial(qv::World& world);
  static void setFinishTutorial(qv::World& world, bool finished);
  // The match state reached the upload goal: from UploadData2 on to ChangeAppearance.
  static void UploadedAllData(qv::World& world);

  Zustand fortschritt() const { return fortschritt_; }
  // Moves to a step: clears the last step's markers, unlocks and marks what
  // the new one needs. Setting the current step again does nothing.
  void setFortschritt(Zustand next);

  void awake() override;
  void start() override;
  void update() override;
  void onDestroy() override;

 private:
  qv::Routine StartRoutine();
  void collectCrew();
  void CreateNewMarker(const qv::Ref<qv::SceneObject>& target, const std::string& markerText);
  void CreateMarkers(const std::vector<qv::Ref<qv::SceneObject>>& targets, const std::string& markerText);
  void ClearAllMarkers();
  void unlock(Interaktion::Interagierbar* interactable);
  void Quit();
  bool conditionHolds() const;
  // The instruction on the markers of a step, in the language in force.
  std::string markerText(Zustand step) const;

  Zustand fortschritt_ = Zustand::Start;
};
