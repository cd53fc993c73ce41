#include "engine/render/gl/shaders.h"

#include "engine/render/frame_plan.h"

// The plan's light limit, as the shaders' array size.
#define QV_MAX_POINT_LIGHTS 6
static_assert(QV_MAX_POINT_LIGHTS == qv::FramePlan::maxPointLights);

namespace qv::gl {

#define QV_STRINGIFY2(x) #x
#define QV_STRINGIFY(x) QV_STRINGIFY2(x)
#define QV_LIMITS "#define MAX_POINT_LIGHTS " QV_STRINGIFY(QV_MAX_POINT_LIGHTS) "\n"

const char* shaderHeader(ShaderDialect dialect) {
  return dialect == ShaderDialect::Web ? "#version 300 es\nprecision highp float;\nprecision highp int;\n" QV_LIMITS
                                       : "#version 330 core\n" QV_LIMITS;
}

const char* shaderHeader() {
#if defined(__EMSCRIPTEN__)
  return shaderHeader(ShaderDialect::Web);
#else
  return shaderHeader(ShaderDialect::Desktop);
#endif
}

// Lighting runs per vertex: the software rasterisers we must stay fast on
// spend their time on fragments, and the meshes are fine enough (cube faces
// and the plane are grids) for the lamps' falloff to read across a wall.
const char* const meshVertexShader = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in float aBone;
layout(location = 4) in vec4 aModel0;
layout(location = 5) in vec4 aModel1;
layout(location = 6) in vec4 aModel2;
layout(location = 7) in vec4 aModel3;
uniform mat4 uViewProjection;
uniform int uSkinned;
uniform mat4 uBones[11];
uniform vec4 uUvTransform;  // scale in xy, offset in zw
uniform float uInflate;     // the outline shell grows the mesh by this share,
uniform float uInflateAlongNormals;  // or, for a body, whose parts sit away from its origin, by this distance
uniform int uMode;          // 0 lit, 1 unlit, 2 flat (the outline shell)
uniform vec4 uColor;
uniform vec3 uAmbient;
uniform vec3 uEye;
uniform vec3 uSunDirection;
uniform vec3 uSunColor;
uniform int uLightCount;
uniform vec4 uLightPositionRange[MAX_POINT_LIGHTS];
uniform vec3 uLightColor[MAX_POINT_LIGHTS];
out vec2 vUv;
out vec4 vTint;  // the material's colour times the light
void main() {
  mat4 model = uSkinned != 0 ? uBones[int(aBone + 0.5)] : mat4(aModel0, aModel1, aModel2, aModel3);
  vec4 world = model * vec4(aPosition * (1.0 + uInflate) + aNormal * uInflateAlongNormals, 1.0);
  vUv = aUv * uUvTransform.xy + uUvTransform.zw;
  gl_Position = uViewProjection * world;
  if (uMode != 0) {
    vTint = uColor;
    return;
  }
  // The inverse transpose of rotation × scale, without inverting: scale the
  // normal by the inverse squares of the axes' lengths, then transform it.
  mat3 m = mat3(model);
  vec3 axes = vec3(dot(m[0], m[0]), dot(m[1], m[1]), dot(m[2], m[2]));
  vec3 n = normalize(m * (aNormal / max(axes, vec3(1e-8))));
  // Faces turned away from the eye are lit from their other side.
  if (dot(n, uEye - world.xyz) < 0.0) n = -n;
  vec3 light = uAmbient + uSunColor * max(dot(n, -uSunDirection), 0.0);
  for (int i = 0; i < MAX_POINT_LIGHTS; ++i) {
    if (i >= uLightCount) break;
    vec3 d = uLightPositionRange[i].xyz - world.xyz;
    float dist = length(d);
    float reach = dist / uLightPositionRange[i].w;
    float fall = clamp(1.0 - reach * reach, 0.0, 1.0);
    light += uLightColor[i] * (fall * fall) * max(dot(n, d / max(dist, 1e-4)), 0.0);
  }
  // Bright spots under several lamps roll off instead of clipping to white;
  // applied to the light, so fragments only multiply.
  vec3 exposed = light * 1.25;
  vTint = vec4(uColor.rgb * exposed * (1.0 + exposed / 4.0) / (1.0 + exposed), uColor.a);
}
)";

// Without branches: the outline shell samples a white texture, unlit draws
// have a light of one and no emission.
const char* const meshFragmentShader = R"(
in vec2 vUv;
in vec4 vTint;
uniform sampler2D uMainTex;
uniform vec3 uEmission;
layout(location = 0) out vec4 fragColor;
void main() {
  fragColor = texture(uMainTex, vUv) * vTint + vec4(uEmission, 0.0);
}
)";

const char* const billboardVertexShader = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform mat4 uViewProjection;
out vec2 vUv;
out vec4 vColor;
void main() {
  vUv = aUv;
  vColor = aColor;
  gl_Position = uViewProjection * vec4(aPosition, 1.0);
}
)";

// Also the widgets' fragment shader: a texture sample times the vertex colour.
const char* const texturedFragmentShader = R"(
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uMainTex;
layout(location = 0) out vec4 fragColor;
void main() {
  fragColor = texture(uMainTex, vUv) * vColor;
}
)";

// Screen widgets and those on planes in the world alike: the transform takes
// the list's pixels to clip space.
const char* const widgetVertexShader = R"(
layout(location = 0) in vec2 aPosition;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform mat4 uTransform;
out vec2 vUv;
out vec4 vColor;
void main() {
  vUv = aUv;
  vColor = aColor;
  gl_Position = uTransform * vec4(aPosition, 0.0, 1.0);
}
)";

// The sky: small star quads on the unit sphere around the eye, turned with
// the view but never moved, on the far plane; the clear colour is the night.
const char* const skyVertexShader = R"(
layout(location = 0) in vec3 aDirection;
layout(location = 1) in float aBrightness;
uniform mat4 uViewProjection;  // the view's rotation only
out float vBrightness;
void main() {
  vBrightness = aBrightness;
  vec4 p = uViewProjection * vec4(aDirection, 1.0);
  gl_Position = p.xyww;
}
)";

const char* const skyFragmentShader = R"(
in float vBrightness;
uniform vec3 uTint;
layout(location = 0) out vec4 fragColor;
void main() {
  fragColor = vec4(mix(uTint, vec3(1.0), 0.7) * vBrightness, 1.0);
}
)";

}  // namespace qv::gl
