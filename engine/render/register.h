#pragma once
#include "engine/core/registry.h"

namespace qv {

// "MeshRenderer", "LineRenderer", "SpriteRenderer", "ParticleSystem", "Camera"
// and "Light" with their fields. Renderers take "materials": an array whose
// entries are library material names (shared) or material descriptions (see
// RenderAssets::readMaterial; "base" starts from a library material). A
// light's type is written "lightType", since "type" names the component kind.
void registerRenderComponents(ComponentRegistry& registry);

}  // namespace qv
