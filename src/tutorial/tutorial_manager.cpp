/*
 * Runs the tutorial as a fixed chain of steps kept in fortschritt_. awake locks the interactables
 * and publishes the tutorial flags for the world, then start launches a routine that brings in
 * player and crew and enters DownloadData1. From there update polls conditionHolds once per frame
 * and moves on by one step, except that UploadData2 is left through a callback stored in
 * TutorialLink. setFortschritt does the work of a step: it unlocks objects and replaces the
 * markers. The flags live in per-world state rather than in the component, so other code can read
 * and set them without holding the manager.
 */
#include "src/tutorial/tutorial_manager.h"

#include "engine/core/world.h"
#include "engine/ui/widget_copy.h"
#include "engine/physics/character_controller.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "src/core/local_player.h"
#include "src/core/network_messages.h"
#include "src/core/tutorial_link.h"
#include "src/crew/path_finder.h"
#include "src/crew/spawn_bot.h"
#include "src/interaction/interakt_besatzung.h"
#include "src/interaction/interakt_sammel.h"
#include "src/interaction/interakt_sender.h"
#include "src/localization/stringtable.h"
#include "src/match/player_messages.h"
#include "src/match/spieler_network_setup.h"
#include "src/net/qv_network_manager.h"
#include "src/player/pause_state.h"
#include "src/tutorial/tutorial_quit.h"
#include "src/ui/route.h"

using Interaktion::Interagierbar;

namespace {

// The class-wide fields that only the tutorial reads; the flags that lower
// layers need sit in TutorialLink.
struct TutorialState {
  // Registered by awake and given up by onDestroy; the static functions find the manager through
  // it.
  qv::Ref<TutorialManager> singleton;
  // Polled by conditionHolds during EndeBereit, so setting it does not itself leave the scene.
  bool finishTutorial = false;
};

constexpr double kStartDelaySeconds = 0.3;
// Tolerance for comparing summed fractions: with 3 units at the first terminal, a progress of
// 2.995 already completes UploadData1.
constexpr float kUploadSlack = 0.01f;
constexpr const char* kInteractablesRoot = "Interaktion";
constexpr const char* kSpawnManager = "GameManager";
constexpr const char* kSaboteurSpawn = "Saboteur Spawn";

// Depth first, the object itself before its children and the children in order, so the text
// nearest the front of the tree wins. Null when the tree has none.
qv::ui::Text* firstText(qv::SceneObject& root) {
  if (auto* text = root.getComponent<qv::ui::Text>()) return text;
  for (qv::SceneObject* child : root.children())
    if (qv::ui::Text* text = firstText(*child)) return text;
  return nullptr;
}

}  // namespace

std::string TutorialManager::ZustandName(Zustand step) {
  switch (step) {
    case Zustand::Start: return "Start";
    case Zustand::DownloadData1: return "DownloadData1";
    case Zustand::UploadData1: return "UploadData1";
    case Zustand::UploadData2: return "UploadData2";
    case Zustand::ChangeAppearance: return "ChangeAppearance";
    case Zustand::EndeBereit: return "EndeBereit";
    case Zustand::Ende: return "Ende";
  }
  // Reached only by a value cast from a number outside the list: 7 gives "7", which the range
  // warnings print.
  return std::to_string(int(step));
}

// ---------------------------------------------------------------- class-wide state

TutorialManager* TutorialManager::singleton(qv::World& world) {
  TutorialState* state = world.findState<TutorialState>();
  // Null before a tutorial has registered in this world and after its manager is gone, so callers
  // have to check.
  return state ? state->singleton.get() : nullptr;
}

bool TutorialManager::istTutorial(qv::World& world) {
  const TutorialLink* link = world.findState<TutorialLink>();
  return link && link->istTutorial;
}

bool TutorialManager::spielerHatGewechselt(qv::World& world) {
  const TutorialLink* link = world.findState<TutorialLink>();
  return link && link->spielerHatGewechselt;
}

void TutorialManager::setSpielerHatGewechselt(qv::World& world, bool changed) {
  // Just stores the flag; update sees it on its next pass in the ChangeAppearance step.
  world.state<TutorialLink>().spielerHatGewechselt = changed;
}

