#pragma once
// The view volume of a view-projection matrix as six planes (left, right,
// bottom, top, near, far), for culling whatever lies wholly outside it.
#include <cmath>

#include "engine/math/types.h"

namespace qv {

struct Frustum {
  Vec4 planes[6];  // normalised: a point's signed distance is dot(xyz, p) + w

  explicit Frustum(const Mat4& viewProjection) {
    auto row = [&](int r) {
      return Vec4{viewProjection(r, 0), viewProjection(r, 1), viewProjection(r, 2), viewProjection(r, 3)};
    };
    Vec4 r3 = row(3);
    for (int k = 0; k < 3; ++k) {
      Vec4 rk = row(k);
      planes[2 * k] = normalisedPlane({r3.x + rk.x, r3.y + rk.y, r3.z + rk.z, r3.w + rk.w});
      planes[2 * k + 1] = normalisedPlane({r3.x - rk.x, r3.y - rk.y, r3.z - rk.z, r3.w - rk.w});
    }
  }
  // sides: 4 tests only the side planes (what lies at any depth, like the sky).
  bool seesSphere(Vec3 c, float radius, int sides = 6) const {
    for (int i = 0; i < sides; ++i) {
      const Vec4& p = planes[i];
      if (p.x * c.x + p.y * c.y + p.z * c.z + p.w < -radius) return false;
    }
    return true;
  }

 private:
  static Vec4 normalisedPlane(Vec4 p) {
    float length = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
    return length > 0 ? Vec4{p.x / length, p.y / length, p.z / length, p.w / length} : p;
  }
};

}  // namespace qv
