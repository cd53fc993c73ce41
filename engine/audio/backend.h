#pragma once
// What plays sounds: a headless recorder (the default in headless worlds and
// the fallback when no device opens) or an OpenAL device. The audio system
// names each playing sound by a voice id; ids are never reused.
#include <cstdint>
#include <string>

#include "engine/audio/clip.h"
#include "engine/math/types.h"

namespace qv {

using VoiceId = uint64_t;  // 0 names no voice

struct VoiceParams {
  float volume = 1;        // 0..1
  float pitch = 1;         // playback rate, > 0
  bool loop = false;
  float spatialBlend = 0;  // 0 heard flat (menus), 1 placed at position; 0.5 and above count as placed
  Vec3 position;           // world space
  float minDistance = 1;   // full volume up to here, then fading with distance
  float maxDistance = 500; // no further fading beyond here
};

// Keeps voice parameters in the ranges every backend can play.
VoiceParams sanitized(VoiceParams p);

struct PlayRequest {
  const AudioClip* clip = nullptr;
  VoiceParams params;
  std::string source;    // name of the sounding object; empty for one-shots at a point
  bool oneShot = false;  // playClipAtPoint
  double gameTime = 0;
  int64_t frame = 0;
  double realTime = 0;
};

class AudioBackend {
 public:
  virtual ~AudioBackend() = default;
  virtual const char* name() const = 0;
  // False when the sound could not start.
  virtual bool play(VoiceId voice, const PlayRequest& request) = 0;
  virtual void stop(VoiceId voice) = 0;
  virtual bool isPlaying(VoiceId voice) const = 0;
  // Follows a playing voice's source: position, volume, pitch.
  virtual void setVoice(VoiceId voice, const VoiceParams& params) = 0;
  virtual void setListener(Vec3 position, Quat rotation, float volume) = 0;
  // Once a frame: retires finished voices.
  virtual void update(double realTime) = 0;
};

}  // namespace qv
