#pragma once
// Free functions over the engine's value types. Left-handed, y up, z forward;
// angles in degrees unless a name says otherwise. Euler angles are applied
// roll about z first, then pitch about x, then yaw about y, and read back in
// [0, 360).
#include <algorithm>
#include <cmath>

#include "engine/math/types.h"

namespace qv {

inline constexpr float pi = 3.14159265358979f;
inline constexpr float deg2rad = pi / 180.0f;
inline constexpr float rad2deg = 180.0f / pi;
// The smallest positive (denormal) float.
inline constexpr float minPositiveFloat = 1.401298e-45f;
inline constexpr float infinity = INFINITY;

// ---------------------------------------------------------------- scalars

// True when a and b differ by less than a millionth of the larger magnitude,
// or by less than eight times the smallest float near zero.
inline bool approximately(float a, float b) {
  return std::fabs(b - a) <
         std::max(1e-6f * std::max(std::fabs(a), std::fabs(b)), minPositiveFloat * 8);
}

// Rounds halves to the even neighbour: 2.5 -> 2, 3.5 -> 4, -2.5 -> -2.
float roundHalfEven(float value);
// roundHalfEven as an int; saturates out-of-range values and maps NaN to 0.
int roundToInt(float value);
int floorToInt(float value);
int ceilToInt(float value);

// 1 for zero and positive values, -1 for negative ones.
inline float sign(float f) { return f >= 0 ? 1.0f : -1.0f; }
inline float clamp(float value, float lo, float hi) {
  if (value < lo) return lo;
  if (value > hi) return hi;
  return value;
}
inline int clamp(int value, int lo, int hi) {
  if (value < lo) return lo;
  if (value > hi) return hi;
  return value;
}
inline float clamp01(float value) { return clamp(value, 0.0f, 1.0f); }
inline float lerpUnclamped(float a, float b, float t) { return a + (b - a) * t; }
inline float lerp(float a, float b, float t) { return lerpUnclamped(a, b, clamp01(t)); }
// Where value lies between a and b, as 0..1; 0 when a == b.
inline float inverseLerp(float a, float b, float value) {
  return a != b ? clamp01((value - a) / (b - a)) : 0.0f;
}
float moveTowards(float current, float target, float maxDelta);
// t wrapped into [0, length].
float repeat(float t, float length);
// t bouncing between 0 and length.
float pingPong(float t, float length);
// Shortest signed difference between two angles, in (-180, 180].
float deltaAngle(float current, float target);
float lerpAngle(float a, float b, float t);
float moveTowardsAngle(float current, float target, float maxDelta);
// Hermite interpolation between from and to, t clamped.
float smoothStep(float from, float to, float t);

// ---------------------------------------------------------------- Vec2

inline float dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }
inline float sqrLength(Vec2 v) { return dot(v, v); }
inline float length(Vec2 v) { return std::sqrt(sqrLength(v)); }
// Unit vector; vectors shorter than 1e-5 give zero.
Vec2 normalized(Vec2 v);
inline float distance(Vec2 a, Vec2 b) { return length(a - b); }
inline Vec2 lerpUnclamped(Vec2 a, Vec2 b, float t) { return a + (b - a) * t; }
inline Vec2 lerp(Vec2 a, Vec2 b, float t) { return lerpUnclamped(a, b, clamp01(t)); }

// ---------------------------------------------------------------- Vec3

inline float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 cross(Vec3 a, Vec3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float sqrLength(Vec3 v) { return dot(v, v); }
inline float length(Vec3 v) { return std::sqrt(sqrLength(v)); }
// Unit vector; vectors shorter than 1e-5 give zero.
Vec3 normalized(Vec3 v);
inline float distance(Vec3 a, Vec3 b) { return length(a - b); }
inline Vec3 lerpUnclamped(Vec3 a, Vec3 b, float t) { return a + (b - a) * t; }
inline Vec3 lerp(Vec3 a, Vec3 b, float t) { return lerpUnclamped(a, b, clamp01(t)); }
// Moves current towards target by at most maxDistance, arriving exactly.
Vec3 moveTowards(Vec3 current, Vec3 target, float maxDistance);
// v projected onto the line along onNormal; zero for a zero normal.
Vec3 project(Vec3 v, Vec3 onNormal);
Vec3 projectOnPlane(Vec3 v, Vec3 planeNormal);
Vec3 reflect(Vec3 direction, Vec3 normal);
// Unsigned angle between two vectors in degrees, 0..180; 0 when either is zero.
float angle(Vec3 from, Vec3 to);
// angle(from, to), negative when from -> to turns the other way round axis.
float signedAngle(Vec3 from, Vec3 to, Vec3 axis);
inline Vec3 scale(Vec3 a, Vec3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
inline Vec3 min(Vec3 a, Vec3 b) {
  return {std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)};
}
inline Vec3 max(Vec3 a, Vec3 b) {
  return {std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)};
}
Vec3 clampMagnitude(Vec3 v, float maxLength);
// Component-wise approximately().
bool approximately(Vec3 a, Vec3 b);

