#include "engine/render/gl/shaders.h"

namespace qv::gl {

const char* shaderHeader() {
#if defined(__EMSCRIPTEN__)
  return "#version 300 es\nprecision highp float;\nprecision highp int;\n";
#else
  return "#version 330 core\n";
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
uniform float uInflate;     // the outline shell grows the mesh by this share
uniform int uMode;          // 0 lit, 1 unlit, 2 flat (the outline shell)
uniform vec3 uAmbient;
uniform vec3 uEye;
uniform vec3 uSunDirection;
uniform vec3 uSunColor;
uniform int uLightCount;
uniform vec4 uLightPositionRange[8];
uniform vec3 uLightColor[8];
out vec2 vUv;
out vec3 vLight;
void main() {
  mat4 model = uSkinned != 0 ? uBones[int(aBone + 0.5)] : mat4(aModel0, aModel1, aModel2, aModel3);
  vec4 world = model * vec4(aPosition * (1.0 + uInflate), 1.0);
  vUv = aUv * uUvTransform.xy + uUvTransform.zw;
  gl_Position = uViewProjection * world;
  if (uMode != 0) {
    vLight = vec3(1.0);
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
  for (int i = 0; i < 8; ++i) {
    if (i >= uLightCount) break;
    vec3 d = uLightPositionRange[i].xyz - world.xyz;
    float dist = length(d);
    float reach = dist / uLightPositionRange[i].w;
    float fall = clamp(1.0 - reach * reach, 0.0, 1.0);
    light += uLightColor[i] * (fall * fall) * max(dot(n, d / max(dist, 1e-4)), 0.0);
  }
  vLight = light;
}
)";

const char* const meshFragmentShader = R"(
in vec2 vUv;
in vec3 vLight;
uniform sampler2D uMainTex;
uniform vec4 uColor;
uniform vec3 uEmission;
uniform int uMode;
layout(location = 0) out vec4 fragColor;
void main() {
  if (uMode == 2) {
    fragColor = uColor;
    return;
  }
  vec4 albedo = texture(uMainTex, vUv) * uColor;
  vec3 color = albedo.rgb;
  if (uMode == 0) {
    // Bright spots under several lamps roll off instead of clipping to white.
    vec3 exposed = (albedo.rgb * vLight + uEmission) * 1.25;
    color = exposed * (1.0 + exposed / 4.0) / (1.0 + exposed);
  }
  fragColor = vec4(color, albedo.a);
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

const char* const widgetVertexShader = R"(
layout(location = 0) in vec2 aPosition;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform vec2 uScreen;
out vec2 vUv;
out vec4 vColor;
void main() {
  vUv = aUv;
  vColor = aColor;
  gl_Position = vec4(aPosition / uScreen * 2.0 - 1.0, 0.0, 1.0);
}
)";

const char* const skyVertexShader = R"(
layout(location = 0) in vec2 aPosition;
uniform mat4 uInverseViewProjection;
out vec3 vDirection;
void main() {
  vec4 farPoint = uInverseViewProjection * vec4(aPosition, 1.0, 1.0);
  vec4 nearPoint = uInverseViewProjection * vec4(aPosition, -1.0, 1.0);
  vDirection = farPoint.xyz / farPoint.w - nearPoint.xyz / nearPoint.w;
  gl_Position = vec4(aPosition, 1.0, 1.0);  // on the far plane, behind everything
}
)";

const char* const skyFragmentShader = R"(
in vec3 vDirection;
uniform vec3 uTint;
layout(location = 0) out vec4 fragColor;
float hash(vec3 p) {
  p = fract(p * 0.3183099 + 0.1);
  p *= 17.0;
  return fract(p.x * p.y * p.z * (p.x + p.y + p.z));
}
void main() {
  vec3 d = normalize(vDirection);
  vec3 cell = floor(d * 180.0);
  float h = hash(cell);
  float star = step(0.985, h) * (0.4 + 0.6 * hash(cell + 7.0));
  vec3 local = fract(d * 180.0) - 0.5;
  star *= smoothstep(0.5, 0.1, length(local));
  vec3 nebula = uTint * (0.04 + 0.05 * d.y * d.y);
  fragColor = vec4(nebula + vec3(star), 1.0);
}
)";

}  // namespace qv::gl
