#pragma once
#include "engine/core/registry.h"

namespace qv {

// "AudioSource" (fields "clip", "volume", "pitch", "loop", "spatialBlend",
// "playOnAwake", "minDistance", "maxDistance"), "AudioListener" and
// "Footsteps" (fields "clip", "strideLength", "volume", "minDistance",
// "maxDistance", "teleportDistance").
void registerAudioComponents(ComponentRegistry& registry);

}  // namespace qv