// ---------------------------------------------------------------- Quat

// Composition: a * b applies b first, then a.
Quat operator*(Quat a, Quat b);
// Rotates v by q.
Vec3 operator*(Quat q, Vec3 v);
inline float dot(Quat a, Quat b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
Quat inverse(Quat q);
// Unit quaternion; a zero quaternion gives the identity.
Quat normalized(Quat q);
// Angle between two rotations in degrees, 0..180.
float angle(Quat a, Quat b);
// Rotation of `degrees` about axis (clockwise looking along the axis).
Quat angleAxis(float degrees, Vec3 axis);
// Reads q back as an angle in degrees and a unit axis.
void toAngleAxis(Quat q, float& degrees, Vec3& axis);
// Roll about z, then pitch about x, then yaw about y: Ry * Rx * Rz.
Quat euler(float x, float y, float z);
inline Quat euler(Vec3 degrees) { return euler(degrees.x, degrees.y, degrees.z); }
// The angles euler() takes, each in [0, 360).
Vec3 eulerAngles(Quat q);
// Rotation whose forward (0,0,1) is `forward` and whose up is as close to
// `up` as possible; zero forward gives the identity.
Quat lookRotation(Vec3 forward, Vec3 up = Vec3::up());
// Shortest rotation turning direction from into direction to.
Quat fromToRotation(Vec3 from, Vec3 to);
// Spherical interpolation the short way; slerp clamps t.
Quat slerpUnclamped(Quat a, Quat b, float t);
Quat slerp(Quat a, Quat b, float t);
// Normalised linear interpolation the short way, t clamped.
Quat lerpUnclamped(Quat a, Quat b, float t);
Quat lerp(Quat a, Quat b, float t);
// Turns from towards to by at most maxDegrees, arriving exactly at to.
Quat rotateTowards(Quat from, Quat to, float maxDegrees);
inline Vec3 forward(Quat q) { return q * Vec3::forward(); }
inline Vec3 up(Quat q) { return q * Vec3::up(); }
inline Vec3 right(Quat q) { return q * Vec3::right(); }

// ---------------------------------------------------------------- Color

inline Color lerpUnclamped(Color a, Color b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
          a.a + (b.a - a.a) * t};
}
inline Color lerp(Color a, Color b, float t) { return lerpUnclamped(a, b, clamp01(t)); }
// Components clamped to 0..1 and rounded to the nearest byte.
Color32 toColor32(Color c);
Color toColor(Color32 c);
// Hue, saturation and value all 0..1 (hue wraps); alpha is 1.
Color hsvToRgb(float h, float s, float v);
// Hue, saturation and value of c, each 0..1.
void rgbToHsv(Color c, float& h, float& s, float& v);

// ---------------------------------------------------------------- Mat4

Mat4 operator*(const Mat4& a, const Mat4& b);
Vec4 operator*(const Mat4& m, Vec4 v);
Mat4 translation(Vec3 t);
Mat4 rotation(Quat q);
Mat4 scaling(Vec3 s);
// Scales, then rotates, then translates.
Mat4 trs(Vec3 position, Quat rotation, Vec3 scale);
Mat4 transpose(const Mat4& m);
float determinant(const Mat4& m);
// General inverse; a singular or non-finite matrix gives Mat4::zero().
Mat4 inverse(const Mat4& m);
// Transforms a point, dividing by w for projective matrices.
Vec3 multiplyPoint(const Mat4& m, Vec3 p);
// Transforms a point by the affine part only (no divide).
Vec3 multiplyPoint3x4(const Mat4& m, Vec3 p);
// Transforms a direction (ignores translation).
Vec3 multiplyVector(const Mat4& m, Vec3 v);
// Camera projections for a left-handed view space looking along +z, mapping
// into OpenGL clip space (z from -1 at near to +1 at far).
Mat4 perspective(float fovYDegrees, float aspect, float zNear, float zFar);
Mat4 orthographic(float left, float right, float bottom, float top, float zNear, float zFar);
// World-to-view matrix of a camera at position with the given rotation.
Mat4 viewMatrix(Vec3 position, Quat rotation);
// World-to-view matrix of a camera at eye looking at target.
Mat4 lookAtView(Vec3 eye, Vec3 target, Vec3 up = Vec3::up());

}  // namespace qv
