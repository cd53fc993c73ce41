#pragma once
// A rigidbody: makes the colliders of its object (and of its children that have
// no rigidbody of their own) one moving body. Dynamic bodies are moved by the
// physics world, which writes their pose back to the object after every step;
// kinematic bodies follow their object's transform and push dynamic ones.
// Setting the transform of a dynamic body teleports it.
#include "engine/core/component.h"
#include "engine/math/types.h"

namespace qv::phys {

class PhysicsWorld;
struct PhysicsBody;

enum class ForceMode {
  Force,          // newtons, over the next step
  Acceleration,   // ignores mass, over the next step
  Impulse,        // newton-seconds, at once
  VelocityChange  // ignores mass, at once
};

class Rigidbody final : public Component {
 public:
  float mass = 1;
  float drag = 0;           // linear damping, per second
  float angularDrag = 0.05f;
  bool useGravity = true;
  bool isKinematic = false;
  bool freezeRotation = false;

  Vec3 velocity() const;
  void setVelocity(Vec3 v);
  Vec3 angularVelocity() const;  // radians per second
  void setAngularVelocity(Vec3 w);
  // The centre of mass in world space.
  Vec3 worldCenterOfMass() const;

  void addForce(Vec3 force, ForceMode mode = ForceMode::Force);
  void addRelativeForce(Vec3 localForce, ForceMode mode = ForceMode::Force);
  void addForceAtPosition(Vec3 force, Vec3 worldPoint, ForceMode mode = ForceMode::Force);
  void addTorque(Vec3 torque, ForceMode mode = ForceMode::Force);

  // Kinematic movement to a pose, taken at the next step.
  void movePosition(Vec3 position);
  void moveRotation(Quat rotation);

  bool isSleeping() const;
  void wakeUp();
  void sleep();

  PhysicsWorld* physicsWorld() const { return physics_; }

  void onEnable() override;
  void onDisable() override;
  void onDestroy() override;
  ~Rigidbody() override;

 private:
  friend class PhysicsWorld;
  friend struct PhysicsBody;
  // Builds the body now if the world has not yet; null while unregistered.
  PhysicsBody* builtBody() const;

  PhysicsWorld* physics_ = nullptr;
  PhysicsBody* body_ = nullptr;
  int registeredIndex_ = -1;
  bool pending_ = false;
};

}  // namespace qv::phys
