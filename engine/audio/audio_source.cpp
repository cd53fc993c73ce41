/*
 * Connects the sound components to the world's audio system. A source holds just the id of its
 * latest voice, which play() replaces and stop() clears. The system reads voiceParams() again
 * while the voice sounds, so changes to the fields are heard without a restart.
 */
#include "engine/audio/audio_source.h"

#include "engine/audio/audio_system.h"
#include "engine/core/scene_object.h"
#include "engine/core/world.h"

namespace qv {

void AudioSource::awake() { AudioSystem::of(world()).addSource(*this); }

void AudioSource::onEnable() {
  if (playOnAwake && !clip.empty()) play();
}

void AudioSource::onDisable() { stop(); }

VoiceParams AudioSource::voiceParams() const {
  VoiceParams p;
  p.volume = volume;
  p.pitch = pitch;
  p.loop = loop;
  p.spatialBlend = spatialBlend;
  p.position = object().position();
  p.minDistance = minDistance;
  p.maxDistance = maxDistance;
  return p;
}

void AudioSource::play() {
  if (!isActiveAndEnabled()) {
    world().log().warning("A switched-off sound source cannot play", object().name());
    return;
  }
  AudioSystem& audio = AudioSystem::of(world());
  // Stopped before voice_ is overwritten, or a looping sound would lose the only id this source
  // can stop it by.
  audio.stop(voice_);
  voice_ = audio.play(clip, voiceParams(), object().name(), false);
}

void AudioSource::stop() {
  // findState: a world being torn down may have no audio any more.
  if (AudioSystem* audio = world().findState<AudioSystem>()) audio->stop(voice_);
  voice_ = 0;
}

bool AudioSource::isPlaying() const {
  const AudioSystem* audio = world().findState<AudioSystem>();
  return audio && audio->isPlaying(voice_);
}

void AudioListener::awake() { AudioSystem::of(world()).addListener(*this); }

}  // namespace qv
