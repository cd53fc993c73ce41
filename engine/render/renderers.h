#pragma once
// What the scene draws: renderers with their materials, cameras and lights.
// Game code writes these; a drawing backend reads them at FramePhase::Draw.
//
// Materials: each renderer has slots. sharedMaterial(i) is the material in
// slot i, the library's shared asset until the renderer has a copy of its own;
// material(i) makes that copy on first use and returns it, so changing it
// leaves every other renderer alone.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/math/types.h"
#include "engine/render/enabled_list.h"
#include "engine/render/material.h"
#include "engine/render/texture.h"

namespace qv {

class World;

class Renderer : public Component {
 public:
  bool castShadows = true;
  bool receiveShadows = true;
  bool useLightProbes = true;
  bool useReflectionProbes = true;
  int sortingOrder = 0;

  size_t materialCount() const { return slots_.size(); }
  // Null for a slot that does not exist.
  Material* sharedMaterial(size_t index = 0) const;
  std::shared_ptr<Material> sharedMaterialPtr(size_t index = 0) const;
  // This renderer's own copy of slot index, made on first use (named
  // "<name> (Instance)"); null for a slot that does not exist.
  Material* material(size_t index = 0);
  bool hasOwnMaterial(size_t index) const;
  // Puts a shared material in a slot, growing the slots as needed.
  void setSharedMaterial(size_t index, std::shared_ptr<Material> material);
  // Puts a material in a slot as this renderer's own (no copy is made of it).
  void setMaterial(size_t index, std::shared_ptr<Material> material);
  void setSharedMaterials(std::vector<std::shared_ptr<Material>> materials);
  void setMaterialCount(size_t count);

  // The colour that real-time global illumination takes as this renderer's
  // emission (RenderSettings::setEmissive).
  Color realtimeEmission = Color::black();

  void onEnable() override;
  void onDisable() override;

 private:
  struct Slot {
    std::shared_ptr<Material> material;
    bool own = false;
  };
  std::vector<Slot> slots_;
};

// Known meshes; a backend builds them: "cube", "sphere", "capsule", "cylinder",
// "plane" (10 × 10, facing up), "quad" (1 × 1, facing -z) and "body" (the crew
// and player body on the humanoid rig, six material slots).
bool isKnownMesh(const std::string& name);
const std::vector<std::string>& knownMeshes();

class MeshRenderer final : public Renderer {
 public:
  std::string mesh = "cube";
};

class LineRenderer final : public Renderer {
 public:
  std::vector<Vec3> positions;
  float width = 0.1f;
  Color color = Color::white();
  bool useWorldSpace = true;
  bool loop = false;

  int positionCount() const { return int(positions.size()); }
  void setPositions(std::vector<Vec3> points) { positions = std::move(points); }
};

class SpriteRenderer final : public Renderer {
 public:
  std::shared_ptr<const Sprite> sprite;
  Color color = Color::white();
  bool flipX = false;
  bool flipY = false;

  // The part of the texture drawn: the sprite's rectangle, within it the
  // material's "_MainTex" scale and offset (a sprite sheet's current frame).
  Vec2 uvOffset() const;
  Vec2 uvScale() const;
};

enum class CameraClearFlags { Skybox = 1, SolidColor = 2, Depth = 3, Nothing = 4 };

class Camera final : public Component {
 public:
  float fieldOfView = 60;  // vertical, degrees
  float nearClipPlane = 0.3f;
  float farClipPlane = 1000;
  uint32_t cullingMask = 0xffffffffu;
  float depth = 0;  // cameras draw in rising depth
  CameraClearFlags clearFlags = CameraClearFlags::Skybox;
  Color backgroundColor{0.19f, 0.30f, 0.47f, 0};
  bool orthographic = false;
  float orthographicSize = 5;

  // The enabled camera on an active object tagged "MainCamera" (the one of
  // least depth if several), or null.
  static Camera* main(World& world);
  // Every enabled camera of active objects, in drawing order.
  static std::vector<Camera*> allCameras(World& world);

  bool seesLayer(int layer) const { return layer >= 0 && layer < 32 && (cullingMask >> layer) & 1u; }
  float aspect() const;  // of the world's screen
  Mat4 viewMatrix() const;
  Mat4 projectionMatrix() const;
  // x, y in 0..1 across the view (0, 0 lower left); z the distance in front
  // of the camera (negative behind it).
  Vec3 worldToViewportPoint(Vec3 world) const;
  // x, y in pixels of the world's screen; z as above.
  Vec3 worldToScreenPoint(Vec3 world) const;

  void onEnable() override;
  void onDisable() override;
};

enum class LightType { Spot = 0, Directional = 1, Point = 2 };
enum class LightShadows { None = 0, Hard = 1, Soft = 2 };

class Light final : public Component {
 public:
  LightType type = LightType::Point;
  Color color = Color::white();
  float intensity = 1;
  float range = 10;
  float spotAngle = 30;
  LightShadows shadows = LightShadows::None;
  uint32_t cullingMask = 0xffffffffu;

  void onEnable() override;
  void onDisable() override;
};

// The world's screen and lighting: what every camera and renderer shares.
struct RenderSettings {
  int screenWidth = 1280;
  int screenHeight = 720;
  Color ambientLight{0.2f, 0.2f, 0.25f, 1};
  // Counts the requests to bring the environment lighting up to date.
  int environmentUpdates = 0;

  static RenderSettings& of(World& world);
  // Real-time global illumination: the renderer's emission as light.
  static void setEmissive(Renderer& renderer, Color color) { renderer.realtimeEmission = color; }
  void updateEnvironment() { ++environmentUpdates; }
};

// What a backend walks each frame: the enabled renderers, cameras and lights.
struct RenderLists {
  EnabledList<Renderer> renderers;
  EnabledList<Camera> cameras;
  EnabledList<Light> lights;
  static RenderLists& of(World& world);
};

// One thing to draw: a renderer's material slot with its world matrix.
struct DrawItem {
  const Renderer* renderer = nullptr;
  const Material* material = nullptr;
  size_t slot = 0;
  Mat4 model;
};

// What a camera draws this frame: active, enabled renderers on layers in its
// culling mask, in creation order, one item per material slot.
std::vector<DrawItem> collectDrawItems(World& world, const Camera& camera);

}  // namespace qv
