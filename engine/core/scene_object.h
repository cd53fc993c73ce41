#pragma once
// A scene object: name, tag, layer, active flag, a place in the transform
// hierarchy and the components attached to it. Owned by its world; reach it
// across frames through Ref<SceneObject>.
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/message.h"
#include "engine/core/ref.h"
#include "engine/math/types.h"

namespace qv {

class World;

class SceneObject final : public Object {
 public:
  SceneObject(World& world, std::string name);
  ~SceneObject() override;

  World& world() const { return *world_; }

  const std::string& name() const { return name_; }
  void setName(std::string name) { name_ = std::move(name); }
  const std::string& tag() const { return tag_; }
  void setTag(std::string tag) { tag_ = std::move(tag); }
  bool compareTag(const std::string& tag) const { return tag_ == tag; }
  int layer() const { return layer_; }
  void setLayer(int layer) { layer_ = layer; }

  bool activeSelf() const { return active_; }
  // Kept up to date by setActive and setParent, since every frame asks it of
  // every component's object.
  bool activeInHierarchy() const { return hierarchyActive_; }
  void setActive(bool active);

  // The scene the object belongs to; -1 for objects that survive scene loads.
  int scene() const { return scene_; }

  // ---- transform hierarchy ----
  SceneObject* parent() const { return parent_; }
  // worldPositionStays keeps the world pose (as the engine does by default).
  void setParent(SceneObject* parent, bool worldPositionStays = true);
  int childCount() const { return int(children_.size()); }
  SceneObject* child(int index) const;
  const std::vector<SceneObject*>& children() const { return children_; }
  int siblingIndex() const;
  void setSiblingIndex(int index);
  SceneObject* root();
  // A direct child by name, or a path "a/b/c" below this object.
  SceneObject* findChild(const std::string& pathOrName) const;
  bool isChildOf(const SceneObject* ancestor) const;

  Vec3 localPosition() const { return localPosition_; }
  Quat localRotation() const { return localRotation_; }
  Vec3 localScale() const { return localScale_; }
  void setLocalPosition(Vec3 p) {
    localPosition_ = p;
    posed();
  }
  void setLocalRotation(Quat q) {
    localRotation_ = q;
    posed();
  }
  void setLocalScale(Vec3 s) {
    localScale_ = s;
    posed();
  }
  Vec3 localEulerAngles() const;
  void setLocalEulerAngles(Vec3 degrees);

  Vec3 position() const;
  Quat rotation() const;
  Vec3 lossyScale() const;
  // The latest change to the local pose of this object or an ancestor, or to
  // their parents: the world pose is what it was while this stays the same.
  uint64_t chainStamp() const;
  void setPosition(Vec3 p);
  void setRotation(Quat q);
  void setPositionAndRotation(Vec3 p, Quat q);
  Vec3 eulerAngles() const;
  void setEulerAngles(Vec3 degrees);

  Vec3 forward() const;
  Vec3 right() const;
  Vec3 up() const;
  void setForward(Vec3 direction);  // turns the object to face direction, world up kept up

  Vec3 transformPoint(Vec3 local) const;
  Vec3 inverseTransformPoint(Vec3 world) const;
  Vec3 transformDirection(Vec3 local) const;
  Vec3 inverseTransformDirection(Vec3 world) const;
  void translate(Vec3 delta, bool worldSpace = false);
  void rotate(Vec3 eulerDegrees, bool worldSpace = false);
  void lookAt(Vec3 target, Vec3 worldUp = Vec3::up());

  // ---- components ----
  template <class T, class... Args>
  T* addComponent(Args&&... args) {
    static_assert(std::is_base_of_v<Component, T>);
    return static_cast<T*>(attach(Component::make<T>(std::forward<Args>(args)...)));
  }
  // Awakes the component at once unless awakeNow is false (scene loading sets
  // fields first and awakes afterwards).
  Component* attach(std::unique_ptr<Component> component, bool awakeNow = true);
  template <class T>
  T* getComponent() const {
    for (auto& c : components_)
      if (!c->destroyPending())
        if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
  }
  template <class T>
  std::vector<T*> getComponents() const {
    std::vector<T*> out;
    for (auto& c : components_)
      if (!c->destroyPending())
        if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    return out;
  }
  template <class T>
  T* getComponentInChildren(bool includeInactive = false) const {
    if (auto* t = getComponent<T>()) return t;
    for (auto* ch : children_)
      if (includeInactive || ch->activeInHierarchy())
        if (auto* t = ch->getComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
  }
  template <class T>
  std::vector<T*> getComponentsInChildren(bool includeInactive = false) const {
    std::vector<T*> out;
    collectInChildren<T>(out, includeInactive);
    return out;
  }
  template <class T>
  T* getComponentInParent() const {
    for (const SceneObject* o = this; o; o = o->parent_)
      if (auto* t = o->getComponent<T>()) return t;
    return nullptr;
  }
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

  // Calls the named operation on every component that offers it.
  void sendMessage(const std::string& name, const MessageArg& arg = {}) const;

 private:
  friend class World;
  friend class SceneLoader;
  template <class T>
  void collectInChildren(std::vector<T*>& out, bool includeInactive) const {
    for (auto* t : getComponents<T>()) out.push_back(t);
    for (auto* ch : children_)
      if (includeInactive || ch->activeInHierarchy()) ch->collectInChildren<T>(out, includeInactive);
  }
  void propagateActive(bool wasActive);
  // Notes a change of the local pose or of the parent.
  void posed();
  // Recomputes the cached flag of this object and, where it changes, of its descendants.
  void refreshHierarchyActive();

  World* world_;
  std::string name_;
  std::string tag_ = "Untagged";
  int layer_ = 0;
  bool active_ = true;
  bool hierarchyActive_ = true;  // active_ here and in every ancestor
  int scene_ = 0;
  SceneObject* parent_ = nullptr;
  std::vector<SceneObject*> children_;
  Vec3 localPosition_;
  Quat localRotation_;
  Vec3 localScale_{1, 1, 1};
  uint64_t poseStamp_ = 0;
  // The world pose, each part with the chain stamp it was worked out at (0 =
  // never): read far more often than anything moves, and worked out the same
  // way again it would come out the same.
  mutable uint64_t positionStamp_ = 0, rotationStamp_ = 0, scaleStamp_ = 0;
  mutable Vec3 position_;
  mutable Quat rotation_;
  mutable Vec3 lossyScale_;
  std::vector<std::unique_ptr<Component>> components_;
};

}  // namespace qv
