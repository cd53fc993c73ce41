/*
 * Passes a component's calls on to its Bullet body. Accessors first fetch the body through
 * builtBody, which may make the physics world build it. Velocity, force and torque changes reach
 * only dynamic bodies, drop non-finite input and wake the body, while movePosition and
 * moveRotation go through the object's transform instead.
 */
#include "engine/physics/rigidbody.h"

#include "engine/core/scene_object.h"
#include "engine/core/world.h"
#include "engine/physics/bullet_types.h"
#include "engine/physics/physics_body.h"

namespace qv::phys {

void Rigidbody::onEnable() { PhysicsWorld::of(world()).addRigidbody(this); }

void Rigidbody::onDisable() {
  if (physics_) physics_->removeRigidbody(this, true);
}

void Rigidbody::onDestroy() {
  if (physics_) physics_->removeRigidbody(this, true);
}

// Unregisters if that has not happened yet, but without notifying, as the component is already
// being destroyed.
Rigidbody::~Rigidbody() {
  if (physics_) physics_->removeRigidbody(this, false);
}

// Flushing here lets a velocity or force be set right after the component is enabled, before any
// step has run. body_ is read again afterwards because the flush may set it.
PhysicsBody* Rigidbody::builtBody() const {
  if (!physics_) return nullptr;
  if (!body_) physics_->flushChanges();
  return body_;
}

namespace {

// isKinematic is a public field that can change at any moment, so it must agree with the built
// body's own flag.
btRigidBody* dynamicBody(const Rigidbody& r, PhysicsBody* b) {
  return b && b->dynamic && !r.isKinematic ? b->rigid() : nullptr;
}

// A NaN or infinity would otherwise spread through the simulation.
bool usable(Vec3 v) { return finite(v); }

}  // namespace

Vec3 Rigidbody::velocity() const {
  PhysicsBody* b = builtBody();
  return b && b->rigid() ? toQv(b->rigid()->getLinearVelocity()) : Vec3{};
}

void Rigidbody::setVelocity(Vec3 v) {
  if (btRigidBody* body = dynamicBody(*this, builtBody()); body && usable(v)) {
    body->setLinearVelocity(toBt(v));
    // Bullet does not wake a sleeping body when its velocity is set.
    body->activate(true);
  }
}

Vec3 Rigidbody::angularVelocity() const {
  PhysicsBody* b = builtBody();
  return b && b->rigid() ? toQv(b->rigid()->getAngularVelocity()) : Vec3{};
}

void Rigidbody::setAngularVelocity(Vec3 w) {
  if (btRigidBody* body = dynamicBody(*this, builtBody()); body && usable(w)) {
    body->setAngularVelocity(toBt(w));
    body->activate(true);
  }
}

Vec3 Rigidbody::worldCenterOfMass() const {
  PhysicsBody* b = builtBody();
  return b && b->rigid() ? toQv(b->rigid()->getCenterOfMassPosition()) : object().position();
}

void Rigidbody::addForce(Vec3 force, ForceMode mode) {
  btRigidBody* body = dynamicBody(*this, builtBody());
  if (!body || !usable(force)) return;
  btVector3 f = toBt(force);
  // Multiplying by the mass cancels Bullet's division by it: with mass 2, a VelocityChange of 3
  // becomes an impulse of 6 and adds 3 m/s.
  btScalar m = body->getMass();
  switch (mode) {
    case ForceMode::Force: body->applyCentralForce(f); break;
    case ForceMode::Acceleration: body->applyCentralForce(f * m); break;
    case ForceMode::Impulse: body->applyCentralImpulse(f); break;
    case ForceMode::VelocityChange: body->applyCentralImpulse(f * m); break;
  }
  body->activate(true);
}

void Rigidbody::addRelativeForce(Vec3 localForce, ForceMode mode) {
  addForce(toQv(quatRotate(safeRotation(object().rotation()), toBt(localForce))), mode);
}

void Rigidbody::addForceAtPosition(Vec3 force, Vec3 worldPoint, ForceMode mode) {
  btRigidBody* body = dynamicBody(*this, builtBody());
  if (!body || !usable(force) || !usable(worldPoint)) return;
  btVector3 f = toBt(force);
  // Bullet takes the point relative to the centre of mass, in world axes; a zero arm gives no
  // spin.
  btVector3 arm = toBt(worldPoint) - body->getCenterOfMassPosition();
  btScalar m = body->getMass();
  switch (mode) {
    case ForceMode::Force: body->applyForce(f, arm); break;
    case ForceMode::Acceleration: body->applyForce(f * m, arm); break;
    case ForceMode::Impulse: body->applyImpulse(f, arm); break;
    case ForceMode::VelocityChange: body->applyImpulse(f * m, arm); break;
  }
  body->activate(true);
}

void Rigidbody::addTorque(Vec3 torque, ForceMode mode) {
  btRigidBody* body = dynamicBody(*this, builtBody());
  if (!body || !usable(torque)) return;
  btVector3 t = toBt(torque);
  switch (mode) {
    case ForceMode::Force: body->applyTorque(t); break;
    case ForceMode::Acceleration:
      // The inverse of the inverse tensor is the inertia itself: with a moment of 4 about an axis,
      // an acceleration of 3 needs a torque of 12.
      body->applyTorque(body->getInvInertiaTensorWorld().inverse() * t);
      break;
    case ForceMode::Impulse: body->applyTorqueImpulse(t); break;
    case ForceMode::VelocityChange:
      body->applyTorqueImpulse(body->getInvInertiaTensorWorld().inverse() * t);
      break;
  }
  body->activate(true);
}

void Rigidbody::movePosition(Vec3 position) {
  if (usable(position)) object().setPosition(position);
}

void Rigidbody::moveRotation(Quat rotation) { object().setRotation(toQv(safeRotation(rotation))); }

bool Rigidbody::isSleeping() const {
  PhysicsBody* b = builtBody();
  return b && b->rigid() && !b->rigid()->isActive();
}

void Rigidbody::wakeUp() {
  if (btRigidBody* body = dynamicBody(*this, builtBody())) body->activate(true);
}

void Rigidbody::sleep() {
  if (btRigidBody* body = dynamicBody(*this, builtBody())) {
    // Clears the motion so that the body does not resume it when woken.
    body->setLinearVelocity(btVector3(0, 0, 0));
    body->setAngularVelocity(btVector3(0, 0, 0));
    body->setActivationState(ISLAND_SLEEPING);
  }
}

}  // namespace qv::phys