bool TutorialManager::finishTutorial(qv::World& world) {
  const TutorialState* state = world.findState<TutorialState>();
  return state && state->finishTutorial;
}

void TutorialManager::setFinishTutorial(qv::World& world, bool finished) {
  // A flag set before EndeBereit is kept and takes effect once that step is reached.
  world.state<TutorialState>().finishTutorial = finished;
}

void TutorialManager::UploadedAllData(qv::World& world) {
  TutorialManager* manager = singleton(world);
  // A report in another step (the goal reached while still in UploadData1) is ignored.
  if (manager && manager->fortschritt_ == Zustand::UploadData2) manager->setFortschritt(Zustand::ChangeAppearance);
}

// ---------------------------------------------------------------- lifecycle

void TutorialManager::awake() {
  TutorialLink& link = world().state<TutorialLink>();
  link.istTutorial = true;
  // onDestroy leaves this flag and finishTutorial as they are, so each run has to clear both here;
  // otherwise a second tutorial in the same world would pass its last steps at once.
  link.spielerHatGewechselt = false;
  qv::World* w = &world();
  // Captures the world and not this: the manager is looked up on each call, so the callback holds
  // no pointer to a component that may be destroyed.
  link.UploadedAllData = [w] { UploadedAllData(*w); };
  TutorialState& state = world().state<TutorialState>();
  state.singleton = this;
  state.finishTutorial = false;

  if (qv::SceneObject* devices = world().find(kInteractablesRoot)) {
    // Lock everything first, then let setFortschritt open what a step needs. Crew members spawned
    // later are not covered here; collectCrew locks them.
    for (Interagierbar* interactable : devices->getComponentsInChildren<Interagierbar>(true))
      interactable->tutorialVerbietet = true;
  } else {
    world().log().warning(std::string("No \"") + kInteractablesRoot + "\" whose interactables the tutorial locks",
                          object().name());
  }
  // The exit is locked through its own reference, so it need not sit below the root searched
  // above.
  if (TutorialQuit* exit = tutorialQuit.get()) exit->tutorialVerbietet = true;
  // The amount has to be noted before the player can download. Read afterwards it would be 0, and
  // UploadData1 would count as done with nothing uploaded.
  if (Interaktion::Interakt_Sammel* first = dataDownloadTV.get()) availableDataDownload1 = first->AvailableData;
  else world().log().error("The tutorial has no first terminal (dataDownloadTV)", object().name());
}

void TutorialManager::start() {
  startRoutine(StartRoutine());
  // Markers hold finished text, so a change of language has to write the current step's
  // instruction into each of them again.
  Stringtable::OnLanguageChanged(*this, [this] {
    for (auto& marker : markers)
      if (qv::ui::RectTransform* m = marker.get())
        if (qv::ui::Text* text = firstText(m->object())) text->text = markerText(fortschritt_);
  });
}

std::string TutorialManager::markerText(Zustand step) const {
  const TutorialStrings& texts = Stringtable::Tutorial(world());
  switch (step) {
    case Zustand::DownloadData1: return texts.DownloadData1();
    case Zustand::UploadData1: return texts.UploadData1();
    case Zustand::UploadData2: return texts.UploadData2();
    case Zustand::ChangeAppearance: return texts.ChangeAppearance();
    case Zustand::EndeBereit: return texts.ReadyToQuit();
    default: return "";
  }
}

void TutorialManager::onDestroy() {
  // The state outlives the scene, so the flag and the callback are withdrawn here; otherwise a
  // later match in this world would still count as a tutorial.
  if (TutorialLink* link = world().findState<TutorialLink>()) {
    link->istTutorial = false;
    link->UploadedAllData = nullptr;
  }
  TutorialState& state = world().state<TutorialState>();
  // Gives up the slot only while it is still this manager's; one that has registered since keeps
  // it.
  if (state.singleton.get() == this) state.singleton.reset();
}

