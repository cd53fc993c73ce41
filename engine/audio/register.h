#pragma once
#include "engine/core/registry.h"

namespace qv {

// "AudioSource" (fields "clip", "volume", "pitch", "loop", "spatialBlend",
// "playOnAwake", "minDistance", "maxDistance") and "AudioListener".
void registerAudioComponents(ComponentRegistry& registry);

}  // namespace qv
