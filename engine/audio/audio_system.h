#pragma once
// A world's audio: its synthesised clips, the backend that plays them, the
// sound sources and the listener. Headless worlds record what would play;
// other worlds open the default OpenAL device and fall back to recording, with
// a warning, when there is none.
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/audio/backend.h"
#include "engine/audio/clip.h"
#include "engine/audio/headless_backend.h"
#include "engine/core/ref.h"

namespace qv {

class World;
class AudioSource;
class AudioListener;

class AudioSystem {
 public:
  explicit AudioSystem(World& world);
  ~AudioSystem();
  AudioSystem(const AudioSystem&) = delete;
  AudioSystem& operator=(const AudioSystem&) = delete;
  static AudioSystem& of(World& world);

  const ClipLibrary& clips() const { return clips_; }
  const AudioClip* clip(const std::string& name) const { return clips_.find(name); }

  AudioBackend& backend() { return *backend_; }
  // The recording backend while it is the one in use, else null.
  HeadlessAudioBackend* headless() { return headless_; }
  // Plays through an OpenAL device (empty name: the default one). When it
  // cannot be opened: a warning, and sounds are recorded instead. Sounds that
  // were playing stop either way.
  bool openDevice(const std::string& deviceName = "");
  void useHeadless();
  // Plays through this backend from now on (another platform's device, tests).
  void setBackend(std::unique_ptr<AudioBackend> backend);
  // Whether a person hears anything: false while sounds are only recorded
  // (a headless world, or no device could be opened).
  bool soundOn() const { return headless_ == nullptr; }

  // Master volume, 0..1.
  float volume = 1;

  // Starts a sound; 0 (with an error line, once per name) for an unknown clip.
  VoiceId play(const std::string& clip, const VoiceParams& params, const std::string& source, bool oneShot);
  void stop(VoiceId voice);
  bool isPlaying(VoiceId voice) const;

  // Called by the components themselves.
  void addSource(AudioSource& source);
  void addListener(AudioListener& listener);

 private:
  void step();

  World& world_;
  ClipLibrary clips_;
  std::unique_ptr<AudioBackend> backend_;
  HeadlessAudioBackend* headless_ = nullptr;
  VoiceId nextVoice_ = 1;
  std::vector<Ref<AudioSource>> sources_;
  std::vector<Ref<AudioListener>> listeners_;
  std::set<std::string> unknownClips_;
  bool warnedListeners_ = false;
  int hook_ = 0;
};

// A sound at a point of the world that plays once and is left alone.
VoiceId playClipAtPoint(World& world, const std::string& clip, Vec3 position, float volume = 1);
// A sound heard flat, wherever the listener is (menus, a match's result), once.
VoiceId playClipFlat(World& world, const std::string& clip, float volume = 1);

}  // namespace qv
