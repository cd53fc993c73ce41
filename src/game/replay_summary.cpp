/*
 * Copies what a world's ReplayManager holds into a plain summary, which TwoClientMatch::play takes
 * from both clients. Without a manager the summary is returned before present is set, and kinds
 * and colors are turned into names.
 */
#include "engine/core/world.h"
#include "src/crew/bot_aussehen.h"
#include "src/game/two_client_match.h"
#include "src/replay/replay_manager.h"

ReplaySummary readReplay(qv::World& world) {
  ReplaySummary out;
  ReplayManager* recorder = ReplayManager::rm(world);
  if (!recorder) return out;
  out.present = true;
  out.length = recorder->lastUpdateTime;
  out.samples = int(recorder->positionUpdates.size());
  for (auto kind : recorder->movableInfos) out.movables.push_back(ReplayManager::MovableTypeName(kind));
  for (const Accusation& a : recorder->accusations) out.accusations.emplace_back(a.time, a.movableIndex, a.success);
  out.uploadWarnings = recorder->uploadWarnings;
  for (const ReplayColorChange& c : recorder->colorChanges) out.colorChanges.emplace_back(c.time, botColorName(c.newColor));
  return out;
}
