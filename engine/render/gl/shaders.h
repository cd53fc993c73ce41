#pragma once
// The renderer's shader programs. Their text is GLSL ES 3.00; only the first
// lines (shaderHeader) differ between desktop OpenGL 3.3 and ES 3.0 / WebGL 2.
namespace qv::gl {

enum class ShaderDialect {
  Desktop,  // GLSL 3.30 core
  Web,      // GLSL ES 3.00: OpenGL ES 3.0 and WebGL 2
};
const char* shaderHeader(ShaderDialect dialect);
// This build's dialect: the web one under emscripten.
const char* shaderHeader();

// Lit and unlit meshes, the outline shell, rigid skinning.
extern const char* const meshVertexShader;
extern const char* const meshFragmentShader;
// World-space lines, sprites and particles: positions, uv and colour per vertex.
extern const char* const billboardVertexShader;
// The widgets, in screen pixels or on a plane in the world.
extern const char* const widgetVertexShader;
// Both of the above: the texture times the vertex colour.
extern const char* const texturedFragmentShader;
// The starry sky behind a camera that clears to its skybox.
extern const char* const skyVertexShader;
extern const char* const skyFragmentShader;

}  // namespace qv::gl
