/*
 * Keeps the transform tree, the cached world poses and the cached active flags, and hands new
 * components to the world. Local values and the parent link are the source of truth: a change to
 * them calls posed(), which takes a new stamp from the world, and the world pose getters recompute
 * only when chainStamp() differs from the stamp stored with their cached value. World-space
 * setters convert into the parent's space and end in the local setters. A change of active state
 * first refreshes the flags of the subtree and only then lets the world call components.
 */
#include "engine/core/scene_object.h"

#include <algorithm>

#include "engine/core/world.h"
#include "engine/math/math.h"

namespace qv {

SceneObject::SceneObject(World& world, std::string name) : world_(&world), name_(std::move(name)) { posed(); }

void SceneObject::posed() { poseStamp_ = world_->nextPoseStamp(); }

uint64_t SceneObject::chainStamp() const {
  // Stamps only grow, so a change anywhere up the chain raises the largest.
  uint64_t stamp = poseStamp_;
  for (const SceneObject* o = parent_; o; o = o->parent_) stamp = std::max(stamp, o->poseStamp_);
  return stamp;
}

SceneObject::~SceneObject() = default;

// Children depend on this object only through hierarchyActive_, so when that flag does not change
// the walk can stop here. No component is called, which lets all flags of the subtree settle
// before propagateActive runs.
void SceneObject::refreshHierarchyActive() {
  bool now = active_ && (!parent_ || parent_->hierarchyActive_);
  if (now == hierarchyActive_) return;
  hierarchyActive_ = now;
  for (SceneObject* child : children_) child->refreshHierarchyActive();
}

void SceneObject::setActive(bool active) {
  if (active_ == active) return;
  bool was = activeInHierarchy();
  active_ = active;
  refreshHierarchyActive();
  propagateActive(was);
}

// Takes the state from before the change, so switching an object under an inactive parent calls
// nothing. Only the top object is reported; the world walks down to its active descendants itself.
void SceneObject::propagateActive(bool wasActive) {
  bool now = activeInHierarchy();
  if (now == wasActive) return;
  if (now) world_->onObjectActivated(this);
  else world_->onObjectDeactivated(this);
}

void SceneObject::setParent(SceneObject* parent, bool worldPositionStays) {
  if (parent == parent_ || parent == this) return;
  if (parent && parent->isChildOf(this)) return;  // no cycles
  // The world pose has to be read while the old parent is still linked, since the getters go
  // through parent_.
  Vec3 p = position();
  Quat r = rotation();
  Vec3 s = lossyScale();
  bool wasActive = activeInHierarchy();
  if (parent_) std::erase(parent_->children_, this);
  parent_ = parent;
  // A new stamp is needed even though no local value changed. If A has stamp 9 and its child B
  // stamp 2, an object moved from B to A would see a chain maximum of 9 both times and keep its
  // old world pose.
  posed();
  if (parent_) {
    parent_->children_.push_back(this);
    scene_ = parent_->scene_;
  }
  refreshHierarchyActive();
  if (worldPositionStays) {
    setPosition(p);
    setRotation(r);
    Vec3 ps = parent_ ? parent_->lossyScale() : Vec3::one();
    // Undoes the parent's scale per axis: world scale 6 under a parent scale of 2 gives local 3.
    // Where the parent's scale is 0 the world value is taken over, which avoids a division by
    // zero.
    localScale_ = {ps.x != 0 ? s.x / ps.x : s.x, ps.y != 0 ? s.y / ps.y : s.y, ps.z != 0 ? s.z / ps.z : s.z};
    posed();
  }
  // Comes last so that component callbacks see the final parent and pose.
  propagateActive(wasActive);
}

SceneObject* SceneObject::child(int index) const {
  if (index < 0 || index >= int(children_.size())) return nullptr;
  return children_[size_t(index)];
}

int SceneObject::siblingIndex() const {
  if (!parent_) return 0;
  auto& c = parent_->children_;
  return int(std::find(c.begin(), c.end(), this) - c.begin());
}

void SceneObject::setSiblingIndex(int index) {
  if (!parent_) return;
  auto& c = parent_->children_;
  // Removed before clamping, so the index counts positions among the other siblings. In [a, b, c],
  // moving a to 2 gives [b, c, a], and 9 is clamped to the same place.
  std::erase(c, this);
  index = std::clamp(index, 0, int(c.size()));
  c.insert(c.begin() + index, this);
}

SceneObject* SceneObject::root() {
  SceneObject* o = this;
  while (o->parent_) o = o->parent_;
  return o;
}

SceneObject* SceneObject::findChild(const std::string& path) const {
  const SceneObject* cur = this;
  size_t start = 0;
  // Takes one path part per pass: "a/b" looks for "a", then from start 2 for "b" below it. The
  // first living match at each level is final; a second "a" is not tried when the first has no
  // "b".
  while (cur && start <= path.size()) {
    size_t slash = path.find('/', start);
    std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    const SceneObject* next = nullptr;
    for (auto* c : cur->children_)
      if (c->name_ == part && !c->destroyPending()) {
        next = c;
        break;
      }
    cur = next;
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return const_cast<SceneObject*>(cur == this ? nullptr : cur);
}

// An object counts as a child of itself, and a null ancestor gives false.
bool SceneObject::isChildOf(const SceneObject* ancestor) const {
  for (const SceneObject* o = this; o; o = o->parent_)
    if (o == ancestor) return true;
  return false;
}

Vec3 SceneObject::localEulerAngles() const { return qv::eulerAngles(localRotation_); }
void SceneObject::setLocalEulerAngles(Vec3 d) { setLocalRotation(euler(d)); }

Vec3 SceneObject::position() const {
  if (!parent_) return localPosition_;
  const uint64_t stamp = chainStamp();
  if (positionStamp_ != stamp) {
    position_ = parent_->transformPoint(localPosition_);
    positionStamp_ = stamp;
  }
  return position_;
}

Quat SceneObject::rotation() const {
  if (!parent_) return localRotation_;
  const uint64_t stamp = chainStamp();
  if (rotationStamp_ != stamp) {
    // Normalized at each level so that rounding errors do not build up along the chain.
    rotation_ = normalized(parent_->rotation() * localRotation_);
    rotationStamp_ = stamp;
  }
  return rotation_;
}

Vec3 SceneObject::lossyScale() const {
  if (!parent_) return localScale_;
  const uint64_t stamp = chainStamp();
  if (scaleStamp_ != stamp) {
    // A product per axis that leaves out the rotations between the levels.
    lossyScale_ = scale(parent_->lossyScale(), localScale_);
    scaleStamp_ = stamp;
  }
  return lossyScale_;
}

void SceneObject::setPosition(Vec3 p) { setLocalPosition(parent_ ? parent_->inverseTransformPoint(p) : p); }

void SceneObject::setRotation(Quat q) {
  setLocalRotation(parent_ ? normalized(inverse(parent_->rotation()) * q) : q);
}

void SceneObject::setPositionAndRotation(Vec3 p, Quat q) {
  setPosition(p);
  setRotation(q);
}

Vec3 SceneObject::eulerAngles() const { return qv::eulerAngles(rotation()); }
void SceneObject::setEulerAngles(Vec3 d) { setRotation(euler(d)); }

Vec3 SceneObject::forward() const { return rotation() * Vec3::forward(); }
Vec3 SceneObject::right() const { return rotation() * Vec3::right(); }
Vec3 SceneObject::up() const { return rotation() * Vec3::up(); }
void SceneObject::setForward(Vec3 d) { setRotation(lookRotation(d, Vec3::up())); }

Vec3 SceneObject::transformPoint(Vec3 local) const {
  // Scale, then rotation, then translation, then the same for each ancestor. With scale 2, no
  // rotation and position (5, 0, 0), the point (1, 0, 0) becomes (7, 0, 0) in the parent's space.
  Vec3 p = localRotation_ * scale(localScale_, local) + localPosition_;
  return parent_ ? parent_->transformPoint(p) : p;
}

// Runs the steps of transformPoint backwards, outermost ancestor first. An axis with scale 0
// cannot be inverted and yields 0.
Vec3 SceneObject::inverseTransformPoint(Vec3 world) const {
  Vec3 p = parent_ ? parent_->inverseTransformPoint(world) : world;
  Vec3 r = inverse(localRotation_) * (p - localPosition_);
  auto div = [](float a, float b) { return b != 0 ? a / b : 0.f; };
  return {div(r.x, localScale_.x), div(r.y, localScale_.y), div(r.z, localScale_.z)};
}

Vec3 SceneObject::transformDirection(Vec3 local) const { return rotation() * local; }
Vec3 SceneObject::inverseTransformDirection(Vec3 world) const { return inverse(rotation()) * world; }

void SceneObject::translate(Vec3 delta, bool worldSpace) {
  setPosition(position() + (worldSpace ? delta : transformDirection(delta)));
}

void SceneObject::rotate(Vec3 eulerDegrees, bool worldSpace) {
  Quat r = euler(eulerDegrees);
  // Multiplying on the left turns about the world axes, on the right about the object's own axes.
  if (worldSpace) setRotation(normalized(r * rotation()));
  else setLocalRotation(normalized(localRotation_ * r));
}

void SceneObject::lookAt(Vec3 target, Vec3 worldUp) {
  Vec3 d = target - position();
  // A target within about 1e-6 units gives no usable direction, so the rotation stays as it is.
  if (sqrLength(d) < 1e-12f) return;
  setRotation(lookRotation(d, worldUp));
}

Component* SceneObject::attach(std::unique_ptr<Component> component, bool awakeNow) {
  Component* c = component.get();
  // Object and world must be set and the component stored before it is registered and awoken,
  // because awake() may already use them. The returned pointer stays owned by components_.
  c->object_ = this;
  c->world_ = world_;
  components_.push_back(std::move(component));
  world_->registerComponent(c);
  if (awakeNow) world_->awakeComponent(c);
  return c;
}

void SceneObject::sendMessage(const std::string& name, const MessageArg& arg) const {
  // Copy: a handler may add or remove components.
  std::vector<Ref<Component>> targets;
  for (auto& c : components_)
    if (!c->destroyPending()) targets.emplace_back(c.get());
  for (auto& r : targets)
    if (Component* c = r.get()) c->receive(name, arg);
}

}  // namespace qv
