#pragma once
// Sound clips: mono 16-bit PCM, synthesised by code when a world's audio
// starts, so the game ships no sound files.
//
//   "beep" "beepHigh" "beepLow" "click"   short tones for devices and menus
//   "doorSlide"                            a sliding door panel
//   "downloadHum"                          loops seamlessly while data flows
//   "uploadChirp"                          a rising chirp
//   "footstep"                             one step
//   "success" "failure"                    jingles
//   "particleCrackle"                      sparks
//   "clothes"                              a rustle of changing clothes
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace qv {

struct AudioClip {
  std::string name;
  int sampleRate = 0;
  std::vector<int16_t> samples;  // mono
  bool loopable = false;         // ends where it begins, so a loop has no seam

  float lengthSeconds() const { return sampleRate > 0 ? float(samples.size()) / float(sampleRate) : 0.0f; }
};

class ClipLibrary {
 public:
  static constexpr int sampleRate = 44100;

  // Synthesises every clip.
  ClipLibrary();
  // Null for a name that is not a clip.
  const AudioClip* find(const std::string& name) const;
  const std::map<std::string, AudioClip>& all() const { return clips_; }

 private:
  std::map<std::string, AudioClip> clips_;
};

}  // namespace qv
