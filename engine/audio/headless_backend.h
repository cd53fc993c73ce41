#pragma once
// Plays nothing and records what would have played, for tests and headless
// worlds. A voice lasts its clip's length divided by its pitch (real time),
// or until stopped when it loops.
#include <deque>
#include <map>
#include <string>

#include "engine/audio/backend.h"

namespace qv {

struct PlayRecord {
  std::string clip;
  Vec3 position;
  float volume = 1;
  float pitch = 1;
  float spatialBlend = 0;
  float minDistance = 1;  // the fading with distance of a placed sound
  float maxDistance = 500;
  bool loop = false;
  bool oneShot = false;
  std::string source;  // empty for one-shots at a point
  double time = 0;     // game time
  int64_t frame = 0;
};

class HeadlessAudioBackend final : public AudioBackend {
 public:
  // The oldest records go once there are more than this many.
  static constexpr size_t maxRecords = 100000;

  const char* name() const override { return "headless"; }
  bool play(VoiceId voice, const PlayRequest& request) override;
  void stop(VoiceId voice) override { voices_.erase(voice); }
  bool isPlaying(VoiceId voice) const override;
  void setVoice(VoiceId voice, const VoiceParams& params) override;
  void setListener(Vec3 position, Quat rotation, float volume) override;
  void update(double realTime) override;

  // ---- what tests read ----
  const std::deque<PlayRecord>& plays() const { return plays_; }
  int countPlays(const std::string& clip) const;
  void clearPlays() { plays_.clear(); }
  size_t activeVoices() const { return voices_.size(); }
  // The current place of a playing voice (its source may have moved).
  const VoiceParams* voice(VoiceId id) const;
  Vec3 listenerPosition() const { return listenerPosition_; }
  Quat listenerRotation() const { return listenerRotation_; }
  float listenerVolume() const { return listenerVolume_; }

 private:
  struct Voice {
    VoiceParams params;
    double length = 0;    // clip seconds
    double played = 0;    // clip seconds played so far
    double lastTime = 0;  // real time of the last advance
  };
  std::map<VoiceId, Voice> voices_;
  std::deque<PlayRecord> plays_;
  Vec3 listenerPosition_;
  Quat listenerRotation_;
  float listenerVolume_ = 1;
};

}  // namespace qv
