/*
 * Carries sound requests to one backend and keeps playing voices in step with the scene. play()
 * finds the clip, sanitizes the parameters and gives the backend a fresh voice id. Once a frame,
 * step() runs from a Draw hook: it prunes both component lists, passes on the first enabled
 * listener, refreshes the voices of registered sources and then lets the backend advance.
 */
#include "engine/audio/audio_system.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/audio_source.h"
#include "engine/audio/openal_backend.h"
#include "engine/core/world.h"
#include "engine/math/math.h"

namespace qv {

namespace {

float finiteOr(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

}  // namespace

// Non-finite values are replaced before clamping, because NaN compares false with both bounds and
// a clamp cannot be relied on to remove it.
VoiceParams sanitized(VoiceParams p) {
  p.volume = clamp01(finiteOr(p.volume, 0));
  p.pitch = clamp(finiteOr(p.pitch, 1), 0.01f, 3.0f);
  p.spatialBlend = clamp01(finiteOr(p.spatialBlend, 0));
  if (!std::isfinite(p.position.x) || !std::isfinite(p.position.y) || !std::isfinite(p.position.z))
    p.position = Vec3::zero();
  p.minDistance = std::max(finiteOr(p.minDistance, 1), 0.01f);
  // Needs minDistance already settled: a minimum of 10 with a maximum of 5 gives 10 for both, so
  // the range is never inverted.
  p.maxDistance = std::max(finiteOr(p.maxDistance, 500), p.minDistance);
  return p;
}

AudioSystem::AudioSystem(World& world) : world_(world) {
  if (world.headless()) useHeadless();
  else openDevice();
  // After the frame's movement, so voices follow their sources.
  hook_ = world_.addHook(FramePhase::Draw, [this](World&) { step(); });
}

// The hook's lambda holds this, so it must not outlive the system.
AudioSystem::~AudioSystem() { world_.removeHook(hook_); }

AudioSystem& AudioSystem::of(World& world) { return world.state<AudioSystem>(); }

void AudioSystem::setBackend(std::unique_ptr<AudioBackend> backend) {
  backend_ = std::move(backend);
  // Null for any other kind of backend, which is what soundOn() tests.
  headless_ = dynamic_cast<HeadlessAudioBackend*>(backend_.get());
}

void AudioSystem::useHeadless() { setBackend(std::make_unique<HeadlessAudioBackend>()); }

bool AudioSystem::openDevice(const std::string& deviceName) {
  std::string error;
  backend_.reset();  // one device at a time
  if (auto device = OpenAlBackend::open(deviceName, world_.log(), error)) {
    world_.log().info("Sound plays on \"" + device->deviceName() + "\"");
    setBackend(std::move(device));
    return true;
  }
  world_.log().warning("Sound is off: " + error);
  // backend_ was emptied above, and play() and step() dereference it unchecked, so a failed open
  // must still install one.
  useHeadless();
  return false;
}

VoiceId AudioSystem::play(const std::string& clipName, const VoiceParams& params, const std::string& source,
                          bool oneShot) {
  const AudioClip* c = clip(clipName);
  if (!c) {
    // insert() reports true only for a new name, so a clip requested every frame logs one error.
    if (unknownClips_.insert(clipName).second)
      world_.log().error("Unknown sound clip \"" + clipName + "\"", source);
    return 0;
  }
  PlayRequest request;
  request.clip = c;
  request.params = sanitized(params);
  request.source = source;
  request.oneShot = oneShot;
  request.gameTime = world_.time().timeAsDouble;
  request.frame = world_.time().frameCount;
  request.realTime = world_.time().realtimeAsDouble;
  // The id is used up even if the backend refuses the sound, so no two requests share one.
  const VoiceId id = nextVoice_++;
  return backend_->play(id, request) ? id : 0;
}

void AudioSystem::stop(VoiceId voice) {
  if (voice) backend_->stop(voice);
}

bool AudioSystem::isPlaying(VoiceId voice) const { return voice && backend_->isPlaying(voice); }

void AudioSystem::addSource(AudioSource& source) { sources_.emplace_back(&source); }

void AudioSystem::addListener(AudioListener& listener) { listeners_.emplace_back(&listener); }

void AudioSystem::step() {
  // Pruning comes first because the loops below dereference each entry untested.
  std::erase_if(sources_, [](const Ref<AudioSource>& r) { return !r; });
  std::erase_if(listeners_, [](const Ref<AudioListener>& r) { return !r; });

  AudioListener* heard = nullptr;
  int active = 0;
  for (const Ref<AudioListener>& r : listeners_)
    if (r->isActiveAndEnabled()) {
      if (!heard) heard = r.get();
      ++active;
    }
  if (active > 1 && !warnedListeners_)
    world_.log().warning(std::to_string(active) + " audio listeners are enabled; only the first is heard",
                         heard->object().name());
  // Warns once when the count rises above one; dropping back to one or none rearms the warning.
  warnedListeners_ = active > 1;
  if (heard)
    backend_->setListener(heard->object().position(), heard->object().rotation(), clamp01(finiteOr(volume, 1)));

  // One-shots have no entry here, so they stay where they started.
  for (const Ref<AudioSource>& r : sources_)
    if (r->voice() && backend_->isPlaying(r->voice())) backend_->setVoice(r->voice(), sanitized(r->voiceParams()));
  backend_->update(world_.time().realtimeAsDouble);
}

VoiceId playClipAtPoint(World& world, const std::string& clip, Vec3 position, float volume) {
  VoiceParams p;
  p.volume = volume;
  p.spatialBlend = 1;
  p.position = position;
  return AudioSystem::of(world).play(clip, p, "", true);
}

VoiceId playClipFlat(World& world, const std::string& clip, float volume) {
  VoiceParams p;
  p.volume = volume;
  return AudioSystem::of(world).play(clip, p, "", true);
}

}  // namespace qv
