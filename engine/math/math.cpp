/*
 * Implements the engine's math on plain value types: scalar rounding and wrapping, vectors,
 * quaternions, colours and 4x4 matrices. No state is kept between calls, so results depend on the
 * arguments alone. The later sections build on the earlier ones: angle helpers wrap through
 * repeat, look-at views go through lookRotation and a rotation matrix, and colour bytes go through
 * roundToInt. Degenerate input mostly gets a fixed fallback instead of NaN: a zero vector, the
 * identity rotation or a zero matrix. Matrices act on column vectors, so in a product the
 * right-hand factor is applied first, for quaternions as well.
 */
#include "engine/math/math.h"

#include <climits>
#include <cstring>
#include <glm/glm.hpp>
#include <glm/gtc/type_ptr.hpp>

namespace qv {

namespace {

// Double versions for euler, angleAxis and eulerAngles, which do their trigonometry in double and
// round to float only at the end.
constexpr double kDeg2RadD = 3.14159265358979323846 / 180.0;
constexpr double kRad2DegD = 180.0 / 3.14159265358979323846;

// Most rotations leave two angles at zero, whose sine (of the same sign) and
// cosine need no library call.
void halfSinCos(double half, double& s, double& c) {
  if (half == 0) {
    s = half;
    c = 1;
  } else {
    s = std::sin(half);
    c = std::cos(half);
  }
}

// An integral float as an int, saturating instead of overflowing.
int saturateToInt(float integral) {
  if (std::isnan(integral)) return 0;
  // INT_MAX has no exact float, so the test is against 2^31, the first float that no longer fits.
  // The lower bound -2^31 does fit, hence the strict comparison there.
  if (integral >= 2147483648.0f) return INT_MAX;
  if (integral < -2147483648.0f) return INT_MIN;
  return static_cast<int>(integral);
}

// Degrees wrapped into [0, 360), without -0 and without rounding up to 360.
float wrapDegrees(double degrees) {
  // fmod keeps the sign of its input, so negatives are shifted up: -30 becomes 330. A tiny
  // negative such as -1e-6 becomes 359.999999, which rounds to 360 as a float and is then returned
  // as 0. Adding 0.0f turns -0 into +0.
  double d = std::fmod(degrees, 360.0);
  if (d < 0) d += 360.0;
  float f = static_cast<float>(d) + 0.0f;
  return f >= 360.0f ? 0.0f : f;
}

// Rotation whose columns are the unit basis vectors r, u, f.
Quat fromBasis(Vec3 r, Vec3 u, Vec3 f) {
  const float m00 = r.x, m10 = r.y, m20 = r.z;
  const float m01 = u.x, m11 = u.y, m21 = u.z;
  const float m02 = f.x, m12 = f.y, m22 = f.z;
  const float trace = m00 + m11 + m22;
  Quat q;
  // Each branch takes the square root for a component known to be well away from zero, because the
  // other three are divided by it. For the identity matrix the trace is 3, s is 0.25 and w comes
  // out as 1.
  if (trace > 0) {
    float s = 0.5f / std::sqrt(trace + 1.0f);
    q = {(m21 - m12) * s, (m02 - m20) * s, (m10 - m01) * s, 0.25f / s};
  } else if (m00 > m11 && m00 > m22) {
    float s = 2.0f * std::sqrt(1.0f + m00 - m11 - m22);
    q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
  } else if (m11 > m22) {
    float s = 2.0f * std::sqrt(1.0f + m11 - m00 - m22);
    q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
  } else {
    float s = 2.0f * std::sqrt(1.0f + m22 - m00 - m11);
    q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
  }
  // Takes out the rounding error left in the basis vectors and the square root.
  return normalized(q);
}

}  // namespace

// ---------------------------------------------------------------- scalars

float roundHalfEven(float value) {
  if (!std::isfinite(value)) return value;
  const float lower = std::floor(value);
  const float fraction = value - lower;  // exact for floats
  if (fraction > 0.5f) return lower + 1.0f;
  if (fraction < 0.5f) return lower;
  // A tie goes to the even neighbour: 2.5 gives 2, 3.5 gives 4, and -2.5 has lower -3, which is
  // odd, so it gives -2.
  return std::fmod(lower, 2.0f) == 0.0f ? lower : lower + 1.0f;
}

int roundToInt(float value) { return saturateToInt(roundHalfEven(value)); }
int floorToInt(float value) { return saturateToInt(std::floor(value)); }
int ceilToInt(float value) { return saturateToInt(std::ceil(value)); }

// Returns target itself once within reach, so repeated calls arrive exactly and never overshoot. A
// negative maxDelta moves away from target.
float moveTowards(float current, float target, float maxDelta) {
  if (std::fabs(target - current) <= maxDelta) return target;
  return current + sign(target - current) * maxDelta;
}

// floor rather than truncation makes negative t wrap upwards: repeat(-1, 360) is 359. Rounding can
// still yield length itself, so callers that need a half-open range must handle that end. The
// negated test also sends a NaN length to 0.
float repeat(float t, float length) {
  if (!(length > 0)) return 0.0f;
  return clamp(t - std::floor(t / length) * length, 0.0f, length);
}

// Folds a sawtooth of period 2 * length into a triangle wave: for t = 5 and length = 3, repeat
// gives 5 and the result is 3 - |5 - 3| = 1.
float pingPong(float t, float length) {
  t = repeat(t, length * 2.0f);
  return length - std::fabs(t - length);
}

// The shortest signed turn, above -180 and up to 180: from 350 to 10, repeat(-340, 360) is 20. An
// exact half turn comes out as +180.
float deltaAngle(float current, float target) {
  float delta = repeat(target - current, 360.0f);
  if (delta > 180.0f) delta -= 360.0f;
  return delta;
}

// The result is not wrapped: going from 350 to 10 with t = 1 gives 370.
float lerpAngle(float a, float b, float t) { return a + deltaAngle(a, b) * clamp01(t); }

// Within reach, target is returned as passed; otherwise the step runs along the unwrapped line, so
// the result may leave 0 to 360. From 350 towards 10 by 15 gives 365.
float moveTowardsAngle(float current, float target, float maxDelta) {
  const float delta = deltaAngle(current, target);
  if (-maxDelta < delta && delta < maxDelta) return target;
  return moveTowards(current, current + delta, maxDelta);
}

// Eases with 3t^2 - 2t^3, whose slope is zero at both ends: t = 0.25 becomes 0.15625.
float smoothStep(float from, float to, float t) {
  t = clamp01(t);
  t = -2.0f * t * t * t + 3.0f * t * t;
  return to * t + from * (1.0f - t);
}

// ---------------------------------------------------------------- vectors

Vec2 normalized(Vec2 v) {
  const float len = length(v);
  return len > 1e-5f ? v / len : Vec2{};
}

// Vectors of length 1e-5 or less become exactly zero. angleAxis, lookRotation and fromToRotation
// compare with zero to detect a missing direction, so keep that result exact.
Vec3 normalized(Vec3 v) {
  const float len = length(v);
  return len > 1e-5f ? v / len : Vec3::zero();
}

Vec3 moveTowards(Vec3 current, Vec3 target, float maxDistance) {
  const Vec3 toTarget = target - current;
  const float sqrDist = sqrLength(toTarget);
  // Squaring would lose the sign of a negative maxDistance, which moves away from target, so the
  // sign is checked first. The zero test prevents a division by zero below.
  if (sqrDist == 0 || (maxDistance >= 0 && sqrDist <= maxDistance * maxDistance)) return target;
  return current + toTarget / std::sqrt(sqrDist) * maxDistance;
}

// Dividing by the squared length means onNormal need not be a unit vector.
Vec3 project(Vec3 v, Vec3 onNormal) {
  const float sqrLen = sqrLength(onNormal);
  if (sqrLen < minPositiveFloat) return Vec3::zero();
  return onNormal * (dot(v, onNormal) / sqrLen);
}

Vec3 projectOnPlane(Vec3 v, Vec3 planeNormal) { return v - project(v, planeNormal); }

// Needs a unit normal, as nothing here divides by its length. Direction (1, -1, 0) on normal (0,
// 1, 0) has dot -1 and gives (1, 1, 0).
Vec3 reflect(Vec3 direction, Vec3 normal) {
  return direction - normal * (2.0f * dot(normal, direction));
}

float angle(Vec3 from, Vec3 to) {
  // atan2 keeps small angles precise where acos of the dot would not.
  if (sqrLength(from) * sqrLength(to) < 1e-30f) return 0.0f;
  // Both arguments carry the same factor |from| * |to|, which cancels, so the inputs need not be
  // normalized. The result lies between 0 and 180.
  return std::atan2(length(cross(from, to)), dot(from, to)) * rad2deg;
}

// The axis only decides the sign; the size is the full angle between the vectors, not the angle
// seen along the axis.
float signedAngle(Vec3 from, Vec3 to, Vec3 axis) {
  return angle(from, to) * sign(dot(axis, cross(from, to)));
}

Vec3 clampMagnitude(Vec3 v, float maxLength) {
  if (sqrLength(v) > maxLength * maxLength) return normalized(v) * maxLength;
  return v;
}

bool approximately(Vec3 a, Vec3 b) {
  return approximately(a.x, b.x) && approximately(a.y, b.y) && approximately(a.z, b.z);
}

// ---------------------------------------------------------------- quaternions

Quat operator*(Quat a, Quat b) {
  return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
          a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
          a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,
          a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

// Expands q * v * inverse(q) into two cross products. It holds only for a unit q, which is not
// enforced here.
Vec3 operator*(Quat q, Vec3 v) {
  const Vec3 u{q.x, q.y, q.z};
  const Vec3 t = cross(u, v) * 2.0f;
  return v + t * q.w + cross(u, t);
}

// Dividing the conjugate by the squared length makes this correct for non-unit q too. The negated
// comparison also catches NaN.
Quat inverse(Quat q) {
  const float n = dot(q, q);
  if (!(n > 0) || !std::isfinite(n)) return Quat::identity();
  return {-q.x / n, -q.y / n, -q.z / n, q.w / n};
}

Quat normalized(Quat q) {
  const float mag = std::sqrt(dot(q, q));
  if (!(mag > 0) || !std::isfinite(mag)) return Quat::identity();
  return {q.x / mag, q.y / mag, q.z / mag, q.w / mag};
}

float angle(Quat a, Quat b) {
  const Quat r = normalized(inverse(normalized(a)) * normalized(b));
  const float vecLen = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z);
  // q and -q are the same rotation; taking |w| picks the shorter turn, so the result stays within
  // 0 to 180.
  return 2.0f * std::atan2(vecLen, std::fabs(r.w)) * rad2deg;
}

Quat angleAxis(float degrees, Vec3 axis) {
  const Vec3 a = normalized(axis);
  if (a == Vec3::zero()) return Quat::identity();
  const double half = degrees * kDeg2RadD * 0.5;
  const float s = static_cast<float>(std::sin(half));
  return {a.x * s, a.y * s, a.z * s, static_cast<float>(std::cos(half))};
}

void toAngleAxis(Quat q, float& degrees, Vec3& axis) {
  q = normalized(q);
  // Flipping to w >= 0 limits the angle to 180: 270 degrees about an axis comes back as 90 about
  // the opposite axis.
  if (q.w < 0) q = {-q.x, -q.y, -q.z, -q.w};
  const float vecLen = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z);
  degrees = 2.0f * std::atan2(vecLen, q.w) * rad2deg;
  axis = vecLen > 1e-7f ? Vec3{q.x / vecLen, q.y / vecLen, q.z / vecLen} : Vec3::right();
}

