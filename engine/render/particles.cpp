/*
 * Steps particles on the CPU: update passes the frame's time to simulate, which ages and moves the
 * live ones, removes the expired, then adds bursts and births from the rate. Each new particle
 * goes through birth, which holds the cap and takes its direction from the seeded generator.
 * Stopping ends the timed births only; simulate goes on moving what is alive.
 */
#include "engine/render/particles.h"

#include <algorithm>
#include <cmath>

#include "engine/core/scene_object.h"
#include "engine/core/world.h"
#include "engine/math/math.h"

namespace qv {

void ParticleSystem::awake() {
  rng_ = texgen::Rng(randomSeed);
  if (playOnAwake) play();
}

// Only a start from rest resets the cycle time and the owed births; a call while playing changes
// neither.
void ParticleSystem::play() {
  if (!playing_) {
    time_ = 0;
    emitDebt_ = 0;
  }
  playing_ = true;
}

void ParticleSystem::stop() { playing_ = false; }

void ParticleSystem::clear() { particles_.clear(); }

void ParticleSystem::birth() {
  if (int(particles_.size()) >= std::max(maxParticles, 0)) return;
  const float pi = 3.14159265f;
  // A direction inside the cone around the object's up axis.
  float spread = std::clamp(coneAngle, 0.0f, 180.0f) * pi / 180.0f;
  float theta = rng_.range(0.0f, spread);
  float phi = rng_.range(0.0f, 2 * pi);
  Vec3 local{std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi)};
  Particle p;
  p.position = object().position();
  p.velocity = object().rotation() * local * startSpeed;
  p.lifetime = std::max(startLifetime, 0.0f);
  p.size = startSize;
  p.color = startColor;
  particles_.push_back(p);
}

void ParticleSystem::emit(int count) {
  for (int i = 0; i < count; ++i) birth();
}

void ParticleSystem::simulate(float dt) {
  if (!(dt > 0)) return;
  Vec3 gravity = Vec3{0, -9.81f, 0} * gravityModifier;
  for (Particle& p : particles_) {
    p.age += dt;
    p.velocity += gravity * dt;
    p.position += p.velocity * dt;
  }
  // Removal comes first so the expired free room under maxParticles, and newborns are not aged by
  // this step.
  particles_.erase(std::remove_if(particles_.begin(), particles_.end(),
                                  [](const Particle& p) { return p.age >= p.lifetime; }),
                   particles_.end());
  if (!playing_) return;
  float before = time_;
  float after = time_ + dt;
  for (const ParticleBurst& b : bursts)
    if (b.time >= before && b.time < after) emit(b.count);
  // Owed births from the rate; the small allowance keeps a step of 0.02 s
  // (not exact in binary) from losing a particle to rounding.
  emitDebt_ += double(std::max(rateOverTime, 0.0f)) * double(dt);
  // At 10 per second and dt 0.02 a step owes 0.2, so the fifth step births one.
  int whole = int(std::floor(emitDebt_ + 1e-4));
  emitDebt_ -= double(whole);
  emit(whole);
  time_ = after;
  if (duration > 0 && time_ >= duration) {
    if (looping) time_ = std::fmod(time_, duration);
    else playing_ = false;
  }
}

void ParticleSystem::update() { simulate(world().time().deltaTime); }

}  // namespace qv
