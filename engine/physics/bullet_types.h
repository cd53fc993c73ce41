#pragma once
// Conversions between the engine's value types and Bullet's. Internal to the
// physics facility. Bullet's quaternion algebra matches ours component for
// component, so rotations cross over unchanged.
#include <cstring>

#include <btBulletDynamicsCommon.h>

#include "engine/math/types.h"

namespace qv::phys {

inline btVector3 toBt(Vec3 v) { return btVector3(v.x, v.y, v.z); }
inline btQuaternion toBt(Quat q) { return btQuaternion(q.x, q.y, q.z, q.w); }
inline Vec3 toQv(const btVector3& v) { return {float(v.x()), float(v.y()), float(v.z())}; }
inline Quat toQv(const btQuaternion& q) { return {float(q.x()), float(q.y()), float(q.z()), float(q.w())}; }

// A non-zero, normalised rotation; a degenerate quaternion counts as none.
inline btQuaternion safeRotation(Quat q) {
  btQuaternion r = toBt(q);
  btScalar len2 = r.length2();
  if (!(len2 > btScalar(1e-12)) || !std::isfinite(len2)) return btQuaternion::getIdentity();
  return r / btSqrt(len2);
}

// x, y and z alike bit for bit (a zero's sign included): work done for one
// holds for the other.
inline bool sameBits(const btVector3& a, const btVector3& b) {
  const float fa[3] = {float(a.x()), float(a.y()), float(a.z())}, fb[3] = {float(b.x()), float(b.y()), float(b.z())};
  return std::memcmp(fa, fb, sizeof fa) == 0;
}

// A pose as plain floats, compared bit for bit; no padding.
struct PoseBits {
  float basis[9], origin[3];
  static PoseBits of(const btTransform& t) {
    PoseBits out;
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) out.basis[3 * r + c] = float(t.getBasis()[r][c]);
    for (int i = 0; i < 3; ++i) out.origin[i] = float(t.getOrigin()[i]);
    return out;
  }
  bool operator==(const PoseBits& o) const { return std::memcmp(this, &o, sizeof(PoseBits)) == 0; }
};

inline bool finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace qv::phys