// Applied to a vector, the z turn acts first, then x, then y. eulerAngles reads the same order
// back, so the two must change together.
Quat euler(float x, float y, float z) {
  // Ry * Rx * Rz written out, with the half-angle trigonometry in double.
  const double hx = x * kDeg2RadD * 0.5, hy = y * kDeg2RadD * 0.5, hz = z * kDeg2RadD * 0.5;
  double sx, cx, sy, cy, sz, cz;
  halfSinCos(hx, sx, cx);
  halfSinCos(hy, sy, cy);
  halfSinCos(hz, sz, cz);
  // Ry * Rx = (cy sx, sy cx, -sy sx, cy cx); then times Rz = (0, 0, sz, cz).
  const double ax = cy * sx, ay = sy * cx, az = -sy * sx, aw = cy * cx;
  return {static_cast<float>(ax * cz + ay * sz), static_cast<float>(ay * cz - ax * sz),
          static_cast<float>(aw * sz + az * cz), static_cast<float>(aw * cz - az * sz)};
}

Vec3 eulerAngles(Quat q) {
  // Read the angles off the rotation matrix M = Ry * Rx * Rz, in double.
  double x = q.x, y = q.y, z = q.z, w = q.w;
  const double n = std::sqrt(x * x + y * y + z * z + w * w);
  if (!(n > 0) || !std::isfinite(n)) return Vec3::zero();
  x /= n, y /= n, z /= n, w /= n;
  const double m00 = 1 - 2 * (y * y + z * z);
  const double m02 = 2 * (x * z + w * y);
  const double m10 = 2 * (x * y + w * z);
  const double m11 = 1 - 2 * (x * x + z * z);
  const double m12 = 2 * (y * z - w * x);
  const double m20 = 2 * (x * z - w * y);
  const double m22 = 1 - 2 * (x * x + y * y);
  const double cosPitch = std::sqrt(m02 * m02 + m22 * m22);
  // cosPitch is a square root and never negative, so pitch stays within -90 to 90 before wrapping.
  // euler(120, 0, 0) therefore reads back as the equivalent (60, 180, 180).
  const double pitch = std::atan2(-m12, cosPitch);
  double yaw, roll;
  // Near straight up or down yaw and roll turn about the same axis; the
  // float noise of q decides their split there, so give it all to yaw.
  if (cosPitch > 1e-6) {
    yaw = std::atan2(m02, m22);
    roll = std::atan2(m10, m11);
  } else {
    // With roll taken as 0, m00 is cos(yaw) and m20 is -sin(yaw). m02 and m22 both carry the
    // vanishing cosine of the pitch and would give only noise.
    yaw = std::atan2(-m20, m00);
    roll = 0;
  }
  return {wrapDegrees(pitch * kRad2DegD), wrapDegrees(yaw * kRad2DegD),
          wrapDegrees(roll * kRad2DegD)};
}

