/*
 * Turns the world's enabled cameras and renderers into the FramePlan that a backend draws. build
 * puts the cameras in order and calls planCamera for each; planCamera hands mesh renderers to
 * addMesh, which culls them and asks skinning for a body's bone matrices. The draws are sorted
 * only after the gathering, and the light masks come last because their bits index the finished
 * light list. The bone matrices of all passes share one array, cleared once per build, so a draw's
 * bone index holds only until the next build.
 */
#include "engine/render/frame_plan.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "engine/core/scene_object.h"
#include "engine/core/world.h"
#include "engine/math/math.h"
#include "engine/render/frustum.h"
#include "engine/render/particles.h"

namespace qv {

namespace {

// The matrix's columns are the scaled axes, so their lengths are the scales. A bounding sphere has
// to grow by the largest one to still enclose the mesh: scales of 1, 3 and 2 give 3.
float maxScale(const Mat4& m) {
  float sx = length(Vec3{m(0, 0), m(1, 0), m(2, 0)});
  float sy = length(Vec3{m(0, 1), m(1, 1), m(2, 1)});
  float sz = length(Vec3{m(0, 2), m(1, 2), m(2, 2)});
  return std::max(sx, std::max(sy, sz));
}

Mat4 worldMatrix(const SceneObject& o) { return trs(o.position(), o.rotation(), o.lossyScale()); }

float depthAlong(const CameraPass& pass, Vec3 p) {
  Vec3 v = multiplyPoint3x4(pass.view, p);
  return v.z;
}

}  // namespace

// Counts the places where a new run starts, so the list must already be sorted: A A B gives 2, but
// A B A gives 3. A skinned draw matches no neighbour and counts as a batch of its own.
size_t batchCount(const std::vector<MeshDraw>& draws) {
  size_t n = 0;
  for (size_t i = 0; i < draws.size(); ++i) n += i == 0 || !sameBatch(draws[i - 1], draws[i]);
  return n;
}

// The match is exact and case-sensitive; an unknown name falls back to Standard.
ShaderKind shaderKindOf(const std::string& shader) {
  if (shader == "Unlit") return ShaderKind::Unlit;
  if (shader == "Transparent") return ShaderKind::Transparent;
  if (shader == "Additive") return ShaderKind::Additive;
  if (shader == "Outline") return ShaderKind::Outline;
  return ShaderKind::Standard;
}

// Clears and refills the plan in place. Rigs are swept only once they clearly outnumber the
// renderers: with 10 of those, at more than 36 entries.
void FramePlanner::build(World& world, FramePlan& plan, const Camera* only) {
  RenderSettings& settings = RenderSettings::of(world);
  RenderLists& lists = RenderLists::of(world);
  plan.width = settings.screenWidth;
  plan.height = settings.screenHeight;
  plan.ambient = settings.ambientLight;
  plan.bones.clear();

  cameras_.clear();
  // A camera given here skips the enabled list, so it is planned even while disabled.
  if (only) cameras_.push_back(only);
  else lists.cameras.forEach([&](Camera& c) {
    // In rising depth, equal depths in the order they came; a stable sort
    // would allocate, and there are only a few cameras.
    auto at = std::upper_bound(cameras_.begin(), cameras_.end(), c.depth,
                               [](float depth, const Camera* other) { return depth < other->depth; });
    cameras_.insert(at, &c);
  });
  // The passes only grow, which keeps their vectors' memory for later frames. This must come
  // before the loop below takes references to them, since a resize can move them.
  if (plan.passes.size() < cameras_.size()) plan.passes.resize(cameras_.size());
  plan.passCount = cameras_.size();
  for (size_t i = 0; i < cameras_.size(); ++i) planCamera(world, *cameras_[i], plan, plan.passes[i]);

  // Forget the rigs of renderers that are gone.
  if (rigs_.size() > 2 * lists.renderers.size() + 16)
    std::erase_if(rigs_, [](const auto& entry) { return !entry.second.root; });
}

// The pass may hold an earlier frame's data, so each list and counter is reset before the
// gathering starts.
void FramePlanner::planCamera(World& world, const Camera& camera, FramePlan& plan, CameraPass& pass) {
  pass.camera = &camera;
  pass.view = camera.viewMatrix();
  pass.projection = camera.projectionMatrix();
  pass.eye = camera.object().position();
  pass.clear = camera.clearFlags;
  pass.background = camera.backgroundColor;
  pass.opaque.clear();
  pass.blended.clear();
  pass.sprites.clear();
  pass.lines.clear();
  pass.particles.clear();
  pass.lights.clear();
  pass.hasSun = false;
  pass.culled = 0;
  const Mat4 viewProjection = pass.projection * pass.view;
  const Frustum frustum(viewProjection);

  RenderLists::of(world).renderers.forEach([&](Renderer& r) {
    if (!camera.seesLayer(r.object().layer())) return;
    if (auto* mesh = dynamic_cast<MeshRenderer*>(&r)) {
      addMesh(*mesh, frustum, plan, pass);
    } else if (auto* sprite = dynamic_cast<SpriteRenderer*>(&r)) {
      // Sprites, lines and particles are not tested against the frustum; only meshes add to the
      // culled count.
      if (!sprite->sprite) return;
      SpriteDraw d{sprite, worldMatrix(r.object()), 0};
      d.viewDepth = depthAlong(pass, r.object().position());
      pass.sprites.push_back(d);
    } else if (auto* line = dynamic_cast<LineRenderer*>(&r)) {
      if (line->positions.size() >= 2) pass.lines.push_back(line);
    } else if (auto* particles = dynamic_cast<ParticleSystem*>(&r)) {
      if (particles->particleCount() > 0) pass.particles.push_back(particles);
    }
  });

  // Equal draws together, near first within each run; then the runs near to
  // far, so the depth test spares the fragments of what lies behind.
  auto byKey = [](const MeshDraw& a, const MeshDraw& b) {
    // Pointer order means nothing in itself; it only has to bring equal meshes and materials side
    // by side.
    if (a.shader != b.shader) return a.shader < b.shader;
    if (a.mesh != b.mesh) return a.mesh < b.mesh;
    if (a.material != b.material) return a.material < b.material;
    if (a.submesh != b.submesh) return a.submesh < b.submesh;
    return a.viewDepth < b.viewDepth;
  };
  std::sort(pass.opaque.begin(), pass.opaque.end(), byKey);
  // A run's first draw is its nearest, so its depth is handed down the run. Crates at 4, 9 and 12
  // all get 4, and a wall at 6 keeps 6, so the crates are drawn first as one batch.
  for (size_t i = 0; i < pass.opaque.size(); ++i)
    pass.opaque[i].batchDepth = i > 0 && sameBatch(pass.opaque[i - 1], pass.opaque[i]) ? pass.opaque[i - 1].batchDepth
                                                                                      : pass.opaque[i].viewDepth;
  std::sort(pass.opaque.begin(), pass.opaque.end(), [&](const MeshDraw& a, const MeshDraw& b) {
    if (a.batchDepth != b.batchDepth) return a.batchDepth < b.batchDepth;
    // Two runs with the same batch depth would interleave without the key as tie-break, and break
    // into more batches.
    return byKey(a, b);
  });
  std::sort(pass.blended.begin(), pass.blended.end(),
            [](const MeshDraw& a, const MeshDraw& b) { return a.viewDepth > b.viewDepth; });
  // The sorting order outranks depth: a higher one is drawn later, and so on top, even when it
  // lies farther away.
  std::sort(pass.sprites.begin(), pass.sprites.end(), [](const SpriteDraw& a, const SpriteDraw& b) {
    if (a.sprite->sortingOrder != b.sprite->sortingOrder) return a.sprite->sortingOrder < b.sprite->sortingOrder;
    return a.viewDepth > b.viewDepth;
  });

  // Lights: the sun, and the point lights nearest to the view that reach it.
  allLights_.clear();
  RenderLists::of(world).lights.forEach([&](Light& l) {
    Color c = l.color * l.intensity;
    if (l.type == LightType::Directional) {
      // The first enabled directional light becomes the sun; further ones are ignored.
      if (!pass.hasSun) {
        pass.hasSun = true;
        pass.sunDirection = forward(l.object().rotation());
        pass.sunColor = c;
      }
      return;
    }
    Vec3 p = l.object().position();
    if (!frustum.seesSphere(p, l.range)) return;
    allLights_.push_back({p, l.range, c});
  });
  const Vec3 eye = pass.eye;
  // Ranks a light by how far its lit sphere is from the eye, negative inside it. A light 20 away
  // with range 15 scores 5 and beats one 8 away with range 2, which scores 6.
  auto reach = [&](const PointLightData& l) { return distance(l.position, eye) - l.range; };
  size_t keep = std::min(allLights_.size(), FramePlan::maxPointLights);
  std::partial_sort(allLights_.begin(), allLights_.begin() + long(keep), allLights_.end(),
                    [&](const PointLightData& a, const PointLightData& b) { return reach(a) < reach(b); });
  pass.lights.assign(allLights_.begin(), allLights_.begin() + long(keep));

  for (auto* list : {&pass.opaque, &pass.blended})
    for (MeshDraw& d : *list) {
      d.lights = 0;
      // Two spheres touch when their centres are closer than the sum of the radii; comparing
      // squares avoids a root. Radius 1 and range 5 at distance 5.5 give 30.25 < 36, so the bit is
      // set.
      for (size_t i = 0; i < pass.lights.size(); ++i) {
        float reach = d.radius + pass.lights[i].range;
        Vec3 between = d.center - pass.lights[i].position;
        if (dot(between, between) < reach * reach) d.lights |= uint8_t(1u << i);
      }
    }
}

// Culls before skinning, so a body out of view adds no bone matrices. A mesh name without an id
// draws nothing and is not counted as culled.
void FramePlanner::addMesh(const MeshRenderer& r, const Frustum& frustum, FramePlan& plan, CameraPass& pass) {
  MeshId id;
  if (!meshIdOf(r.mesh, id)) return;
  const MeshData& data = builtInMesh(id);
  Mat4 model = worldMatrix(r.object());
  Vec3 center = multiplyPoint3x4(model, data.boundsCenter);
  // A body bends away from its rest pose, so it gets some room.
  float radius = data.boundsRadius * maxScale(model) * (data.skinned ? 1.5f : 1.0f);
  if (!frustum.seesSphere(center, radius)) {
    ++pass.culled;
    return;
  }
  int32_t bones = data.skinned ? skinning(r, model, plan) : -1;
  float depth = depthAlong(pass, center);
  // Three submeshes with two materials draw two; with no material at all, the first submesh is
  // still drawn with a null one.
  size_t slots = std::min(data.submeshes.size(), std::max<size_t>(r.materialCount(), 1));
  for (size_t i = 0; i < slots; ++i) {
    const Material* m = r.sharedMaterial(i);
    MeshDraw d;
    d.renderer = &r;
    d.material = m;
    d.mesh = id;
    d.submesh = uint8_t(i);
    d.shader = m ? shaderKindOf(m->shader) : ShaderKind::Standard;
    d.outline = d.shader == ShaderKind::Outline;
    d.bones = bones;
    d.model = model;
    d.center = center;
    d.radius = radius;
    d.viewDepth = depth;
    (isBlended(d.shader) ? pass.blended : pass.opaque).push_back(d);
  }
}

namespace {

// Searches depth first and returns the first match; the starting object itself is not tested.
SceneObject* findDescendant(const SceneObject& o, const std::string& name) {
  for (SceneObject* c : o.children()) {
    if (c->name() == name) return c;
    if (SceneObject* f = findDescendant(*c, name)) return f;
  }
  return nullptr;
}

// The rig hangs under the body's owner (or under the body object itself). A
// copy of the body held under it (its outline) bends with the body's rig: the
// search climbs through objects that draw meshes until it finds the bones.
SceneObject* rigRootOf(const SceneObject& holder) {
  for (const SceneObject* o = &holder; o->parent(); o = o->parent()) {
    if (findDescendant(*o->parent(), "Hips")) return o->parent();
    if (!o->parent()->getComponent<MeshRenderer>()) break;
  }
  return holder.parent() ? holder.parent() : const_cast<SceneObject*>(&holder);
}

}  // namespace

// Finds the bones by name once per renderer and keeps them, until the root is gone or the body's
// parent changes. Returns the index of the first of the matrices it appends.
int32_t FramePlanner::skinning(const MeshRenderer& r, const Mat4& model, FramePlan& plan) {
  Rig& rig = rigs_[&r];
  const SceneObject* holder = &r.object();
  if (!rig.root || rig.holderParent.get() != holder->parent()) {
    SceneObject* root = rigRootOf(*holder);
    rig.root = root;
    rig.holderParent = holder->parent();
    // The order is the bone index and must match bodyBindPositions, as both are read with the same
    // i below.
    const char* names[FramePlan::bodyBones] = {"Hips", "Spine", "Head", "LeftUpperArm", "LeftLowerArm",
                                               "RightUpperArm", "RightLowerArm", "LeftUpperLeg",
                                               "LeftLowerLeg", "RightUpperLeg", "RightLowerLeg"};
    for (size_t i = 0; i < FramePlan::bodyBones; ++i) rig.bones[i] = findDescendant(*root, names[i]);
  }
  int32_t first = int32_t(plan.bones.size());
  const auto& bind = bodyBindPositions();
  // Each matrix takes a rest-pose vertex into its bone's space and from there into the world. With
  // a bind position at height 1.5, a vertex at 1.7 ends up 0.2 above the bone, wherever that has
  // moved.
  for (size_t i = 0; i < FramePlan::bodyBones; ++i) {
    SceneObject* bone = rig.bones[i].get();
    // Without its bone a part stays where the body's own transform puts it.
    plan.bones.push_back(bone ? worldMatrix(*bone) * translation(-bind[i]) : model);
  }
  return first;
}

}  // namespace qv
