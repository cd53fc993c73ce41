#include "engine/audio/footsteps.h"

#include <cmath>

#include "engine/audio/audio_system.h"
#include "engine/core/scene_object.h"
#include "engine/core/world.h"

namespace qv {

void Footsteps::start() { last_ = object().position(); }

void Footsteps::lateUpdate() {
  const Vec3 now = object().position();
  const float dx = now.x - last_.x, dz = now.z - last_.z;
  last_ = now;
  const float moved = std::sqrt(dx * dx + dz * dz);
  if (!std::isfinite(moved) || moved > teleportDistance) {
    travelled_ = 0;
    return;
  }
  travelled_ += moved;
  if (strideLength <= 0 || travelled_ < strideLength) return;
  // One step however far the frame went: a slow frame does not stamp a burst.
  travelled_ = std::fmod(travelled_, strideLength);
  VoiceParams p;
  p.volume = volume;
  // Left and right feet sound a little apart; no draw from the world's generator.
  p.pitch = steps_ % 2 == 0 ? 1.0f : 0.93f;
  p.spatialBlend = 1;
  p.position = now;
  p.minDistance = minDistance;
  p.maxDistance = maxDistance;
  ++steps_;
  AudioSystem::of(world()).play(clip, p, object().name(), true);
}

}  // namespace qv