Quat lookRotation(Vec3 forward, Vec3 up) {
  const Vec3 f = normalized(forward);
  if (f == Vec3::zero()) return Quat::identity();
  const Vec3 side = cross(up, f);
  if (length(side) < 1e-6f) return fromToRotation(Vec3::forward(), f);  // up along forward
  const Vec3 r = normalized(side);
  // up only fixes the roll and need not be perpendicular to forward; the true up column is rebuilt
  // from f and r.
  return fromBasis(r, cross(f, r), f);
}

Quat fromToRotation(Vec3 from, Vec3 to) {
  const Vec3 a = normalized(from), b = normalized(to);
  if (a == Vec3::zero() || b == Vec3::zero()) return Quat::identity();
  const float d = dot(a, b);
  if (d < -1.0f + 1e-6f) {
    // Opposite directions: half a turn about any axis perpendicular to a.
    Vec3 axis = cross(Vec3::right(), a);
    // The cross product with right vanishes when a lies along right, so up is used instead.
    if (sqrLength(axis) < 1e-6f) axis = cross(Vec3::up(), a);
    return angleAxis(180.0f, axis);
  }
  const Vec3 c = cross(a, b);
  // The cross product has length sin(angle) and w is 1 + cos(angle), which normalizing turns into
  // the half-angle sine and cosine. At 90 degrees both are 1 and become 0.7071. Near 180 both
  // vanish, hence the separate branch above.
  return normalized(Quat{c.x, c.y, c.z, 1.0f + d});
}