qv::Routine TutorialManager::StartRoutine() {
  co_await qv::wait::seconds(kStartDelaySeconds);
  if (PlayerMessages* progress = PlayerMessages::Singleton(world())) progress->StartSecurityCountdown();
  else world().log().error("The tutorial scene has no PlayerMessages; its display stays off", object().name());

  qv::SceneObject* player = LocalPlayer::object(world());
  if (!player) {
    world().log().error("The tutorial has no local player", object().name());
    // The step stays at Start, whose condition never holds, so update does not carry the tutorial
    // any further.
    co_return;
  }
  if (auto* body = player->getComponent<qv::phys::CharacterController>()) body->setEnabled(true);
  if (auto* setup = player->getComponent<SpielerNetworkSetup>()) setup->SpielKannStarten();

  qv::SceneObject* manager = world().find(kSpawnManager);
  if (auto* spawner = manager ? manager->getComponent<SpawnBot>() : nullptr) spawner->BotsSpawnen();
  else world().log().error(std::string("No crew spawner on \"") + kSpawnManager + "\"", object().name());

  if (qv::SceneObject* spawn = world().find(kSaboteurSpawn)) {
    player->setPosition(spawn->position());
    player->setForward(spawn->forward());
  } else {
    world().log().warning(std::string("No \"") + kSaboteurSpawn + "\"; the player starts where it stands",
                          object().name());
  }
  // Has to come after BotsSpawnen, since it gathers the crew present at this moment, and before
  // the steps that unlock the entries of bots.
  collectCrew();
  // The way out of Start: update never leaves that step by itself.
  setFortschritt(Zustand::DownloadData1);
}

void TutorialManager::collectCrew() {
  // Starts from an empty list so that a repeated call adds no duplicates. Walkers without an
  // Interakt_Besatzung are passed over.
  bots.clear();
  for (PathFinder* walker : world().findComponents<PathFinder>()) {
    auto* crew = walker->object().getComponent<Interaktion::Interakt_Besatzung>();
    if (!crew) continue;
    crew->tutorialVerbietet = true;
    bots.emplace_back(crew);
  }
}

// ---------------------------------------------------------------- the steps

void TutorialManager::setFortschritt(Zustand next) {
  // Without this, repeating DownloadData1 would put a second marker over the same target, as that
  // step clears none.
  if (next == fortschritt_) return;
  if (int(next) < int(Zustand::Start) || int(next) > int(Zustand::Ende)) {
    // A step the game does not know never becomes current.
    world().log().warning(ZustandName(next) + " not implemented!", object().name());
    return;
  }
  // Set before the switch because CreateNewMarker names the current step in its warning.
  fortschritt_ = next;
  const std::string text = markerText(next);
  switch (next) {
    case Zustand::Start:
      break;
    // Entered from Start, which has no markers, so there is nothing to clear.
    case Zustand::DownloadData1:
      unlock(dataDownloadTV.get());
      CreateNewMarker(redScreenMarkerTarget, text);
      break;
    case Zustand::UploadData1:
      ClearAllMarkers();
      for (auto& transmitter : dataUpload) unlock(transmitter.get());
      CreateMarkers(uploadMarkerTargets, text);
      break;
    case Zustand::UploadData2:
      ClearAllMarkers();
      // Nothing is locked again between steps: the transmitters opened in UploadData1 stay usable,
      // and the player needs them here to upload what these terminals give.
      for (auto& terminal : dataDownloadRest) unlock(terminal.get());
      CreateMarkers(downloadMarkerTargets, text);
      break;
    case Zustand::ChangeAppearance:
      ClearAllMarkers();
      for (auto& crew : bots) unlock(crew.get());
      CreateNewMarker(botMarkerTarget, text);
      break;
    case Zustand::EndeBereit:
      ClearAllMarkers();
      unlock(tutorialQuit.get());
      CreateNewMarker(quitMarkerTarget, text);
      break;
    case Zustand::Ende:
      ClearAllMarkers();
      // The step is already Ende, for which conditionHolds is false, so Quit is not triggered
      // again by later updates while the scene still runs.
      Quit();
      break;
  }
}

void TutorialManager::unlock(Interagierbar* interactable) {
  // Null is accepted, so a reference left empty in the scene does not stop the rest of the step.
  if (interactable) interactable->tutorialVerbietet = false;
}

