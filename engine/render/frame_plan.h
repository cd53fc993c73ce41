#pragma once
// What a frame draws, worked out once from the world for every backend: per
// camera (in depth order) the visible mesh draws sorted so that equal
// materials follow each other (a backend draws each run as one batch), the
// see-through draws back to front, lines, sprites and particles, and the
// lights that reach the view. The planner keeps its memory from frame to
// frame, so a steady scene plans without allocating.
#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/core/ref.h"
#include "engine/math/types.h"
#include "engine/render/meshes.h"
#include "engine/render/renderers.h"

namespace qv {

class ParticleSystem;
class SceneObject;
struct Frustum;

// How a material's shader name draws: "Standard" (lit, the default), "Unlit",
// "Transparent" (lit, blended), "Additive" (unlit, added) and "Outline": the
// highlight, a rim of the material's "_OutlineColor" (its alpha the strength)
// around the mesh, drawn by an interactable's outline copies of its renderers.
enum class ShaderKind : uint8_t { Standard, Outline, Unlit, Transparent, Additive };
ShaderKind shaderKindOf(const std::string& shader);
inline bool isBlended(ShaderKind k) { return k == ShaderKind::Transparent || k == ShaderKind::Additive; }
inline bool isUnlit(ShaderKind k) { return k == ShaderKind::Unlit || k == ShaderKind::Additive; }

struct MeshDraw {
  const Renderer* renderer = nullptr;
  const Material* material = nullptr;  // null: the backend's default material
  MeshId mesh = MeshId::Cube;
  uint8_t submesh = 0;
  ShaderKind shader = ShaderKind::Standard;
  bool outline = false;   // the outline shader: drawn only as the rim
  int32_t bones = -1;     // first of bodyBones matrices in FramePlan::bones; -1 when rigid
  Mat4 model;
  Vec3 center;            // a sphere around the mesh in the world
  float radius = 0;
  float viewDepth = 0;    // distance along the camera's forward axis
  float batchDepth = 0;   // the nearest viewDepth of its batch: batches go near to far
  // The pass' point lights that reach the mesh (bit i: lights[i]); the others
  // add nothing to it, so its vertices need not ask them.
  uint8_t lights = 0;
};


// Draws that one batch may carry: one shader, mesh, material and submesh, and
// no bones of their own (a backend draws such a run as one instanced call).
inline bool sameBatch(const MeshDraw& a, const MeshDraw& b) {
  return a.shader == b.shader && a.mesh == b.mesh && a.material == b.material && a.submesh == b.submesh &&
         a.bones < 0 && b.bones < 0;
}
// How many batches the sorted opaque draws make.
size_t batchCount(const std::vector<MeshDraw>& draws);

struct SpriteDraw {
  const SpriteRenderer* sprite = nullptr;
  Mat4 model;
  float viewDepth = 0;
};

struct PointLightData {
  Vec3 position;
  float range = 10;
  Color color;  // times the intensity
};

struct CameraPass {
  const Camera* camera = nullptr;
  Mat4 view, projection;
  Vec3 eye;
  CameraClearFlags clear = CameraClearFlags::Skybox;
  Color background;
  std::vector<MeshDraw> opaque;   // batches of equal shader, mesh, material and submesh, nearest batch first
  std::vector<MeshDraw> blended;  // far to near
  std::vector<SpriteDraw> sprites;  // far to near
  std::vector<const LineRenderer*> lines;
  std::vector<const ParticleSystem*> particles;
  std::vector<PointLightData> lights;  // the nearest ones, at most maxPointLights
  bool hasSun = false;
  Vec3 sunDirection{0, -1, 0};  // the way the light travels
  Color sunColor;
  int culled = 0;  // renderers outside the view
};

struct FramePlan {
  static constexpr size_t maxPointLights = 6;
  static constexpr size_t bodyBones = 11;
  int width = 0, height = 0;
  Color ambient;
  std::vector<CameraPass> passes;  // only the first passCount are this frame's
  size_t passCount = 0;
  std::vector<Mat4> bones;  // skinning matrices, bodyBones per skinned draw
};
static_assert(sizeof(MeshDraw::lights) * 8 >= FramePlan::maxPointLights, "a bit for each of a pass' point lights");

class FramePlanner {
 public:
  // only: plan this camera alone instead of the world's enabled cameras.
  void build(World& world, FramePlan& plan, const Camera* only = nullptr);

 private:
  struct Rig {
    std::array<Ref<SceneObject>, FramePlan::bodyBones> bones;
    Ref<SceneObject> root;
    Ref<SceneObject> holderParent;  // the body object's parent when the rig was found
  };
  void planCamera(World& world, const Camera& camera, FramePlan& plan, CameraPass& pass);
  void addMesh(const MeshRenderer& r, const Frustum& frustum, FramePlan& plan, CameraPass& pass);
  int32_t skinning(const MeshRenderer& r, const Mat4& model, FramePlan& plan);
  std::unordered_map<const Renderer*, Rig> rigs_;
  std::vector<const Camera*> cameras_;
  std::vector<PointLightData> allLights_;
};

}  // namespace qv