Quat slerpUnclamped(Quat a, Quat b, float t) {
  a = normalized(a);
  b = normalized(b);
  float d = dot(a, b);
  // b and -b are the same rotation; negating takes the shorter arc.
  if (d < 0) {
    b = {-b.x, -b.y, -b.z, -b.w};
    d = -d;
  }
  // For nearly equal rotations sinTheta approaches zero and the weights below would divide by it;
  // over so small an arc the straight blend is close enough.
  if (d > 0.9995f) return lerpUnclamped(a, b, t);
  const float theta = std::acos(std::min(d, 1.0f));
  const float sinTheta = std::sin(theta);
  const float wa = std::sin((1.0f - t) * theta) / sinTheta;
  const float wb = std::sin(t * theta) / sinTheta;
  return normalized(Quat{a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb,
                         a.w * wa + b.w * wb});
}

Quat slerp(Quat a, Quat b, float t) { return slerpUnclamped(a, b, clamp01(t)); }

// Blends along the chord and normalizes back to unit length, so the turning speed is not quite
// even over t, unlike slerp.
Quat lerpUnclamped(Quat a, Quat b, float t) {
  if (dot(a, b) < 0) b = {-b.x, -b.y, -b.z, -b.w};
  return normalized(Quat{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t,
                         a.w + (b.w - a.w) * t});
}

