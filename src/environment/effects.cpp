/*
 * Drives material and sound effects from component callbacks. The glow is applied once at start;
 * the sprite sheet runs a routine that moves the texture offset of a private material copy frame
 * by frame, from enabling until it ends or the component is disabled; the particle sound compares
 * live counts once per update.
 */
#include "src/environment/effects.h"

#include "engine/audio/audio_source.h"
#include "engine/core/scene_object.h"
#include "engine/core/world.h"
#include "engine/render/particles.h"
#include "engine/render/renderers.h"

// ---------------------------------------------------------------- glow

void HDRColorChange::start() {
  rend = object().getComponent<qv::Renderer>();
  qv::Material* m = rend ? rend->material(0) : nullptr;
  if (!m) {
    world().log().warning("HDRColorChange: the object has no renderer with a material to glow", object().name());
    return;
  }
  m->enableKeyword(qv::Material::emissionKeyword);
  m->setColor(qv::Material::emissionColorProperty, colorStart);
  qv::RenderSettings::setEmissive(*rend, colorStart);
  qv::RenderSettings::of(world()).updateEnvironment();
}

// ---------------------------------------------------------------- sprite sheet

qv::Renderer* AnimateSpriteSheet::renderer() const { return object().getComponent<qv::Renderer>(); }

void AnimateSpriteSheet::makeCopy() {
  qv::Renderer* r = renderer();
  // Both onEnable() and start() call this; the test keeps the first copy, along with the offset it
  // already has.
  if (!r || materialCopy) return;
  qv::Material* shared = r->sharedMaterial(0);
  materialCopy = shared ? std::make_shared<qv::Material>(*shared) : std::make_shared<qv::Material>();
  materialCopy->name += " (Sheet)";
  r->setMaterial(0, materialCopy);
}

void AnimateSpriteSheet::onEnable() {
  // The copy comes before the first frame, so the shared material (and every
  // other renderer that shows it) never takes this sheet's offsets.
  makeCopy();
  // Switching the component off and on again restarts the sheet; two passes
  // running side by side would show each other's frames.
  if (tiling_) stopRoutine(tiling_);
  tiling_ = startRoutine(UpdateTiling());
}

void AnimateSpriteSheet::onDisable() {
  if (tiling_) stopRoutine(tiling_);
  tiling_ = {};
}

void AnimateSpriteSheet::start() {
  makeCopy();
  // Each frame takes up 1/Columns by 1/Rows of the texture, 0.2 by 0.2 for a 5 × 5 sheet; the
  // guard keeps zero counts out of the division.
  if (materialCopy && Columns > 0 && Rows > 0)
    materialCopy->setTextureScale(qv::Material::mainTex, {1.0f / float(Columns), 1.0f / float(Rows)});
}

qv::Routine AnimateSpriteSheet::UpdateTiling() {
  if (Columns < 1 || Rows < 1) {
    world().log().warning("AnimateSpriteSheet: a sheet needs at least one column and one row", object().name());
    co_return;
  }
  if (!(FramesPerSecond > 0))
    world().log().warning("AnimateSpriteSheet: FramesPerSecond is not positive; the first frame stays",
                          object().name());
  while (true) {
    // The top row has the largest vertical offset: a 5 × 5 sheet starts at (0, 0.8) and ends at
    // (0.8, 0).
    for (int32_t r = Rows - 1; r >= 0; --r)
      for (int32_t k = 0; k < Columns; ++k) {
        if (qv::Renderer* rend = renderer())
          if (qv::Material* m = rend->sharedMaterial(0))
            m->setTextureOffset(qv::Material::mainTex, {float(k) / float(Columns), float(r) / float(Rows)});
        // 1 / 0 waits for ever: a sheet without a rate stays on its frame.
        co_await qv::wait::seconds(FramesPerSecond > 0 ? 1.0 / double(FramesPerSecond) : 1e30);
      }
    // Read after the last frame has had its full wait, so a change to RunOnce takes effect at the
    // end of the current pass.
    if (RunOnce) co_return;
  }
}

// ---------------------------------------------------------------- particle sound

void ParticleSound::awake() {
  source_ = object().getComponent<qv::AudioSource>();
  if (!source_) world().log().warning("ParticleSound: the object has no sound source", object().name());
  if (!emitter) emitter = object().getComponent<qv::ParticleSystem>();
}

void ParticleSound::update() {
  if (!emitter) return;
  int32_t live = emitter->particleCount();
  // Only a net rise sounds: going from 3 to 6 plays once, and a birth matched by a death in the
  // same frame plays nothing.
  if (particleNum < live && source_) {
    source_->clip = OnBirthSound;
    source_->play();
  }
  particleNum = live;
}
