/*
 * Scatters random directions over the unit sphere and turns each into a small quad facing the eye.
 * Sorting the stars by sky patch first makes each patch one unbroken run of vertices, which a view
 * can draw or skip as a whole. A second pass writes the quads and measures the sphere around each
 * patch that forEachVisibleRun tests against the frustum.
 */
#include "engine/render/star_field.h"

#include <algorithm>
#include <cmath>

#include "engine/math/math.h"
#include "engine/render/texture_gen.h"

namespace qv {

StarField StarField::make(int starCount, uint64_t seed) {
  struct Star {
    Vec3 direction;
    float size, brightness;
    int patch;
  };
  constexpr int grid = 4;  // patches along a cube face's side
  std::vector<Star> stars;
  texgen::Rng rng(seed);
  for (int i = 0; i < starCount; ++i) {
    Vec3 d = normalized(Vec3{rng.range(-1.0f, 1.0f), rng.range(-1.0f, 1.0f), rng.range(-1.0f, 1.0f)});
    // A direction that fails to normalize is dropped, not redrawn, so the field may hold fewer
    // than starCount stars.
    if (length(d) < 0.5f) continue;
    float size = rng.range(0.0012f, 0.0032f);
    float brightness = rng.range(0.35f, 1.0f);
    // The cube face the direction points at, and the cell of that face.
    float c[3] = {d.x, d.y, d.z};
    int axis = std::abs(c[0]) >= std::abs(c[1]) && std::abs(c[0]) >= std::abs(c[2]) ? 0
               : std::abs(c[1]) >= std::abs(c[2])                                   ? 1
                                                                                     : 2;
    auto cell = [&](float x) { return std::clamp(int((x / std::abs(c[axis]) + 1) * 0.5f * grid), 0, grid - 1); };
    int face = axis * 2 + (c[axis] < 0);
    // Patches number 0 to 95: a star straight along -z is on face 5, cells 2 and 2, so (5 * 4 + 2)
    // * 4 + 2 = 90.
    stars.push_back({d, size, brightness, (face * grid + cell(c[(axis + 1) % 3])) * grid + cell(c[(axis + 2) % 3])});
  }
  std::stable_sort(stars.begin(), stars.end(), [](const Star& a, const Star& b) { return a.patch < b.patch; });

  StarField field;
  for (size_t i = 0; i < stars.size();) {
    size_t end = i;
    Vec3 sum{0, 0, 0};
    while (end < stars.size() && stars[end].patch == stars[i].patch) sum = sum + stars[end++].direction;
    SkyPatch patch{uint32_t(field.vertices.size() / 4), uint32_t((end - i) * 6), normalized(sum), 0};
    for (; i < end; ++i) {
      const Star& star = stars[i];
      Vec3 d = star.direction;
      // Near the poles the helper axis changes to x, since a cross product with y would shrink
      // towards zero there.
      Vec3 u = normalized(cross(d, std::abs(d.y) < 0.9f ? Vec3{0, 1, 0} : Vec3{1, 0, 0}));
      Vec3 v = cross(d, u);
      float s = star.size;
      Vec3 corners[4] = {d - u * s - v * s, d + u * s - v * s, d + u * s + v * s, d - u * s + v * s};
      for (int k : {0, 1, 2, 0, 2, 3})
        field.vertices.insert(field.vertices.end(), {corners[k].x, corners[k].y, corners[k].z, star.brightness});
      // A quad's corner lies about 1.41 * s from its middle, so 1.5 * s covers it.
      patch.radius = std::max(patch.radius, length(d - patch.center) + s * 1.5f);
    }
    field.patches.push_back(patch);
  }
  return field;
}

}  // namespace qv
