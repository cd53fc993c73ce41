/*
 * Teaches the component registry the render components: for each kind, which JSON key sets which
 * member, with custom readers where a value needs checking or a lookup. The four renderer kinds
 * share one helper for their common fields and materials. In the custom readers false means the
 * JSON has the wrong form, while a well-formed value that names something unknown is reported
 * through the LoadContext and still returns true.
 */
#include "engine/render/register.h"

#include "engine/core/world.h"
#include "engine/render/particles.h"
#include "engine/render/render_assets.h"
#include "engine/render/renderers.h"

namespace qv {

namespace {

// Gathers the slots in locals first, so an entry of the wrong kind returns false with the
// renderer's materials unchanged. A string gives a shared library material, an object a material
// of the renderer's own.
bool readMaterials(Renderer& r, const Json& j, LoadContext& ctx) {
  if (!j.is_array()) return false;
  RenderAssets& assets = RenderAssets::of(r.world());
  std::vector<std::shared_ptr<Material>> slots;
  std::vector<bool> own;
  for (size_t i = 0; i < j.size(); ++i) {
    const Json& e = j[i];
    if (e.is_string()) {
      auto m = assets.material(e.get<std::string>());
      if (!m) ctx.error("material \"" + e.get<std::string>() + "\" does not exist");
      // A missing material still takes a slot, as null, so the entries after it keep their
      // indices.
      slots.push_back(m);
      own.push_back(false);
    } else if (e.is_object()) {
      auto m = std::make_shared<Material>(r.object().name() + " material " + std::to_string(i));
      std::string why;
      // The material is used even when its description fails; it keeps what was read before the
      // error.
      if (!assets.readMaterial(e, *m, why)) ctx.error("material " + std::to_string(i) + ": " + why);
      slots.push_back(m);
      own.push_back(true);
    } else {
      return false;
    }
  }
  // Dropping to zero first clears out old slots when the new list is shorter: going from 3 slots
  // to a list of 1 leaves 1, not 3.
  r.setMaterialCount(0);
  for (size_t i = 0; i < slots.size(); ++i) {
    if (own[i]) r.setMaterial(i, slots[i]);
    else r.setSharedMaterial(i, slots[i]);
  }
  return true;
}

// Takes a plain 32-bit number, -1 for all layers, or an array of layer numbers 0 to 31: [0, 3]
// gives 1 | 8 = 9. On false the mask is unchanged.
bool readLayerMask(uint32_t& mask, const Json& j) {
  if (j.is_number_unsigned() && j.get<uint64_t>() <= 0xffffffffull) {
    mask = uint32_t(j.get<uint64_t>());
    return true;
  }
  if (j.is_number_integer() && j.get<int64_t>() == -1) {  // everything
    mask = 0xffffffffu;
    return true;
  }
  if (!j.is_array()) return false;
  uint32_t m = 0;
  for (const auto& e : j) {
    if (!e.is_number_integer() || e.get<int>() < 0 || e.get<int>() > 31) return false;
    m |= 1u << e.get<int>();
  }
  mask = m;
  return true;
}

template <class T>
void rendererFields(ComponentRegistry::Kind<T>& kind) {
  // The shared members belong to Renderer, so their addresses have type bool Renderer::* or int
  // Renderer::*; the casts turn them into members of T to match Kind<T>.
  kind.custom("materials", [](T& r, const Json& j, LoadContext& ctx) { return readMaterials(r, j, ctx); })
      .field("castShadows", static_cast<bool T::*>(&Renderer::castShadows))
      .field("receiveShadows", static_cast<bool T::*>(&Renderer::receiveShadows))
      .field("lightProbes", static_cast<bool T::*>(&Renderer::useLightProbes))
      .field("reflectionProbes", static_cast<bool T::*>(&Renderer::useReflectionProbes))
      .field("sortingOrder", static_cast<int T::*>(&Renderer::sortingOrder));
}

}  // namespace

void registerRenderComponents(ComponentRegistry& registry) {
  auto mesh = registry.add<MeshRenderer>("MeshRenderer");
  rendererFields(mesh);
  // An unknown name is reported and the earlier mesh stays in place.
  mesh.custom("mesh", [](MeshRenderer& r, const Json& j, LoadContext& ctx) {
    if (!j.is_string()) return false;
    if (!isKnownMesh(j.get<std::string>())) ctx.error("unknown mesh \"" + j.get<std::string>() + "\"");
    else r.mesh = j.get<std::string>();
    return true;
  });

  auto line = registry.add<LineRenderer>("LineRenderer");
  rendererFields(line);
  line.field("positions", &LineRenderer::positions)
      .field("width", &LineRenderer::width)
      .field("color", &LineRenderer::color)
      .field("useWorldSpace", &LineRenderer::useWorldSpace)
      .field("loop", &LineRenderer::loop);

  auto sprite = registry.add<SpriteRenderer>("SpriteRenderer");
  rendererFields(sprite);
  // A JSON null clears the sprite. An unknown name clears it too, but with an error.
  sprite.custom("sprite", [](SpriteRenderer& r, const Json& j, LoadContext& ctx) {
          if (j.is_null()) {
            r.sprite.reset();
            return true;
          }
          if (!j.is_string()) return false;
          r.sprite = RenderAssets::of(r.world()).sprite(j.get<std::string>());
          if (!r.sprite) ctx.error("sprite \"" + j.get<std::string>() + "\" does not exist");
          return true;
        })
      .field("color", &SpriteRenderer::color)
      .field("flipX", &SpriteRenderer::flipX)
      .field("flipY", &SpriteRenderer::flipY);

  auto particles = registry.add<ParticleSystem>("ParticleSystem");
  rendererFields(particles);
  particles.field("duration", &ParticleSystem::duration)
      .field("looping", &ParticleSystem::looping)
      .field("playOnAwake", &ParticleSystem::playOnAwake)
      .field("startLifetime", &ParticleSystem::startLifetime)
      .field("startSpeed", &ParticleSystem::startSpeed)
      .field("startSize", &ParticleSystem::startSize)
      .field("startColor", &ParticleSystem::startColor)
      .field("gravityModifier", &ParticleSystem::gravityModifier)
      .field("rateOverTime", &ParticleSystem::rateOverTime)
      .field("maxParticles", &ParticleSystem::maxParticles)
      .field("coneAngle", &ParticleSystem::coneAngle)
      .field("randomSeed", &ParticleSystem::randomSeed)
      .custom("bursts", [](ParticleSystem& p, const Json& j, LoadContext&) {
        // [[time, count], ...]
        if (!j.is_array()) return false;
        // Filled aside and moved in only when each pair has passed, so one bad entry leaves the
        // earlier bursts. [[0, 30], [1.5, 5]] means 30 at the start of a cycle and 5 at 1.5
        // seconds.
        std::vector<ParticleBurst> out;
        for (const auto& e : j) {
          if (!e.is_array() || e.size() != 2 || !e[0].is_number() || !e[1].is_number_integer()) return false;
          out.push_back({e[0].get<float>(), e[1].get<int>()});
        }
        p.bursts = std::move(out);
        return true;
      });

  // cullingMask goes through readLayerMask here and for Light, so both accept the same three
  // forms.
  registry.add<Camera>("Camera")
      .field("fieldOfView", &Camera::fieldOfView)
      .field("nearClipPlane", &Camera::nearClipPlane)
      .field("farClipPlane", &Camera::farClipPlane)
      .custom("cullingMask", [](Camera& c, const Json& j, LoadContext&) { return readLayerMask(c.cullingMask, j); })
      .field("depth", &Camera::depth)
      .field("clearFlags", &Camera::clearFlags)
      .field("backgroundColor", &Camera::backgroundColor)
      .field("orthographic", &Camera::orthographic)
      .field("orthographicSize", &Camera::orthographicSize);

  registry.add<Light>("Light")
      .field("lightType", &Light::type)
      .field("color", &Light::color)
      .field("intensity", &Light::intensity)
      .field("range", &Light::range)
      .field("spotAngle", &Light::spotAngle)
      .field("shadows", &Light::shadows)
      .custom("cullingMask", [](Light& l, const Json& j, LoadContext&) { return readLayerMask(l.cullingMask, j); });
}

}  // namespace qv
