#pragma once
// Components: behaviour attached to a scene object. The world calls, in this
// order over a component's life: awake (on creation), onEnable, start (before its
// first frame), then each frame fixedUpdate (per physics step), update, routines,
// lateUpdate; onDisable and onDestroy at the end. Callbacks run only while the
// component is enabled and its object active in the hierarchy.
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "engine/core/message.h"
#include "engine/core/ref.h"
#include "engine/core/routine.h"
#include "engine/math/types.h"

namespace qv {

class SceneObject;
class World;

// What a collision callback gets: the other body and the contact.
struct Collision {
  SceneObject* other = nullptr;
  Component* otherCollider = nullptr;
  Vec3 point;
  Vec3 normal;  // pointing away from the other body
  Vec3 relativeVelocity;
};

// What a character controller's move reports for each collider it touches.
struct ControllerHit {
  SceneObject* other = nullptr;
  Component* otherCollider = nullptr;
  Vec3 point;
  Vec3 normal;
  Vec3 moveDirection;
  float moveLength = 0;
};

// The per-frame and per-contact callbacks, as bits: the world and the
// facilities call a component only for the ones its class overrides, since
// with thousands of components the empty calls cost as much as the real ones.
enum CallbackBits : uint16_t {
  kFixedUpdateCallback = 1 << 0,
  kUpdateCallback = 1 << 1,
  kLateUpdateCallback = 1 << 2,
  kAnimatorMoveCallback = 1 << 3,
  kCollisionCallbacks = 1 << 4,  // enter and exit; a stay comes every step
  kCollisionStayCallback = 1 << 5,
  kTriggerCallbacks = 1 << 6,  // enter and exit
  kTriggerStayCallback = 1 << 7,
  kControllerHitCallback = 1 << 8,
  kAllCallbacks = 0xffff,
};

class Component;

// The callbacks that T (or a class between it and Component) overrides.
template <class T>
constexpr uint16_t overriddenCallbacks();

class Component : public Object {
 public:
  Component() = default;
  ~Component() override = default;
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;

  SceneObject& object() const { return *object_; }
  World& world() const { return *world_; }
  bool enabled() const { return enabled_; }
  void setEnabled(bool enabled);
  // Enabled, object active in the hierarchy, not pending destruction.
  bool isActiveAndEnabled() const;
  bool started() const { return started_; }
  // Whether the class overrides one of the callbacks (all are assumed for a
  // component made without its type at hand).
  bool overrides(CallbackBits callbacks) const { return (callbacks_ & callbacks) != 0; }

  // Makes a component that knows which callbacks its class overrides.
  template <class T, class... Args>
  static std::unique_ptr<T> make(Args&&... args) {
    auto c = std::make_unique<T>(std::forward<Args>(args)...);
    c->callbacks_ = overriddenCallbacks<T>();
    return c;
  }

  // The registered type name ("Waypoint"); empty for unregistered components.
  const std::string& typeName() const { return typeName_; }

  // ---- lifecycle, overridden by behaviours ----
  virtual void awake() {}
  virtual void onEnable() {}
  virtual void start() {}
  virtual void update() {}
  virtual void lateUpdate() {}
  virtual void fixedUpdate() {}
  virtual void onDisable() {}
  virtual void onDestroy() {}
  virtual void onCollisionEnter(const Collision&) {}
  virtual void onCollisionStay(const Collision&) {}
  virtual void onCollisionExit(const Collision&) {}
  virtual void onTriggerEnter(Component& otherCollider) {}
  virtual void onTriggerStay(Component& otherCollider) {}
  virtual void onTriggerExit(Component& otherCollider) {}
  virtual void onControllerColliderHit(const ControllerHit&) {}
  virtual void onAnimatorMove() {}
  // After every scene object of a scene has been created and its fields set
  // (references resolved), before awake.
  virtual void onFieldsLoaded() {}

  // ---- routines ----
  RoutineHandle startRoutine(Routine routine);
  void stopRoutine(RoutineHandle handle);
  void stopAllRoutines();

  // ---- messages by name ----
  void offer(const std::string& name, MessageHandler handler) { handlers_[name] = std::move(handler); }
  // True when this component offers the name (and handled the call).
  bool receive(const std::string& name, const MessageArg& arg);

 private:
  friend class World;
  friend class SceneObject;
  friend class ComponentRegistry;
  friend class SceneLoader;
  SceneObject* object_ = nullptr;
  World* world_ = nullptr;
  std::string typeName_;
  bool enabled_ = true;
  bool awoken_ = false;
  bool enableCalled_ = false;  // onEnable delivered and onDisable not yet
  bool started_ = false;
  uint16_t callbacks_ = kAllCallbacks;
  std::unordered_map<std::string, MessageHandler> handlers_;
};

template <class T>
constexpr uint16_t overriddenCallbacks() {
  static_assert(std::is_base_of_v<Component, T>);
  // &T::f names Component::f exactly when no class down to T overrides f.
  using Plain = void (Component::*)();
  using OnCollision = void (Component::*)(const Collision&);
  using OnTrigger = void (Component::*)(Component&);
  uint16_t bits = 0;
  if (!std::is_same_v<decltype(&T::fixedUpdate), Plain>) bits |= kFixedUpdateCallback;
  if (!std::is_same_v<decltype(&T::update), Plain>) bits |= kUpdateCallback;
  if (!std::is_same_v<decltype(&T::lateUpdate), Plain>) bits |= kLateUpdateCallback;
  if (!std::is_same_v<decltype(&T::onAnimatorMove), Plain>) bits |= kAnimatorMoveCallback;
  if (!std::is_same_v<decltype(&T::onCollisionEnter), OnCollision> ||
      !std::is_same_v<decltype(&T::onCollisionExit), OnCollision>)
    bits |= kCollisionCallbacks;
  if (!std::is_same_v<decltype(&T::onCollisionStay), OnCollision>) bits |= kCollisionStayCallback;
  if (!std::is_same_v<decltype(&T::onTriggerEnter), OnTrigger> ||
      !std::is_same_v<decltype(&T::onTriggerExit), OnTrigger>)
    bits |= kTriggerCallbacks;
  if (!std::is_same_v<decltype(&T::onTriggerStay), OnTrigger>) bits |= kTriggerStayCallback;
  if (!std::is_same_v<decltype(&T::onControllerColliderHit), void (Component::*)(const ControllerHit&)>)
    bits |= kControllerHitCallback;
  return bits;
}

}  // namespace qv