bool TutorialManager::conditionHolds() const {
  switch (fortschritt_) {
    case Zustand::DownloadData1: {
      const Interaktion::Interakt_Sammel* first = dataDownloadTV.get();
      // A missing terminal counts as not done, which keeps the tutorial in this step instead of
      // skipping it.
      return first && first->AvailableData == 0;
    }
    case Zustand::UploadData1: {
      PlayerMessages* progress = PlayerMessages::Singleton(world());
      return progress && progress->SaboteurProgress() >= availableDataDownload1 - kUploadSlack;
    }
    case Zustand::ChangeAppearance: return spielerHatGewechselt(world());
    case Zustand::EndeBereit: return finishTutorial(world());
    default: return false;  // UploadData2 advances by the goal's report, Start by the start routine
  }
}

void TutorialManager::update() {
  // Markers are placed beside the template under the same parent, so switching the root hides them
  // all together during a pause.
  if (qv::ui::RectTransform* templ = markerTemplate.get())
    templ->object().root()->setActive(!PauseState::of(world()).Aktiv);
  int step = int(fortschritt_);
  if (step < int(Zustand::Start) || step > int(Zustand::Ende)) {
    world().log().warning(ZustandName(fortschritt_) + " not implemented!", object().name());
    return;
  }
  if (!conditionHolds()) return;
  // At most one step per frame. Ende has no condition that holds, so the highest result is
  // EndeBereit 5 + 1 = 6, still a valid step.
  setFortschritt(Zustand(step + 1));
}

// ---------------------------------------------------------------- markers

void TutorialManager::CreateNewMarker(const qv::Ref<qv::SceneObject>& target, const std::string& markerText) {
  qv::ui::RectTransform* templ = markerTemplate.get();
  qv::SceneObject* goal = target.get();
  // Only the marker and the route are lost in this case; the step has been entered and its objects
  // are unlocked all the same.
  if (!templ || !goal) {
    world().log().warning("No marker for the step " + ZustandName(fortschritt_) +
                              (templ ? ": its target is missing" : ": the marker template is missing"),
                          object().name());
    return;
  }
  qv::SceneObject& source = templ->object();
  qv::SceneObject* copy = qv::ui::copyWidgetTree(world(), source, nullptr);
  // The template is inactive, so its copy has to be switched on to be seen.
  copy->setActive(true);
  copy->setParent(source.parent(), false);
  if (qv::ui::Text* text = firstText(*copy)) text->text = markerText;
  qv::Ref<qv::ui::RectTransform> marker = copy->getComponent<qv::ui::RectTransform>();
  markers.push_back(marker);
  // Each marker gets one entry in markerUpdaters, an empty handle if there is no routine to run.
  // The same index in both lists therefore belongs to the same marker, which ClearAllMarkers
  // relies on.
  if (PlayerMessages* progress = PlayerMessages::Singleton(world()))
    markerUpdaters.push_back(startRoutine(progress->UpdateMarker(marker, target)));
  else
    markerUpdaters.push_back({});
  // Each call replaces the destination, so after several markers the route leads to the last valid
  // target.
  if (qv::SceneObject* player = LocalPlayer::object(world())) Route::SetDestination(world(), *player, goal->position());
}

void TutorialManager::CreateMarkers(const std::vector<qv::Ref<qv::SceneObject>>& targets,
                                    const std::string& markerText) {
  for (const auto& target : targets) CreateNewMarker(target, markerText);
}

void TutorialManager::ClearAllMarkers() {
  while (!markers.empty()) {
    if (!markerUpdaters.empty()) {
      // The routine works on the marker, so it is stopped before the marker is destroyed. Empty
      // handles are skipped.
      if (markerUpdaters.front()) stopRoutine(markerUpdaters.front());
      markerUpdaters.erase(markerUpdaters.begin());
    }
    if (qv::ui::RectTransform* marker = markers.front().get()) world().destroy(&marker->object());
    // The entry goes even when its widget no longer exists; otherwise the loop would not end.
    markers.erase(markers.begin());
  }
}

void TutorialManager::Quit() {
  // Cleared before the main menu loads, so a value left from an earlier game is not still set
  // there.
  if (QVNetworkManager* manager = QVNetworkManager::singleton(world())) manager->lastGameDisconnected = false;
  world().scenes().load(NetworkMessages::MainMenuSceneIndex);
}
