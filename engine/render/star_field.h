#pragma once
// The stars of the sky: a few thousand small quads on the unit sphere around
// the eye, made once from a seed and kept by patches of the sky (a grid on
// each face of a cube around the eye), so a view submits only the patches it
// looks into.
#include <cstdint>
#include <vector>

#include "engine/math/types.h"
#include "engine/render/frustum.h"

namespace qv {

struct SkyPatch {
  uint32_t first = 0, count = 0;  // vertices
  Vec3 center;                     // a direction, and the radius around it that holds the patch's stars
  float radius = 0;
};

struct StarField {
  // Six vertices a star (two triangles), each a direction and a brightness,
  // patch after patch.
  std::vector<float> vertices;
  std::vector<SkyPatch> patches;

  static StarField make(int stars, uint64_t seed);

  // Calls draw(first, count) for each run of vertices in the patches that a
  // view (its projection times its rotation alone) may see; neighbouring
  // patches make one run.
  template <class Draw>
  void forEachVisibleRun(const Mat4& viewRotationProjection, Draw&& draw) const {
    const Frustum view(viewRotationProjection);
    uint32_t first = 0, count = 0;
    for (const SkyPatch& patch : patches) {
      if (!view.seesSphere(patch.center, patch.radius, 4)) continue;  // the sky lies at every depth
      if (count > 0 && first + count != patch.first) {
        draw(first, count);
        count = 0;
      }
      if (count == 0) first = patch.first;
      count += patch.count;
    }
    if (count > 0) draw(first, count);
  }
};

}  // namespace qv
