#pragma once
// Sound components: a source on a scene object, and the listener (on the
// camera) whose place and facing the world is heard from.
#include <string>

#include "engine/audio/backend.h"
#include "engine/core/component.h"

namespace qv {

class AudioSource final : public Component {
 public:
  std::string clip;         // a clip name of the ClipLibrary
  float volume = 1;
  float pitch = 1;
  bool loop = false;
  float spatialBlend = 0;   // 0 flat, 1 placed at the object
  bool playOnAwake = true;  // plays whenever the source becomes enabled
  float minDistance = 1;
  float maxDistance = 500;

  // Plays the clip from its beginning (stopping what this source played).
  void play();
  void stop();
  bool isPlaying() const;
  // The parameters of this source's voice now.
  VoiceParams voiceParams() const;
  VoiceId voice() const { return voice_; }

  void awake() override;
  void onEnable() override;
  void onDisable() override;

 private:
  VoiceId voice_ = 0;
};

// The first enabled listener hears; a scene has one, on its active camera.
class AudioListener final : public Component {
 public:
  void awake() override;
};

}  // namespace qv
