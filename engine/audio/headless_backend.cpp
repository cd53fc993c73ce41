/*
 * Keeps a capped log of started sounds and a map of live voices timed by real time. play() adds to
 * both, while stop() and update() remove voices but leave the log alone. A voice counts as playing
 * for as long as its id is in the map.
 */
#include "engine/audio/headless_backend.h"

#include <algorithm>

namespace qv {

bool HeadlessAudioBackend::play(VoiceId voice, const PlayRequest& r) {
  if (!r.clip) return false;
  const VoiceParams& p = r.params;
  // Filled by position, so the order must match the fields of PlayRecord.
  plays_.push_back({r.clip->name, p.position, p.volume, p.pitch, p.spatialBlend, p.minDistance, p.maxDistance, p.loop,
                    r.oneShot, r.source, r.gameTime, r.frame});
  if (plays_.size() > maxRecords) plays_.pop_front();
  voices_[voice] = Voice{p, double(r.clip->lengthSeconds()), 0, r.realTime};
  return true;
}

bool HeadlessAudioBackend::isPlaying(VoiceId voice) const { return voices_.count(voice) != 0; }

void HeadlessAudioBackend::setVoice(VoiceId voice, const VoiceParams& params) {
  auto it = voices_.find(voice);
  if (it != voices_.end()) it->second.params = params;
}

void HeadlessAudioBackend::setListener(Vec3 position, Quat rotation, float volume) {
  listenerPosition_ = position;
  listenerRotation_ = rotation;
  listenerVolume_ = volume;
}

void HeadlessAudioBackend::update(double realTime) {
  for (auto it = voices_.begin(); it != voices_.end();) {
    Voice& v = it->second;
    // Half a second at pitch 2 plays one clip second; a clock that steps back adds nothing.
    v.played += std::max(0.0, realTime - v.lastTime) * v.params.pitch;
    v.lastTime = realTime;
    // The small tolerance ends a voice that rounding left just short of its length.
    it = !v.params.loop && v.played >= v.length - 1e-9 ? voices_.erase(it) : std::next(it);
  }
}

int HeadlessAudioBackend::countPlays(const std::string& clip) const {
  return int(std::count_if(plays_.begin(), plays_.end(), [&](const PlayRecord& r) { return r.clip == clip; }));
}

const VoiceParams* HeadlessAudioBackend::voice(VoiceId id) const {
  auto it = voices_.find(id);
  return it == voices_.end() ? nullptr : &it->second.params;
}

}  // namespace qv
