#pragma once
// A particle system: particles born at a rate and in bursts from a cone, moved
// by their speed and gravity, dying at the end of their lifetime. Simulated on
// the CPU in the frame callback (deterministic under its seed); a backend
// draws the live particles as camera-facing quads of the first material.
#include <cstdint>
#include <vector>

#include "engine/math/types.h"
#include "engine/render/renderers.h"
#include "engine/render/texture_gen.h"

namespace qv {

struct Particle {
  Vec3 position;  // world space
  Vec3 velocity;
  float age = 0;
  float lifetime = 1;
  float size = 1;
  Color color = Color::white();
};

struct ParticleBurst {
  float time = 0;  // seconds into each cycle
  int count = 0;
};

class ParticleSystem final : public Renderer {
 public:
  float duration = 5;  // one cycle, seconds
  bool looping = true;
  bool playOnAwake = true;
  float startLifetime = 5;
  float startSpeed = 5;
  float startSize = 1;
  Color startColor = Color::white();
  float gravityModifier = 0;
  float rateOverTime = 10;  // particles per second
  int maxParticles = 1000;
  float coneAngle = 25;  // degrees around the object's up axis
  std::vector<ParticleBurst> bursts;
  uint32_t randomSeed = 1;

  void play();
  void stop();  // no new particles; the live ones finish their lives
  void clear();
  // Births count particles at once (within maxParticles).
  void emit(int count);
  bool isPlaying() const { return playing_; }
  int particleCount() const { return int(particles_.size()); }
  const std::vector<Particle>& particles() const { return particles_; }
  float time() const { return time_; }

  // Advances the simulation by dt seconds; the frame callback calls it.
  void simulate(float dt);

  void awake() override;
  void update() override;

 private:
  void birth();
  std::vector<Particle> particles_;
  texgen::Rng rng_{1};
  bool playing_ = false;
  float time_ = 0;       // within the current cycle
  double emitDebt_ = 0;  // fractional particles owed by the rate
};

}  // namespace qv
