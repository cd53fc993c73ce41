#pragma once
// Conversions between the engine's value types and Bullet's. Internal to the
// physics facility. Bullet's quaternion algebra matches ours component for
// component, so rotations cross over unchanged.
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

inline bool finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace qv::phys
