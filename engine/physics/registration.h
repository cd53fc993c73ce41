#pragma once
// Makes the physics components available to scene and template files.
#include "engine/core/registry.h"

namespace qv::phys {

// BoxCollider: center, size, isTrigger
// CapsuleCollider: center, radius, height, direction (0 x, 1 y, 2 z), isTrigger
// MeshCollider: vertices ([[x, y, z], ...] or a flat [x, y, z, x, y, z, ...]),
//   indices (three per triangle), isTrigger
// Rigidbody: mass, drag, angularDrag, useGravity, isKinematic, freezeRotation
// CharacterController: center, radius, height, slopeLimit, stepOffset, skinWidth
void registerPhysicsComponents(ComponentRegistry& registry);

}  // namespace qv::phys
