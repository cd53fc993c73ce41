#include "src/replay/replay_components.h"

#include "engine/core/registry.h"
#include "src/replay/replay_manager.h"
#include "src/replay/replay_view.h"

void registerReplayComponents(qv::ComponentRegistry& registry) {
  // The recording is made at run time; scene data sets only its settings.
  registry.add<ReplayManager>("ReplayManager")
      .field("initialTraitorColor", &ReplayManager::initialTraitorColor)
      .field("yPositionMultiplier", &ReplayManager::yPositionMultiplier);
  // The markers and the playback state are made when the screen opens.
  registry.add<ReplayView>("ReplayView")
      .field("bot", &ReplayView::bot)
      .field("pauseButtonImage", &ReplayView::pauseButtonImage)
      .field("continueButtonImage", &ReplayView::continueButtonImage)
      .field("sliderMarker", &ReplayView::sliderMarker)
      .field("timeSlider", &ReplayView::timeSlider)
      .field("timeSliderArea", &ReplayView::timeSliderArea)
      .field("replaySpeedText", &ReplayView::replaySpeedText)
      .field("accusationsBar", &ReplayView::accusationsBar)
      .field("accusationSlot", &ReplayView::accusationSlot)
      .field("uploadText", &ReplayView::uploadText)
      .field("carryText", &ReplayView::carryText);
}
