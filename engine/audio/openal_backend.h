#pragma once
// Plays sounds on an OpenAL device. Clips become buffers on their first play;
// each voice is one source. The engine is left-handed and OpenAL right-handed,
// so z flips on the way in.
#include <map>
#include <memory>
#include <string>

#include <AL/alc.h>

#include "engine/audio/backend.h"

namespace qv {

class Log;

class OpenAlBackend final : public AudioBackend {
 public:
  // Sources at once; a new sound beyond this takes the place of the oldest
  // sound that does not loop.
  static constexpr size_t maxVoices = 64;

  // Opens a device by name (empty: the system's default). Null, with the
  // reason in error, when no device or context can be had.
  static std::unique_ptr<OpenAlBackend> open(const std::string& deviceName, Log& log, std::string& error);
  ~OpenAlBackend() override;
  OpenAlBackend(const OpenAlBackend&) = delete;
  OpenAlBackend& operator=(const OpenAlBackend&) = delete;

  const char* name() const override { return "OpenAL"; }
  const std::string& deviceName() const { return deviceName_; }
  bool play(VoiceId voice, const PlayRequest& request) override;
  void stop(VoiceId voice) override;
  bool isPlaying(VoiceId voice) const override;
  void setVoice(VoiceId voice, const VoiceParams& params) override;
  void setListener(Vec3 position, Quat rotation, float volume) override;
  void update(double realTime) override;

  size_t activeVoices() const { return voices_.size(); }
  size_t bufferCount() const { return buffers_.size(); }

 private:
  OpenAlBackend(ALCdevice* device, ALCcontext* context, std::string deviceName, Log& log);
  void makeCurrent() const;
  // The clip's buffer, made on first use; 0 when it could not be made.
  unsigned bufferFor(const AudioClip& clip);
  void applyParams(unsigned source, const VoiceParams& params);
  void release(std::map<VoiceId, unsigned>::iterator voice);
  bool makeRoom();

  ALCdevice* device_;
  ALCcontext* context_;
  std::string deviceName_;
  Log& log_;
  std::map<std::string, unsigned> buffers_;  // by clip name
  std::map<VoiceId, unsigned> voices_;       // voice ids grow, so this is oldest first
};

}  // namespace qv
