#include "src/replay/replay_components.h"

#include "engine/core/registry.h"
#include "src/replay/replay_manager.h"

void registerReplayComponents(qv::ComponentRegistry& registry) {
  // The recording is made at run time; scene data sets only its settings.
  registry.add<ReplayManager>("ReplayManager")
      .field("initialTraitorColor", &ReplayManager::initialTraitorColor)
      .field("yPositionMultiplier", &ReplayManager::yPositionMultiplier);
}
