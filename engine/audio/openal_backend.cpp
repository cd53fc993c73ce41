/*
 * Maps voice ids to OpenAL sources and clip names to shared buffers. A play finds or makes the
 * clip's buffer, makes room if the voice limit is reached, then sets up and starts a new source.
 * The frame update frees sources that have stopped. OpenAL calls act on the current context, so
 * public methods switch to this backend's own before touching sources, buffers or the listener.
 */
#include "engine/audio/openal_backend.h"

#include <AL/al.h>
#include <AL/alc.h>

#include "engine/math/math.h"
#include "engine/platform/log.h"

namespace qv {

namespace {

void toAl(Vec3 v, ALfloat out[3]) {
  out[0] = v.x;
  out[1] = v.y;
  out[2] = -v.z;
}

std::string alErrorText(ALenum e) {
  switch (e) {
    case AL_INVALID_NAME: return "invalid name";
    case AL_INVALID_ENUM: return "invalid enum";
    case AL_INVALID_VALUE: return "invalid value";
    case AL_INVALID_OPERATION: return "invalid operation";
    case AL_OUT_OF_MEMORY: return "out of memory";
    default: return "error " + std::to_string(e);
  }
}

}  // namespace

std::unique_ptr<OpenAlBackend> OpenAlBackend::open(const std::string& deviceName, Log& log, std::string& error) {
  ALCdevice* device = alcOpenDevice(deviceName.empty() ? nullptr : deviceName.c_str());
  if (!device) {
    error = deviceName.empty() ? "no default sound device" : "no sound device \"" + deviceName + "\"";
    return nullptr;
  }
  ALCcontext* context = alcCreateContext(device, nullptr);
  if (!context) {
    error = "the sound device gave no context";
    // No backend owns the device yet, so it must be closed here; once constructed, the backend
    // closes both device and context.
    alcCloseDevice(device);
    return nullptr;
  }
  const ALCchar* opened = alcGetString(device, ALC_DEVICE_SPECIFIER);
  auto backend = std::unique_ptr<OpenAlBackend>(
      new OpenAlBackend(device, context, opened ? opened : deviceName, log));
  backend->makeCurrent();
  // The distance model belongs to the context, which must be current by now. With minDistance 1, a
  // sound 4 units away plays at a quarter of its volume.
  alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
  alGetError();
  return backend;
}

OpenAlBackend::OpenAlBackend(ALCdevice* device, ALCcontext* context, std::string deviceName, Log& log)
    : device_(device), context_(context), deviceName_(std::move(deviceName)), log_(log) {}

// Order matters: a buffer cannot be deleted while a source uses it, a context should not be
// current when destroyed, and the device closes last.
OpenAlBackend::~OpenAlBackend() {
  makeCurrent();
  for (auto& [id, source] : voices_) {
    alSourceStop(source);
    alDeleteSources(1, &source);
  }
  for (auto& [name, buffer] : buffers_) alDeleteBuffers(1, &buffer);
  alcMakeContextCurrent(nullptr);
  alcDestroyContext(context_);
  alcCloseDevice(device_);
}

// Each world may own a device; whichever is called makes its context current.
void OpenAlBackend::makeCurrent() const {
  if (alcGetCurrentContext() != context_) alcMakeContextCurrent(context_);
}

// Buffers are shared by clip name, so two clips with one name would play the same samples. A
// failure is not remembered: the next play tries again.
unsigned OpenAlBackend::bufferFor(const AudioClip& clip) {
  auto it = buffers_.find(clip.name);
  if (it != buffers_.end()) return it->second;
  ALuint buffer = 0;
  // OpenAL holds an error until it is read, so an old one is cleared first; the check below then
  // covers both calls.
  alGetError();
  alGenBuffers(1, &buffer);
  alBufferData(buffer, AL_FORMAT_MONO16, clip.samples.data(), ALsizei(clip.samples.size() * sizeof(int16_t)),
               clip.sampleRate);
  if (ALenum e = alGetError(); e != AL_NO_ERROR) {
    log_.warning("Sound clip \"" + clip.name + "\" could not be loaded: " + alErrorText(e));
    if (buffer) alDeleteBuffers(1, &buffer);
    return 0;
  }
  buffers_[clip.name] = buffer;
  return buffer;
}

// A flat sound is pinned to the listener: relative position zero and no rolloff. Blend 0.4 plays
// flat and 0.5 is fully placed, with nothing between.
void OpenAlBackend::applyParams(unsigned source, const VoiceParams& p) {
  alSourcef(source, AL_GAIN, p.volume);
  alSourcef(source, AL_PITCH, p.pitch);
  alSourcei(source, AL_LOOPING, p.loop ? AL_TRUE : AL_FALSE);
  const bool placed = p.spatialBlend >= 0.5f;
  alSourcei(source, AL_SOURCE_RELATIVE, placed ? AL_FALSE : AL_TRUE);
  ALfloat pos[3] = {0, 0, 0};
  if (placed) toAl(p.position, pos);
  alSourcefv(source, AL_POSITION, pos);
  alSourcef(source, AL_REFERENCE_DISTANCE, p.minDistance);
  alSourcef(source, AL_MAX_DISTANCE, p.maxDistance);
  alSourcef(source, AL_ROLLOFF_FACTOR, placed ? 1.0f : 0.0f);
}

// Needs this backend's context current, and leaves the iterator invalid.
void OpenAlBackend::release(std::map<VoiceId, unsigned>::iterator voice) {
  alSourceStop(voice->second);
  alDeleteSources(1, &voice->second);
  voices_.erase(voice);
}

// At 64 voices the lowest id that does not loop is released, even if still audible. When all of
// them loop it returns false and the new sound is refused.
bool OpenAlBackend::makeRoom() {
  if (voices_.size() < maxVoices) return true;
  for (auto it = voices_.begin(); it != voices_.end(); ++it) {
    ALint looping = AL_FALSE;
    alGetSourcei(it->second, AL_LOOPING, &looping);
    if (!looping) {
      release(it);
      return true;
    }
  }
  return false;
}

bool OpenAlBackend::play(VoiceId voice, const PlayRequest& request) {
  if (!request.clip) return false;
  makeCurrent();
  // Loaded before making room, so a clip that fails to load costs no other voice its place.
  const ALuint buffer = bufferFor(*request.clip);
  if (!buffer) return false;
  if (!makeRoom()) {
    log_.warning("Too many looping sounds: \"" + request.clip->name + "\" is not played");
    return false;
  }
  ALuint source = 0;
  alGetError();
  alGenSources(1, &source);
  if (ALenum e = alGetError(); e != AL_NO_ERROR) {
    log_.warning("No sound source for \"" + request.clip->name + "\": " + alErrorText(e));
    return false;
  }
  alSourcei(source, AL_BUFFER, ALint(buffer));
  applyParams(source, request.params);
  alSourcePlay(source);
  // A reused id would overwrite the old source's handle without releasing it.
  voices_[voice] = source;
  return true;
}

void OpenAlBackend::stop(VoiceId voice) {
  auto it = voices_.find(voice);
  if (it == voices_.end()) return;
  makeCurrent();
  release(it);
}

bool OpenAlBackend::isPlaying(VoiceId voice) const {
  auto it = voices_.find(voice);
  if (it == voices_.end()) return false;
  makeCurrent();
  ALint state = AL_STOPPED;
  alGetSourcei(it->second, AL_SOURCE_STATE, &state);
  // A finished voice reports false even before update removes it.
  return state == AL_PLAYING || state == AL_INITIAL;
}

void OpenAlBackend::setVoice(VoiceId voice, const VoiceParams& params) {
  auto it = voices_.find(voice);
  if (it == voices_.end()) return;
  makeCurrent();
  applyParams(it->second, params);
}

void OpenAlBackend::setListener(Vec3 position, Quat rotation, float volume) {
  makeCurrent();
  ALfloat pos[3];
  toAl(position, pos);
  alListenerfv(AL_POSITION, pos);
  // OpenAL expects six floats, the forward vector and then the up vector.
  ALfloat orientation[6];
  toAl(rotation * Vec3::forward(), orientation);
  toAl(rotation * Vec3::up(), orientation + 3);
  alListenerfv(AL_ORIENTATION, orientation);
  alListenerf(AL_GAIN, volume);
}

void OpenAlBackend::update(double) {
  makeCurrent();
  for (auto it = voices_.begin(); it != voices_.end();) {
    ALint state = AL_STOPPED;
    alGetSourcei(it->second, AL_SOURCE_STATE, &state);
    // Taken first because release erases the current entry. A looping source does not stop by
    // itself, so it stays until stopped or its loop is turned off.
    auto next = std::next(it);
    if (state == AL_STOPPED) release(it);
    it = next;
  }
}

}  // namespace qv
