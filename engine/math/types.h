/*
 * Supplies the small value types that positions, rotations, transforms and colours are passed
 * around in. Each has public members with default values, so a default-constructed object is
 * usable at once. Operators return new values, while the compound assignments change the left side
 * and return it for chaining. Equality is the defaulted member-by-member comparison with no
 * tolerance: results of different float calculations may differ in the last bit, and a NaN member
 * makes a value unequal even to itself.
 */
#pragma once
// Plain value types of the engine: left-handed, y up, 32-bit floats.
#include <cmath>
#include <cstdint>

namespace qv {

struct Vec2 {
  float x = 0, y = 0;
  constexpr Vec2() = default;
  constexpr Vec2(float x_, float y_) : x(x_), y(y_) {}
  constexpr Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
  constexpr Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
  constexpr Vec2 operator-() const { return {-x, -y}; }
  constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
  // The divisor is not checked: a zero s gives infinities, or NaN for components that are zero
  // themselves.
  constexpr Vec2 operator/(float s) const { return {x / s, y / s}; }
  Vec2& operator+=(Vec2 o) { x += o.x; y += o.y; return *this; }
  Vec2& operator-=(Vec2 o) { x -= o.x; y -= o.y; return *this; }
  constexpr bool operator==(const Vec2&) const = default;
};

struct Vec3 {
  float x = 0, y = 0, z = 0;
  constexpr Vec3() = default;
  constexpr Vec3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
  constexpr Vec3 operator+(Vec3 o) const { return {x + o.x, y + o.y, z + o.z}; }
  constexpr Vec3 operator-(Vec3 o) const { return {x - o.x, y - o.y, z - o.z}; }
  constexpr Vec3 operator-() const { return {-x, -y, -z}; }
  constexpr Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
  constexpr Vec3 operator/(float s) const { return {x / s, y / s, z / s}; }
  Vec3& operator+=(Vec3 o) { x += o.x; y += o.y; z += o.z; return *this; }
  Vec3& operator-=(Vec3 o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
  Vec3& operator*=(float s) { x *= s; y *= s; z *= s; return *this; }
  constexpr bool operator==(const Vec3&) const = default;

  static constexpr Vec3 zero() { return {0, 0, 0}; }
  static constexpr Vec3 one() { return {1, 1, 1}; }
  static constexpr Vec3 up() { return {0, 1, 0}; }
  static constexpr Vec3 down() { return {0, -1, 0}; }
  static constexpr Vec3 forward() { return {0, 0, 1}; }
  static constexpr Vec3 back() { return {0, 0, -1}; }
  static constexpr Vec3 right() { return {1, 0, 0}; }
  static constexpr Vec3 left() { return {-1, 0, 0}; }
};
// Forwards to the member operator, so 2 * v and v * 2 give the same result.
constexpr Vec3 operator*(float s, Vec3 v) { return v * s; }

// Without constructors this stays an aggregate: Vec4{1, 2} sets x and y and leaves z and w at 0.
struct Vec4 {
  float x = 0, y = 0, z = 0, w = 0;
  constexpr bool operator==(const Vec4&) const = default;
};

// 4x4 matrix, column-major like OpenGL: element (row, col) is m[col * 4 + row].
// Default-constructed it is the identity.
struct Mat4 {
  float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  // Indices are not range-checked. Row 1 of column 3 is m[3 * 4 + 1], that is m[13]; the last
  // column fills m[12] to m[15].
  constexpr float& operator()(int row, int col) { return m[col * 4 + row]; }
  constexpr float operator()(int row, int col) const { return m[col * 4 + row]; }
  static constexpr Mat4 identity() { return {}; }
  static constexpr Mat4 zero() {
    // r starts as the identity, so the four ones on its diagonal must be cleared as well.
    Mat4 r;
    for (float& v : r.m) v = 0;
    return r;
  }
  constexpr bool operator==(const Mat4&) const = default;
};

// Rotation quaternion (x, y, z, w); identity is (0, 0, 0, 1).
struct Quat {
  // w starts at 1 because a quaternion of four zeros does not describe a rotation.
  float x = 0, y = 0, z = 0, w = 1;
  constexpr Quat() = default;
  constexpr Quat(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
  static constexpr Quat identity() { return {0, 0, 0, 1}; }
  constexpr bool operator==(const Quat&) const = default;
};

// Linear RGBA colour, components nominally 0..1.
struct Color {
  float r = 0, g = 0, b = 0, a = 1;
  constexpr Color() = default;
  constexpr Color(float r_, float g_, float b_, float a_ = 1) : r(r_), g(g_), b(b_), a(a_) {}
  // Alpha is scaled too and nothing is clamped: white() * 0.5f is half transparent, and adding two
  // opaque colours gives an alpha of 2.
  constexpr Color operator*(float s) const { return {r * s, g * s, b * s, a * s}; }
  constexpr Color operator+(Color o) const { return {r + o.r, g + o.g, b + o.b, a + o.a}; }
  constexpr bool operator==(const Color&) const = default;
  static constexpr Color white() { return {1, 1, 1, 1}; }
  static constexpr Color black() { return {0, 0, 0, 1}; }
  static constexpr Color clear() { return {0, 0, 0, 0}; }
  static constexpr Color red() { return {1, 0, 0, 1}; }
  static constexpr Color green() { return {0, 1, 0, 1}; }
  static constexpr Color blue() { return {0, 0, 1, 1}; }
  static constexpr Color yellow() { return {1, 0.92156863f, 0.015686275f, 1}; }
};

// Colour as four 0-255 bytes, as stored in files and textures.
struct Color32 {
  // Opaque by default, matching Color, whose alpha starts at 1.
  std::uint8_t r = 0, g = 0, b = 0, a = 255;
  constexpr bool operator==(const Color32&) const = default;
};

}  // namespace qv
