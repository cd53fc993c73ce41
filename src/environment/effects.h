#pragma once
// Cosmetic effects of the station: glowing surfaces, sprite-sheet animations,
// sounds of particle births, and an empty screenshot marker. None of them
// touches the game rules.
#include <memory>
#include <string>

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/core/routine.h"
#include "engine/math/types.h"

namespace qv {
class AudioSource;
class Material;
class ParticleSystem;
class Renderer;
}  // namespace qv

// Makes its object's surface glow in colorStart and reports the glow to the
// real-time global illumination.
class HDRColorChange final : public qv::Component {
 public:
  qv::Color colorStart = qv::Color::white();
  qv::Ref<qv::Renderer> rend;

  void start() override;
};

// Plays a sprite sheet of Columns × Rows frames on its object's renderer, top
// row first, left to right.
class AnimateSpriteSheet final : public qv::Component {
 public:
  int32_t Columns = 5;
  int32_t Rows = 5;
  float FramesPerSecond = 10;
  bool RunOnce = true;  // stop on the last frame instead of repeating
  std::shared_ptr<qv::Material> materialCopy;

  // The length of one pass.
  float RunTimeInSeconds() const { return (1 / FramesPerSecond) * float(Columns * Rows); }

  void onEnable() override;
  void onDisable() override;
  void start() override;

 private:
  qv::Routine UpdateTiling();
  qv::Renderer* renderer() const;
  // The renderer's own copy of its material, made once.
  void makeCopy();
  qv::RoutineHandle tiling_;
};

// Plays OnBirthSound whenever the emitter has more live particles than in the
// frame before.
class ParticleSound final : public qv::Component {
 public:
  std::string OnBirthSound;           // a clip name
  qv::Ref<qv::ParticleSystem> emitter;  // the particle system of this object when not set
  int32_t particleNum = 0;

  void awake() override;
  void update() override;

 private:
  qv::Ref<qv::AudioSource> source_;
};

// Marks a camera from which screenshots were taken while making the game's
// pictures; it does nothing in the game.
class TakeScreenshot final : public qv::Component {};
