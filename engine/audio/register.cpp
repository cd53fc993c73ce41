/*
 * Gives the audio components their registered names and pairs each listed field name with the
 * public member that holds its value.
 */
#include "engine/audio/register.h"

#include "engine/audio/audio_source.h"
#include "engine/audio/footsteps.h"

namespace qv {

void registerAudioComponents(ComponentRegistry& registry) {
  // The strings are separate from the member names, so renaming a member leaves the registered
  // field name as it was.
  registry.add<AudioSource>("AudioSource")
      .field("clip", &AudioSource::clip)
      .field("volume", &AudioSource::volume)
      .field("pitch", &AudioSource::pitch)
      .field("loop", &AudioSource::loop)
      .field("spatialBlend", &AudioSource::spatialBlend)
      .field("playOnAwake", &AudioSource::playOnAwake)
      .field("minDistance", &AudioSource::minDistance)
      .field("maxDistance", &AudioSource::maxDistance);
  // Has no data members of its own to list, so the name alone is registered.
  registry.add<AudioListener>("AudioListener");
  registry.add<Footsteps>("Footsteps")
      .field("clip", &Footsteps::clip)
      .field("strideLength", &Footsteps::strideLength)
      .field("volume", &Footsteps::volume)
      .field("minDistance", &Footsteps::minDistance)
      .field("maxDistance", &Footsteps::maxDistance)
      .field("teleportDistance", &Footsteps::teleportDistance);
}

}  // namespace qv
