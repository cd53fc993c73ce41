/*
 * Turns colliders into Bullet shapes and ties their registration to the component's life. Enabling
 * a collider adds it to the PhysicsWorld; disabling, destroying or destructing it removes it
 * through physics_, which the world clears, so repeated removals do nothing. The world calls
 * buildShape with an object's scale to fill a BuiltShape and stores the shapeKey taken at that
 * scale. When a later key differs it builds again, so a setting that affects the shape must show
 * in the key.
 */
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/scene_object.h"
#include "engine/core/world.h"
#include "engine/physics/bullet_types.h"
#include "engine/physics/physics_body.h"
#include "engine/physics/rigidbody.h"

namespace qv::phys {

namespace {

// Shapes thinner than this are thickened: Bullet's solvers need some volume.
constexpr float kMinExtent = 0.001f;
constexpr float kDefaultMargin = 0.04f;

// Negative sizes and scales count by magnitude, so mirroring an object keeps its shape valid. NaN
// and infinity become 0, which box sides and capsule radii then raise to kMinExtent.
float sane(float v) { return std::isfinite(v) ? std::fabs(v) : 0.0f; }
Vec3 sane(Vec3 v) { return {sane(v.x), sane(v.y), sane(v.z)}; }

}  // namespace

bool ShapeKey::operator==(const ShapeKey& other) const {
  // Compares bits, not numbers: a NaN equals itself here, so a collider with a NaN size is not
  // rebuilt on each sync.
  return extra == other.extra && std::memcmp(values, other.values, sizeof(values)) == 0;
}

// ---------------------------------------------------------------- Collider

Rigidbody* Collider::attachedRigidbody() const {
  Rigidbody* rb = object().getComponentInParent<Rigidbody>();
  // A rigidbody without a physics world counts as none, so flushChanges gives the collider a body
  // of its own.
  return rb && rb->physicsWorld() ? rb : nullptr;
}

void Collider::onEnable() { PhysicsWorld::of(world()).addCollider(this); }

void Collider::onDisable() {
  if (physics_) physics_->removeCollider(this, true);
}

void Collider::onDestroy() {
  if (physics_) physics_->removeCollider(this, true);
}

Collider::~Collider() {
  // No exit events from a destructor: callbacks must not see a half-destroyed collider.
  if (physics_) physics_->removeCollider(this, false);
}

// ---------------------------------------------------------------- BoxCollider

ShapeKey BoxCollider::shapeKey(Vec3 scale) const {
  ShapeKey k;
  const float v[] = {center.x, center.y, center.z, size.x, size.y, size.z, scale.x, scale.y, scale.z};
  std::copy(std::begin(v), std::end(v), k.values);
  k.extra = isTrigger ? 1 : 0;
  return k;
}

void BoxCollider::buildShape(Vec3 scale, BuiltShape& out) {
  Vec3 s = sane(size), sc = sane(scale);
  btVector3 half(std::max(s.x * sc.x * 0.5f, kMinExtent), std::max(s.y * sc.y * 0.5f, kMinExtent),
                 std::max(s.z * sc.z * 0.5f, kMinExtent));
  auto box = std::make_unique<btBoxShape>(half);
  // The margin lies inside the box; keep it small against thin boxes.
  btScalar thinnest = std::min({half.x(), half.y(), half.z()});
  // Half extents of 0.5 give min(0.04, 0.1) = 0.04; a thinnest half extent of 0.05 gives 0.01.
  box->setMargin(std::min<btScalar>(kDefaultMargin, thinnest * 0.2f));
  out.volume = float(8 * half.x() * half.y() * half.z());
  out.shape = std::move(box);
}

// ---------------------------------------------------------------- CapsuleCollider

namespace {

// A capsule along axis with total length height; a height below 2 * radius
// makes a sphere.
std::unique_ptr<btCollisionShape> makeCapsule(float radius, float height, int axis, float& volume) {
  radius = std::max(radius, kMinExtent);
  // Bullet wants the distance between the cap centres: radius 0.5 and height 2 leave 1, while
  // height 0.6 leaves 0, a sphere.
  float between = std::max(height - 2 * radius, 0.0f);
  volume = float(M_PI) * radius * radius * (between + radius * 4.0f / 3.0f);
  switch (axis) {
    case CapsuleCollider::X: return std::make_unique<btCapsuleShapeX>(radius, between);
    case CapsuleCollider::Z: return std::make_unique<btCapsuleShapeZ>(radius, between);
    default: return std::make_unique<btCapsuleShape>(radius, between);
  }
}

}  // namespace

ShapeKey CapsuleCollider::shapeKey(Vec3 scale) const {
  ShapeKey k;
  const float v[] = {center.x, center.y, center.z, radius, height, scale.x, scale.y, scale.z};
  std::copy(std::begin(v), std::end(v), k.values);
  // The trigger flag takes bit 0 and the axis the bits above: direction 2 on a trigger gives 5.
  k.extra = uint32_t(direction) << 1 | (isTrigger ? 1 : 0);
  return k;
}

void CapsuleCollider::buildShape(Vec3 scale, BuiltShape& out) {
  int axis = direction >= 0 && direction <= 2 ? direction : Y;
  Vec3 sc = sane(scale);
  float along = axis == X ? sc.x : axis == Y ? sc.y : sc.z;
  // The cross-section must stay round, so the larger side scale wins: scale (1, 2, 3) along Y
  // multiplies the radius by 3.
  float across = axis == X ? std::max(sc.y, sc.z) : axis == Y ? std::max(sc.x, sc.z) : std::max(sc.x, sc.y);
  out.shape = makeCapsule(sane(radius) * across, sane(height) * along, axis, out.volume);
}

// ---------------------------------------------------------------- MeshCollider

ShapeKey MeshCollider::shapeKey(Vec3 scale) const {
  ShapeKey k;
  // The mesh data itself is not compared: an edit that keeps both counts shows only through
  // revision_.
  const float v[] = {scale.x, scale.y, scale.z, float(vertices.size()), float(indices.size()), float(revision_)};
  std::copy(std::begin(v), std::end(v), k.values);
  k.extra = isTrigger ? 1 : 0;
  return k;
}

void MeshCollider::buildShape(Vec3 scale, BuiltShape& out) {
  const std::string& name = object().name();
  if (indices.empty() || vertices.empty()) return;  // an empty mesh collides with nothing
  // Each early return leaves out.shape null, and rebuild then puts an empty shape in its place.
  if (indices.size() % 3 != 0) {
    world().log().error("mesh collider: " + std::to_string(indices.size()) +
                        " indices do not make whole triangles", name);
    return;
  }
  for (int i : indices) {
    if (i < 0 || size_t(i) >= vertices.size()) {
      world().log().error("mesh collider: index " + std::to_string(i) + " names no vertex (there are " +
                              std::to_string(vertices.size()) + ")", name);
      return;
    }
  }
  for (Vec3 v : vertices) {
    if (!finite(v)) {
      world().log().error("mesh collider: a vertex is not a finite number", name);
      return;
    }
  }
  Vec3 sc = scale;
  out.vertices.reserve(vertices.size() * 3);
  for (Vec3 v : vertices) {
    out.vertices.push_back(v.x * sc.x);
    out.vertices.push_back(v.y * sc.y);
    out.vertices.push_back(v.z * sc.z);
  }
  out.indices = indices;
  // Bullet keeps raw pointers into out.indices and out.vertices, so both must be complete here and
  // keep their size while the shape lives. Moving the BuiltShape is fine, since a moved vector
  // keeps its buffer.
  out.mesh = std::make_unique<btTriangleIndexVertexArray>(int(out.indices.size() / 3), out.indices.data(),
                                                           int(3 * sizeof(int)), int(vertices.size()),
                                                           out.vertices.data(), int(3 * sizeof(btScalar)));
  out.shape = std::make_unique<btBvhTriangleMeshShape>(out.mesh.get(), true);
}

}  // namespace qv::phys
