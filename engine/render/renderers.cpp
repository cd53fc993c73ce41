/*
 * Holds the state a drawing backend reads and the maths that goes with it. Renderers, cameras and
 * lights enter the world's RenderLists when enabled and leave when disabled; material slots decide
 * whether a change reaches the shared asset or a private copy. Cameras turn world points into view
 * and screen coordinates, and collectDrawItems flattens the renderers on a camera's layers into
 * one list of material slots with their matrices.
 */
#include "engine/render/renderers.h"

#include <algorithm>
#include <cmath>

#include "engine/core/world.h"
#include "engine/math/math.h"

namespace qv {

// ---------------------------------------------------------------- Renderer

Material* Renderer::sharedMaterial(size_t index) const {
  return index < slots_.size() ? slots_[index].material.get() : nullptr;
}

std::shared_ptr<Material> Renderer::sharedMaterialPtr(size_t index) const {
  return index < slots_.size() ? slots_[index].material : nullptr;
}

// Calling this, even just to read, cuts the slot off from the shared asset: later changes to that
// asset no longer show here. An empty shared slot gets a fresh material named "Default
// (Instance)".
Material* Renderer::material(size_t index) {
  if (index >= slots_.size()) return nullptr;
  Slot& s = slots_[index];
  if (!s.own) {
    auto copy = s.material ? std::make_shared<Material>(*s.material) : std::make_shared<Material>();
    copy->name = (s.material ? s.material->name : std::string("Default")) + " (Instance)";
    s.material = std::move(copy);
    s.own = true;
  }
  return s.material.get();
}

bool Renderer::hasOwnMaterial(size_t index) const { return index < slots_.size() && slots_[index].own; }

void Renderer::setSharedMaterial(size_t index, std::shared_ptr<Material> m) {
  // Setting slot 2 of a renderer without slots makes three; 0 and 1 hold no material.
  if (index >= slots_.size()) slots_.resize(index + 1);
  slots_[index] = {std::move(m), false};
}

void Renderer::setMaterial(size_t index, std::shared_ptr<Material> m) {
  if (index >= slots_.size()) slots_.resize(index + 1);
  // Marked as own, so material() hands back this very object and makes no copy; another holder of
  // the pointer sees the changes.
  slots_[index] = {std::move(m), true};
}

void Renderer::setSharedMaterials(std::vector<std::shared_ptr<Material>> materials) {
  slots_.clear();
  for (auto& m : materials) slots_.push_back({std::move(m), false});
}

void Renderer::setMaterialCount(size_t count) { slots_.resize(count); }

void Renderer::onEnable() { RenderLists::of(world()).renderers.add(this); }
void Renderer::onDisable() { RenderLists::of(world()).renderers.remove(this); }
void Camera::onEnable() { RenderLists::of(world()).cameras.add(this); }
void Camera::onDisable() { RenderLists::of(world()).cameras.remove(this); }
void Light::onEnable() { RenderLists::of(world()).lights.add(this); }
void Light::onDisable() { RenderLists::of(world()).lights.remove(this); }

RenderLists& RenderLists::of(World& world) { return world.state<RenderLists>(); }

// ---------------------------------------------------------------- meshes

const std::vector<std::string>& knownMeshes() {
  static const std::vector<std::string> names{"cube", "sphere", "capsule", "cylinder", "plane", "quad", "body"};
  return names;
}

bool isKnownMesh(const std::string& name) {
  const auto& names = knownMeshes();
  return std::find(names.begin(), names.end(), name) != names.end();
}

// ---------------------------------------------------------------- sprites

Vec2 SpriteRenderer::uvOffset() const {
  Vec2 base = sprite ? sprite->uvOffset() : Vec2{0, 0};
  Vec2 size = sprite ? sprite->uvScale() : Vec2{1, 1};
  Material* m = sharedMaterial(0);
  Vec2 off = m ? m->mainTextureOffset() : Vec2{0, 0};
  // The material's offset counts in units of the sprite's rectangle, so it is scaled first: a
  // rectangle starting at 0.5 and 0.25 wide, with offset 0.5, gives 0.5 + 0.5 * 0.25 = 0.625.
  return {base.x + off.x * size.x, base.y + off.y * size.y};
}

Vec2 SpriteRenderer::uvScale() const {
  Vec2 size = sprite ? sprite->uvScale() : Vec2{1, 1};
  Material* m = sharedMaterial(0);
  Vec2 sc = m ? m->mainTextureScale() : Vec2{1, 1};
  return {size.x * sc.x, size.y * sc.y};
}

// ---------------------------------------------------------------- Camera

std::vector<Camera*> Camera::allCameras(World& world) {
  std::vector<Camera*> cams = world.findComponents<Camera>();
  // Stable, so cameras of equal depth keep the order they were found in, which also settles which
  // one main picks.
  std::stable_sort(cams.begin(), cams.end(), [](Camera* a, Camera* b) { return a->depth < b->depth; });
  return cams;
}

Camera* Camera::main(World& world) {
  for (Camera* c : allCameras(world))
    if (c->object().compareTag("MainCamera")) return c;
  return nullptr;
}

float Camera::aspect() const {
  RenderSettings& s = RenderSettings::of(world());
  return s.screenHeight > 0 ? float(s.screenWidth) / float(s.screenHeight) : 1.0f;
}

// The qv:: is needed because the member of the same name hides the free function.
Mat4 Camera::viewMatrix() const { return qv::viewMatrix(object().position(), object().rotation()); }

Mat4 Camera::projectionMatrix() const {
  float a = aspect();
  if (orthographic)
    return qv::orthographic(-orthographicSize * a, orthographicSize * a, -orthographicSize, orthographicSize,
                            nearClipPlane, farClipPlane);
  return perspective(fieldOfView, a, nearClipPlane, farClipPlane);
}

Vec3 Camera::worldToViewportPoint(Vec3 p) const {
  Vec3 local = inverse(object().rotation()) * (p - object().position());
  float a = aspect();
  float halfHeight, halfWidth;
  if (orthographic) {
    // orthographicSize is half the view's height: at 5, a point 2.5 above the axis gives 0.5 + 2.5
    // / 10 = 0.75.
    halfHeight = orthographicSize;
    halfWidth = orthographicSize * a;
    return {0.5f + local.x / (2 * halfWidth), 0.5f + local.y / (2 * halfHeight), local.z};
  }
  float t = std::tan(fieldOfView * 0.5f * 3.14159265f / 180.0f);
  // Points behind the camera mirror through it, as projections do.
  float z = std::abs(local.z) < 1e-6f ? 1e-6f : local.z;
  // Half the view's height at this depth: at 60 degrees and z = 10 it is about 5.77, so a point
  // 5.77 up lands at 1. A negative z makes both halves negative, which does the mirroring. The z
  // returned is the true one, without the 1e-6 floor.
  halfHeight = t * z;
  halfWidth = halfHeight * a;
  return {0.5f + local.x / (2 * halfWidth), 0.5f + local.y / (2 * halfHeight), local.z};
}

Vec3 Camera::worldToScreenPoint(Vec3 p) const {
  Vec3 v = worldToViewportPoint(p);
  RenderSettings& s = RenderSettings::of(world());
  return {v.x * float(s.screenWidth), v.y * float(s.screenHeight), v.z};
}

// ---------------------------------------------------------------- settings

RenderSettings& RenderSettings::of(World& world) { return world.state<RenderSettings>(); }

std::vector<DrawItem> collectDrawItems(World& world, const Camera& camera) {
  std::vector<DrawItem> items;
  for (Renderer* r : world.findComponents<Renderer>()) {
    if (!camera.seesLayer(r->object().layer())) continue;
    Mat4 model = trs(r->object().position(), r->object().rotation(), r->object().lossyScale());
    // A renderer with no slots still gives one item, slot 0 with a null material, so it is not
    // dropped from the list.
    size_t n = std::max<size_t>(r->materialCount(), 1);
    for (size_t i = 0; i < n; ++i) items.push_back({r, r->sharedMaterial(i), i, model});
  }
  return items;
}

}  // namespace qv
