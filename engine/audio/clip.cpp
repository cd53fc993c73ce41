/*
 * Builds the sound clips from a table of recipes. For each row the constructor makes a zeroed
 * buffer of the row's length, has the render function fill it with doubles, fades the ends unless
 * the clip loops, scales the peak and converts to 16-bit samples. Renderers may therefore add into
 * the buffer and go beyond full scale. Noise starts from the same seed in each renderer, so the
 * output is repeatable.
 */
#include "engine/audio/clip.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace qv {

namespace {

constexpr double twoPi = 6.283185307179586;
constexpr double rate = ClipLibrary::sampleRate;

using Buffer = std::vector<double>;

// A fixed-seed generator for noise: the same clips in every world and run,
// and the world's own random draws stay untouched.
class Noise {
 public:
  // The shift keeps the top 31 bits of the state; dividing by 2^30 gives 0 up to just under 2, so
  // the result can be -1 but stays below 1.
  double next() {  // -1..1
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return double(uint32_t(state_ >> 33)) / double(1u << 30) - 1.0;
  }
  double unit() { return (next() + 1) * 0.5; }  // 0..1
 private:
  uint64_t state_ = 0x2545F4914F6CDD1DULL;
};

// One-pole low-pass: cutoff in hertz.
class LowPass {
 public:
  // The share of the gap to the input closed per sample: a 400 Hz cutoff gives about 0.055. The
  // filter remembers its last output, so each noise stream needs its own and one call per sample.
  explicit LowPass(double cutoff) : a_(1 - std::exp(-twoPi * cutoff / rate)) {}
  double operator()(double x) { return y_ += a_ * (x - y_); }
 private:
  double a_;
  double y_ = 0;
};

size_t frames(double seconds) { return size_t(std::lround(seconds * rate)); }
double timeOf(size_t i) { return double(i) / rate; }

// Attack, then exponential decay with the given time constant.
double pluck(double t, double attack, double decay) {
  // Rounding a start time to a whole frame can leave the first t slightly negative.
  if (t < 0) return 0;
  if (t < attack) return t / attack;
  return std::exp(-(t - attack) / decay);
}

// Adds to what is there and rings to the end of the buffer, so later notes overlap earlier ones.
// The harmonic argument is the level of the octave above.
void tone(Buffer& out, double start, double hz, double gain, double decay, double harmonic = 0) {
  for (size_t i = frames(start); i < out.size(); ++i) {
    const double t = timeOf(i) - start;
    const double s = std::sin(twoPi * hz * t) + harmonic * std::sin(2 * twoPi * hz * t);
    out[i] += gain * pluck(t, 0.005, decay) * s;
  }
}

// A tone whose pitch glides exponentially from one frequency to another.
void sweep(Buffer& out, double fromHz, double toHz, double gain) {
  double phase = 0;
  const double len = double(out.size());
  for (size_t i = 0; i < out.size(); ++i) {
    // Equal times give equal ratios: 600 to 1800 Hz passes about 1039 Hz halfway, not 1200.
    const double hz = fromHz * std::pow(toHz / fromHz, double(i) / len);
    // Phase is summed step by step because the frequency changes; sin(twoPi * hz * t) would bend
    // the pitch away from hz.
    phase += twoPi * hz / rate;
    out[i] += gain * std::sin(phase);
  }
}

// The decay constant is a quarter of the clip, so a beep has faded to about 2% by its end,
// whatever its length.
void beep(Buffer& b, double hz) { tone(b, 0, hz, 0.6, double(b.size()) / rate / 4, 0.15); }

void click(Buffer& b) {
  Noise n;
  for (size_t i = 0; i < b.size(); ++i) {
    const double t = timeOf(i);
    b[i] = std::exp(-t / 0.006) * (0.5 * std::sin(twoPi * 2000 * t) + 0.3 * n.next());
  }
}

void doorSlide(Buffer& b) {
  Noise n;
  LowPass rumble(400), hiss(2500);
  double phase = 0;
  const double len = double(b.size());
  for (size_t i = 0; i < b.size(); ++i) {
    const double u = double(i) / len;
    const double hz = 180 + 80 * u;  // the motor speeds up
    phase += twoPi * hz / rate;
    const double noise = n.next();
    const double swell = std::sin(3.14159265 * u);
    b[i] = swell * (0.45 * rumble(noise) * 4 + 0.08 * hiss(noise) + 0.25 * std::sin(phase) +
                    0.1 * std::sin(2 * phase));
  }
}

void downloadHum(Buffer& b) {
  // Every partial and the tremolo fit a whole number of cycles into the clip.
  for (size_t i = 0; i < b.size(); ++i) {
    const double t = timeOf(i);
    const double tremolo = 0.8 + 0.2 * std::sin(twoPi * 4 * t);
    b[i] = 0.5 * tremolo *
           (std::sin(twoPi * 110 * t) + 0.5 * std::sin(twoPi * 220 * t) + 0.25 * std::sin(twoPi * 330 * t));
  }
}

void footstep(Buffer& b) {
  Noise n;
  LowPass soft(900);
  for (size_t i = 0; i < b.size(); ++i) {
    const double t = timeOf(i);
    b[i] = 0.7 * pluck(t, 0.003, 0.03) * std::sin(twoPi * 70 * t) + 0.6 * pluck(t, 0.001, 0.012) * soft(n.next()) * 3;
  }
}

void success(Buffer& b) {
  const double notes[] = {523.25, 659.25, 783.99, 1046.5};
  for (int k = 0; k < 4; ++k) tone(b, 0.12 * k, notes[k], 0.3, 0.12, 0.3);
}

void failure(Buffer& b) {
  const double notes[] = {392.0, 311.13, 261.63};
  for (int k = 0; k < 3; ++k) tone(b, 0.18 * k, notes[k], 0.35, 0.15, 0.5);
}

void particleCrackle(Buffer& b) {
  Noise n;
  // Sparse pops, thinning out as the sparks die.
  for (size_t i = 0; i < b.size(); ++i) {
    const double u = double(i) / double(b.size());
    // The chance is per sample: over 0.4 seconds (17640 samples) it averages 0.002, so about 35
    // pops.
    if (n.unit() < 0.004 * (1 - u)) {
      const double gain = 0.3 + 0.5 * n.unit();
      const size_t len = frames(0.004);
      for (size_t k = 0; k < len && i + k < b.size(); ++k)
        b[i + k] += gain * std::exp(-double(k) / double(len) * 4) * n.next();
    }
  }
}

void clothes(Buffer& b) {
  Noise n;
  LowPass low(3000), lower(600);
  const double len = double(b.size());
  for (size_t i = 0; i < b.size(); ++i) {
    const double u = double(i) / len;
    const double x = n.next();
    const double band = low(x) - lower(x);  // a band of noise, neither boom nor hiss
    const double swells = std::pow(std::sin(3.14159265 * u), 2) * (0.6 + 0.4 * std::sin(twoPi * 2 * u));
    b[i] = 1.6 * swells * band;
  }
}

// The render function gets a buffer already sized and zeroed. It is a plain function pointer, so a
// lambda here cannot capture. Names must be unique, since a later row would replace an earlier
// clip.
struct Recipe {
  const char* name;
  double seconds;
  bool loopable;
  void (*render)(Buffer&);
};

constexpr Recipe recipes[] = {
    {"beep", 0.15, false, [](Buffer& b) { beep(b, 880); }},
    {"beepHigh", 0.12, false, [](Buffer& b) { beep(b, 1320); }},
    {"beepLow", 0.2, false, [](Buffer& b) { beep(b, 440); }},
    {"click", 0.04, false, click},
    {"doorSlide", 0.9, false, doorSlide},
    {"downloadHum", 1.0, true, downloadHum},
    {"uploadChirp", 0.3, false, [](Buffer& b) { sweep(b, 600, 1800, 0.5); }},
    {"footstep", 0.15, false, footstep},
    {"success", 0.8, false, success},
    {"failure", 0.9, false, failure},
    {"particleCrackle", 0.4, false, particleCrackle},
    {"clothes", 0.5, false, clothes},
};

// Fades the ends of a one-off sound so it starts and stops without a click.
void fadeEnds(Buffer& b) {
  // Usually 176 samples; the half-length limit keeps the two fades from overlapping in a very
  // short clip.
  const size_t fade = std::min(frames(0.004), b.size() / 2);
  for (size_t i = 0; i < fade; ++i) {
    const double g = double(i) / double(fade);
    b[i] *= g;
    b[b.size() - 1 - i] *= g;
  }
}

// Brings every clip to the same loudness, comfortably below full scale.
void normalise(Buffer& b) {
  double peak = 0;
  for (double x : b) peak = std::max(peak, std::fabs(x));
  // A silent buffer stays as it is, which avoids dividing by zero.
  if (peak > 0)
    for (double& x : b) x *= 0.7 / peak;
}

std::vector<int16_t> toPcm(const Buffer& b) {
  std::vector<int16_t> out(b.size());
  for (size_t i = 0; i < b.size(); ++i)
    out[i] = int16_t(std::lround(std::clamp(b[i], -1.0, 1.0) * 32767.0));
  return out;
}

}  // namespace

ClipLibrary::ClipLibrary() {
  for (const Recipe& r : recipes) {
    Buffer buffer(frames(r.seconds), 0.0);
    r.render(buffer);
    // A fade would put a dip at a loop's seam. It comes before normalise so that the peak is
    // measured on the final shape.
    if (!r.loopable) fadeEnds(buffer);
    normalise(buffer);
    clips_[r.name] = AudioClip{r.name, sampleRate, toPcm(buffer), r.loopable};
  }
}

// The pointer refers into the map, so it is good only as long as the library lives.
const AudioClip* ClipLibrary::find(const std::string& name) const {
  auto it = clips_.find(name);
  return it == clips_.end() ? nullptr : &it->second;
}

}  // namespace qv