Quat lerp(Quat a, Quat b, float t) { return lerpUnclamped(a, b, clamp01(t)); }

Quat rotateTowards(Quat from, Quat to, float maxDegrees) {
  const float total = angle(from, to);
  // Equal rotations would divide by zero below. When the step covers the whole angle, to is
  // returned as passed; otherwise a step of 30 out of 90 degrees gives t = 1/3.
  if (total == 0.0f) return to;
  const float t = std::min(1.0f, maxDegrees / total);
  if (t >= 1.0f) return to;
  return slerpUnclamped(from, to, t);
}

// ---------------------------------------------------------------- colours

Color32 toColor32(Color c) {
  auto byte = [](float v) {
    return static_cast<std::uint8_t>(clamp(roundToInt(clamp01(v) * 255.0f), 0, 255));
  };
  return {byte(c.r), byte(c.g), byte(c.b), byte(c.a)};
}

Color toColor(Color32 c) { return {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f}; }

Color hsvToRgb(float h, float s, float v) {
  s = clamp01(s);
  if (s == 0.0f) return {v, v, v, 1};
  const float h6 = repeat(h, 1.0f) * 6.0f;
  // repeat may return 1 itself, making h6 equal 6; the clamp then picks sector 5 with f = 1, the
  // same red as hue 0. Hue 1/3 gives sector 2 with f = 0, pure green at full s and v.
  const int sector = clamp(floorToInt(h6), 0, 5);
  const float f = h6 - static_cast<float>(sector);
  const float p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
  switch (sector) {
    case 0: return {v, t, p, 1};
    case 1: return {q, v, p, 1};
    case 2: return {p, v, t, 1};
    case 3: return {p, q, v, 1};
    case 4: return {t, p, v, 1};
    default: return {v, p, q, 1};
  }
}

void rgbToHsv(Color c, float& h, float& s, float& v) {
  const float hi = std::max({c.r, c.g, c.b});
  const float lo = std::min({c.r, c.g, c.b});
  const float delta = hi - lo;
  v = hi;
  s = hi > 0 ? delta / hi : 0.0f;
  // Greys have no hue and would divide by zero below, so hue is reported as 0.
  if (delta <= 0) {
    h = 0;
    return;
  }
  float sector;
  if (hi == c.r) sector = (c.g - c.b) / delta;
  else if (hi == c.g) sector = 2.0f + (c.b - c.r) / delta;
  else sector = 4.0f + (c.r - c.g) / delta;
  // Sector is negative when red leads and blue exceeds green: magenta gives -1, which wraps to hue
  // 5/6.
  h = repeat(sector / 6.0f, 1.0f);
  if (h >= 1.0f) h = 0.0f;
}

// ---------------------------------------------------------------- matrices

Mat4 operator*(const Mat4& a, const Mat4& b) {
  Mat4 r = Mat4::zero();
  for (int col = 0; col < 4; ++col)
    for (int row = 0; row < 4; ++row) {
      float sum = 0;
      for (int k = 0; k < 4; ++k) sum += a(row, k) * b(k, col);
      r(row, col) = sum;
    }
  return r;
}

Vec4 operator*(const Mat4& m, Vec4 v) {
  auto row = [&](int i) { return m(i, 0) * v.x + m(i, 1) * v.y + m(i, 2) * v.z + m(i, 3) * v.w; };
  return {row(0), row(1), row(2), row(3)};
}

Mat4 translation(Vec3 t) {
  // Only the last column is written; this relies on a default Mat4 being the identity, as scaling
  // and rotation do.
  Mat4 m;
  m(0, 3) = t.x;
  m(1, 3) = t.y;
  m(2, 3) = t.z;
  return m;
}

Mat4 rotation(Quat q) {
  q = normalized(q);
  const float x = q.x, y = q.y, z = q.z, w = q.w;
  Mat4 m;
  m(0, 0) = 1 - 2 * (y * y + z * z);
  m(0, 1) = 2 * (x * y - w * z);
  m(0, 2) = 2 * (x * z + w * y);
  m(1, 0) = 2 * (x * y + w * z);
  m(1, 1) = 1 - 2 * (x * x + z * z);
  m(1, 2) = 2 * (y * z - w * x);
  m(2, 0) = 2 * (x * z - w * y);
  m(2, 1) = 2 * (y * z + w * x);
  m(2, 2) = 1 - 2 * (x * x + y * y);
  return m;
}

Mat4 scaling(Vec3 s) {
  Mat4 m;
  m(0, 0) = s.x;
  m(1, 1) = s.y;
  m(2, 2) = s.z;
  return m;
}

// Same result as translation * rotation * scaling without the two products: scaling the columns
// applies scale before the rotation.
Mat4 trs(Vec3 position, Quat rot, Vec3 scale) {
  Mat4 m = rotation(rot);
  const float s[3] = {scale.x, scale.y, scale.z};
  for (int col = 0; col < 3; ++col)
    for (int row = 0; row < 3; ++row) m(row, col) *= s[col];
  m(0, 3) = position.x;
  m(1, 3) = position.y;
  m(2, 3) = position.z;
  return m;
}

Mat4 transpose(const Mat4& m) {
  Mat4 r;
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 4; ++col) r(row, col) = m(col, row);
  return r;
}

float determinant(const Mat4& m) { return glm::determinant(glm::make_mat4(m.m)); }

Mat4 inverse(const Mat4& m) {
  const glm::mat4 g = glm::make_mat4(m.m);
  const float det = glm::determinant(g);
  // A matrix without an inverse gives the zero matrix, which callers can test for. The check on
  // the elements further down catches a tiny determinant whose reciprocal overflows.
  if (det == 0.0f || !std::isfinite(det)) return Mat4::zero();
  const glm::mat4 inv = glm::inverse(g);
  Mat4 r;
  std::memcpy(r.m, glm::value_ptr(inv), sizeof r.m);
  for (float v : r.m)
    if (!std::isfinite(v)) return Mat4::zero();
  return r;
}

// Divides by w, as projection matrices need. With w = 0 there is no finite point, so the undivided
// coordinates are returned.
Vec3 multiplyPoint(const Mat4& m, Vec3 p) {
  const Vec4 r = m * Vec4{p.x, p.y, p.z, 1.0f};
  if (r.w == 0.0f) return {r.x, r.y, r.z};
  return {r.x / r.w, r.y / r.w, r.z / r.w};
}

Vec3 multiplyPoint3x4(const Mat4& m, Vec3 p) {
  const Vec4 r = m * Vec4{p.x, p.y, p.z, 1.0f};
  return {r.x, r.y, r.z};
}

// w = 0 leaves the translation column out, so directions are turned and scaled but not moved.
Vec3 multiplyVector(const Mat4& m, Vec3 v) {
  const Vec4 r = m * Vec4{v.x, v.y, v.z, 0.0f};
  return {r.x, r.y, r.z};
}

// Looks along +z with w = z, and maps depth to -1 at zNear and 1 at zFar. For 1 and 3 the depth
// row is 2z - 3: z = 1 gives -1, and z = 3 gives 3 / 3 = 1. zNear and zFar must differ.
Mat4 perspective(float fovYDegrees, float aspect, float zNear, float zFar) {
  const float f = 1.0f / std::tan(fovYDegrees * deg2rad * 0.5f);
  Mat4 m = Mat4::zero();
  m(0, 0) = f / aspect;
  m(1, 1) = f;
  m(2, 2) = (zFar + zNear) / (zFar - zNear);
  m(2, 3) = -2.0f * zFar * zNear / (zFar - zNear);
  m(3, 2) = 1.0f;
  return m;
}

// Maps the box linearly to -1 to 1 on each axis: with left 0 and right 10, x = 10 gives 2 - 1 = 1.
// w stays 1, so no divide is needed.
Mat4 orthographic(float left, float right, float bottom, float top, float zNear, float zFar) {
  Mat4 m;
  m(0, 0) = 2.0f / (right - left);
  m(1, 1) = 2.0f / (top - bottom);
  m(2, 2) = 2.0f / (zFar - zNear);
  m(0, 3) = -(right + left) / (right - left);
  m(1, 3) = -(top + bottom) / (top - bottom);
  m(2, 3) = -(zFar + zNear) / (zFar - zNear);
  return m;
}

Mat4 viewMatrix(Vec3 position, Quat rot) {
  // The exact inverse of a rigid transform: undo the translation, then the rotation.
  return rotation(inverse(normalized(rot))) * translation(-position);
}

// If eye and target coincide, lookRotation falls back to the identity and the view only
// translates.
Mat4 lookAtView(Vec3 eye, Vec3 target, Vec3 up) {
  return viewMatrix(eye, lookRotation(target - eye, up));
}

}  // namespace qv
