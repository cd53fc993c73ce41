/*
 * Draws a FramePlan and the widget list with OpenGL. init builds the programs, buffers and vertex
 * arrays and must succeed before the first drawFrame, which uploads the widgets once, runs
 * drawPass for each camera and lays the screen's widgets over the result. Within a pass the opaque
 * meshes come first, then sky, outlines, widgets in the world, blended meshes and billboards. The
 * steps share GL's global state, so each one that changes culling, blending, depth writes or the
 * program puts back what the next relies on. The GL context must be current for every call, the
 * destructor included.
 */
#include "engine/render/gl/gl_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "engine/core/scene_object.h"
#include "engine/math/math.h"
#include "engine/render/gl/shaders.h"
#include "engine/render/meshes.h"
#include "engine/render/particles.h"
#include "engine/render/star_field.h"
#include "engine/render/texture.h"
#include "engine/render/texture_gen.h"

namespace qv::gl {

namespace {

// The outline shell: a mesh grown by this share of its size, a body by this
// many metres along its surface.
constexpr float kOutlineShare = 0.06f;
constexpr float kBodyOutlineWidth = 0.025f;

// Compiles the shared header and the body as one source, the header first. Returns 0 on failure,
// with the stage and the driver's log in error and the shader object already deleted.
GLuint compile(GLenum type, const char* body, std::string& error) {
  GLuint shader = glCreateShader(type);
  const char* parts[2] = {shaderHeader(), body};
  glShaderSource(shader, 2, parts, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[2048] = {};
    glGetShaderInfoLog(shader, sizeof log, nullptr, log);
    error = std::string(type == GL_VERTEX_SHADER ? "vertex" : "fragment") + " shader: " + log;
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

// Depth and the (unused) stencil together: clearing only the depth bits of
// the packed buffer costs a software rasteriser a read, mask and write of
// every pixel, where clearing both is a plain fill.
constexpr GLbitfield depthAndStencil = GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT;

constexpr int skyStars = 2500;
constexpr Color skyColor{0.012f, 0.016f, 0.035f, 1};

// No transpose is asked for, so Mat4 has to store its elements column by column.
void uploadMatrix(GLint location, const Mat4& m) { glUniformMatrix4fv(location, 1, GL_FALSE, m.m); }

void toBytes(Color c, uint8_t out[4]) {
  Color32 b = toColor32(c);
  out[0] = b.r, out[1] = b.g, out[2] = b.b, out[3] = b.a;
}

}  // namespace

// A linked program with the uniform locations the renderer sets.
struct GlRenderer::Program {
  GLuint id = 0;
  // A uniform that a program lacks keeps location -1, and GL silently ignores writes to that. One
  // struct can therefore serve all four programs.
  GLint viewProjection = -1, skinned = -1, bones = -1, uvTransform = -1, inflate = -1, inflateAlongNormals = -1, mainTex = -1, color = -1,
        emission = -1, mode = -1, ambient = -1, eye = -1, sunDirection = -1, sunColor = -1, lightCount = -1,
        lightPositionRange = -1, lightColor = -1, transform = -1, tint = -1;

  // Returns false with error filled when a stage does not compile or the link fails. After a
  // failed link the id stays set, and the destructor deletes the program.
  bool build(const char* vertex, const char* fragment, std::string& error) {
    GLuint vs = compile(GL_VERTEX_SHADER, vertex, error);
    if (!vs) return false;
    GLuint fs = compile(GL_FRAGMENT_SHADER, fragment, error);
    if (!fs) {
      glDeleteShader(vs);
      return false;
    }
    id = glCreateProgram();
    glAttachShader(id, vs);
    glAttachShader(id, fs);
    glLinkProgram(id);
    // A shader still attached is only marked for deletion and goes away together with the program.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(id, GL_LINK_STATUS, &ok);
    if (!ok) {
      char log[2048] = {};
      glGetProgramInfoLog(id, sizeof log, nullptr, log);
      error = std::string("link: ") + log;
      return false;
    }
    auto at = [&](const char* name) { return glGetUniformLocation(id, name); };
    viewProjection = at("uViewProjection");
    skinned = at("uSkinned");
    bones = at("uBones");
    uvTransform = at("uUvTransform");
    inflate = at("uInflate");
    inflateAlongNormals = at("uInflateAlongNormals");
    mainTex = at("uMainTex");
    color = at("uColor");
    emission = at("uEmission");
    mode = at("uMode");
    ambient = at("uAmbient");
    eye = at("uEye");
    sunDirection = at("uSunDirection");
    sunColor = at("uSunColor");
    lightCount = at("uLightCount");
    lightPositionRange = at("uLightPositionRange");
    lightColor = at("uLightColor");
    transform = at("uTransform");
    tint = at("uTint");
    // glUniform writes to the program in use, so it must be bound before its sampler is pointed at
    // texture unit 0.
    glUseProgram(id);
    if (mainTex >= 0) glUniform1i(mainTex, 0);
    return true;
  }
  ~Program() {
    if (id) glDeleteProgram(id);
  }
};

GlRenderer::GlRenderer() = default;

// Works after an init that stopped halfway too, because GL ignores the name 0 in its delete calls.
// The programs are deleted after this body, when their owning pointers go.
GlRenderer::~GlRenderer() {
  for (auto& [key, entry] : textures_) glDeleteTextures(1, &entry.id);
  GLuint buffers[] = {meshVbo_, meshIbo_, instanceVbo_, billboardVbo_, widgetVbo_, widgetIbo_, skyVbo_};
  glDeleteBuffers(GLsizei(std::size(buffers)), buffers);
  GLuint arrays[] = {meshVao_, billboardVao_, widgetVao_, skyVao_};
  glDeleteVertexArrays(GLsizei(std::size(arrays)), arrays);
  if (white_) glDeleteTextures(1, &white_);
  if (framebuffer_) glDeleteFramebuffers(1, &framebuffer_);
  GLuint renderbuffers[] = {colorBuffer_, depthBuffer_};
  glDeleteRenderbuffers(2, renderbuffers);
}

// Stops at the first program that does not build and returns false with its message. Later steps
// are then skipped, so the renderer must not draw.
bool GlRenderer::init(std::string& error) {
  mesh_ = std::make_unique<Program>();
  billboard_ = std::make_unique<Program>();
  widget_ = std::make_unique<Program>();
  sky_ = std::make_unique<Program>();
  if (!mesh_->build(meshVertexShader, meshFragmentShader, error)) return false;
  if (!billboard_->build(billboardVertexShader, texturedFragmentShader, error)) return false;
  if (!widget_->build(widgetVertexShader, texturedFragmentShader, error)) return false;
  if (!sky_->build(skyVertexShader, skyFragmentShader, error)) return false;

  uploadMeshes();

  // A single white texel stands in wherever a draw has no texture, so the shaders can sample one
  // in every case.
  const uint8_t white[4] = {255, 255, 255, 255};
  glGenTextures(1, &white_);
  glBindTexture(GL_TEXTURE_2D, white_);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
  // The default minifying filter wants mipmaps; without this line the one-level texture would be
  // incomplete and would not sample as white.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

  // Lines, sprites and particles: world positions, uv, colour.
  glGenVertexArrays(1, &billboardVao_);
  glGenBuffers(1, &billboardVbo_);
  glBindVertexArray(billboardVao_);
  glBindBuffer(GL_ARRAY_BUFFER, billboardVbo_);
  glEnableVertexAttribArray(0);
  // The pointer call records the buffer bound at that moment in the vertex array, and its last
  // argument is a byte offset into that buffer.
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(BillboardVertex), (void*)offsetof(BillboardVertex, position));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(BillboardVertex), (void*)offsetof(BillboardVertex, uv));
  glEnableVertexAttribArray(2);
  // GL_TRUE maps the bytes 0 to 255 onto 0 to 1 for the shader.
  glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(BillboardVertex), (void*)offsetof(BillboardVertex, color));

  // Widgets: the draw list's own vertices, uploaded as they are.
  glGenVertexArrays(1, &widgetVao_);
  glGenBuffers(1, &widgetVbo_);
  glGenBuffers(1, &widgetIbo_);
  glBindVertexArray(widgetVao_);
  glBindBuffer(GL_ARRAY_BUFFER, widgetVbo_);
  // The index buffer binding belongs to the vertex array, so it is bound while widgetVao_ is.
  // Binding that array later brings the indices along.
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, widgetIbo_);
  using V = ui::DrawVertex;
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(V), (void*)offsetof(V, position));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(V), (void*)offsetof(V, uv));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(V), (void*)offsetof(V, color));

  // The sky: a few thousand stars, fixed for every run.
  StarField stars = StarField::make(skyStars, 7);
  // Only the patches are moved out; stars.vertices is still needed for the upload below.
  starPatches_.patches = std::move(stars.patches);
  glGenVertexArrays(1, &skyVao_);
  glGenBuffers(1, &skyVbo_);
  glBindVertexArray(skyVao_);
  glBindBuffer(GL_ARRAY_BUFFER, skyVbo_);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(stars.vertices.size() * sizeof(float)), stars.vertices.data(), GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  // Each star vertex is four floats: three for attribute 0 and, from byte 12, one for attribute 1.
  // The stride is 16 bytes.
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 4 * sizeof(float), nullptr);
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 1, GL_FLOAT, GL_FALSE, 4 * sizeof(float), (void*)(3 * sizeof(float)));
  glBindVertexArray(0);

  // GL keeps an error until it is asked for, so this one check covers the whole setup. An error
  // left over from before init would be reported here as well.
  GLenum status = glGetError();
  if (status != GL_NO_ERROR) {
    error = "OpenGL error " + std::to_string(status) + " while setting up";
    return false;
  }
  return true;
}

// Packs all built-in meshes into one vertex and one index buffer, so that a single vertex array
// serves every mesh draw. meshRanges_ remembers where each submesh's indices lie.
void GlRenderer::uploadMeshes() {
  std::vector<MeshVertex> vertices;
  std::vector<uint32_t> indices;
  meshRanges_.assign(meshIdCount, {});
  for (size_t i = 0; i < meshIdCount; ++i) {
    const MeshData& m = builtInMesh(MeshId(i));
    uint32_t base = uint32_t(vertices.size());
    uint32_t firstIndex = uint32_t(indices.size());
    vertices.insert(vertices.end(), m.vertices.begin(), m.vertices.end());
    // Indices are shifted to the mesh's place in the shared buffer. If the first mesh has 24
    // vertices and 36 indices, the second mesh's index 0 becomes 24 and its first submesh starts
    // at 36.
    for (uint32_t index : m.indices) indices.push_back(base + index);
    for (const Submesh& s : m.submeshes) meshRanges_[i].submeshes.push_back({firstIndex + s.firstIndex, s.indexCount});
  }
  glGenVertexArrays(1, &meshVao_);
  glGenBuffers(1, &meshVbo_);
  glGenBuffers(1, &meshIbo_);
  glGenBuffers(1, &instanceVbo_);
  glBindVertexArray(meshVao_);
  glBindBuffer(GL_ARRAY_BUFFER, meshVbo_);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(MeshVertex)), vertices.data(), GL_STATIC_DRAW);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, meshIbo_);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * sizeof(uint32_t)), indices.data(), GL_STATIC_DRAW);
  using V = MeshVertex;
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(V), (void*)offsetof(V, position));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(V), (void*)offsetof(V, normal));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(V), (void*)offsetof(V, uv));
  glEnableVertexAttribArray(3);
  glVertexAttribPointer(3, 1, GL_FLOAT, GL_FALSE, sizeof(V), (void*)offsetof(V, bone));
  glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
  // Attributes 4 to 7 are the four columns of the model matrix. The divisor of 1 advances them
  // once per instance instead of once per vertex.
  for (GLuint a = 4; a < 8; ++a) {
    glEnableVertexAttribArray(a);
    glVertexAttribDivisor(a, 1);
  }
  pointInstances(0);
  glBindVertexArray(0);
}

// Points the model-matrix attributes at one instance of the instance buffer:
// ES 3.0 has no base instance, so each batch moves the pointers instead.
void GlRenderer::pointInstances(size_t firstInstance) {
  // The attribute pointers take whatever buffer is bound here, so the bind cannot be left out. The
  // mesh vertex array must be bound by the caller, or another one would be changed.
  glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
  // A matrix is 16 floats, so instance 3, column 2 starts at (48 + 8) * 4 = 224 bytes.
  for (GLuint column = 0; column < 4; ++column)
    glVertexAttribPointer(4 + column, 4, GL_FLOAT, GL_FALSE, 16 * sizeof(float),
                          (void*)((firstInstance * 16 + column * 4) * sizeof(float)));
}

// Returns the GL texture for a texture, uploading it when it is new or its revision differs. A
// missing or empty one gives the white texel. The texture gets bound only on an upload, so callers
// bind the returned id themselves.
GLuint GlRenderer::textureFor(const std::shared_ptr<const Texture>& texture, uint64_t revision) {
  if (!texture || texture->width() <= 0 || texture->height() <= 0) return white_;
  TextureEntry& e = textures_[texture.get()];
  if (e.id && e.revision == revision && e.texture == texture) return e.id;
  if (!e.id) glGenTextures(1, &e.id);
  // Sharing ownership keeps the texture alive while it is cached. Its address, which is the key,
  // therefore cannot pass to another texture.
  e.texture = texture;
  e.revision = revision;
  ++stats_.textureUploads;
  glBindTexture(GL_TEXTURE_2D, e.id);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, texture->width(), texture->height(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
               texture->pixels().data());
  bool point = texture->filter == TextureFilter::Point;
  GLint wrap = texture->wrap == TextureWrap::Clamp ? GL_CLAMP_TO_EDGE : GL_REPEAT;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, point ? GL_NEAREST : GL_LINEAR);
  // Point filtering reads only the full-size level, so no mipmaps are made for it.
  if (point) {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  } else {
    glGenerateMipmap(GL_TEXTURE_2D);
    // The nearest mip level, filtered within it: a software rasteriser's
    // blend of two levels costs more than it shows.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
  }
  return e.id;
}

// This size is used only while there is no offscreen target.
void GlRenderer::setDrawableSize(int width, int height) {
  drawableWidth_ = width;
  drawableHeight_ = height;
}

// Can be called again with another size: the GL names are made once and only their storage is
// replaced, which discards the previous picture. Returns false if the framebuffer is incomplete.
bool GlRenderer::useOffscreenTarget(int width, int height) {
  if (!framebuffer_) {
    glGenFramebuffers(1, &framebuffer_);
    glGenRenderbuffers(1, &colorBuffer_);
    glGenRenderbuffers(1, &depthBuffer_);
  }
  glBindRenderbuffer(GL_RENDERBUFFER, colorBuffer_);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
  glBindRenderbuffer(GL_RENDERBUFFER, depthBuffer_);
  // Depth and stencil share one packed buffer, which lets the clears fill both at once.
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colorBuffer_);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depthBuffer_);
  bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  // A width of 0 means no offscreen target, so after a failure drawFrame goes back to the default
  // framebuffer.
  targetWidth_ = complete ? width : 0;
  targetHeight_ = complete ? height : 0;
  return complete;
}

// Reads back the last frame at the size it was drawn, four bytes a pixel with the bottom row
// first; 640 by 480 gives 1,228,800 bytes. Returns false before the first frame or on a GL error.
// The target must not be changed between drawFrame and this call.
bool GlRenderer::readPixels(std::vector<uint8_t>& rgba, int& width, int& height) {
  if (lastWidth_ <= 0 || lastHeight_ <= 0) return false;
  width = lastWidth_;
  height = lastHeight_;
  rgba.resize(size_t(width) * size_t(height) * 4);
  glBindFramebuffer(GL_FRAMEBUFFER, targetWidth_ > 0 ? framebuffer_ : 0);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  return glGetError() == GL_NO_ERROR;
}

void GlRenderer::finish() { glFinish(); }

// Draws into the offscreen target if there is one, else into the default framebuffer.
void GlRenderer::drawFrame(const FramePlan& plan, const ui::DrawList& widgets) {
  stats_ = {};
  // The offscreen size wins, then the drawable size, then the plan's own. The size chosen is kept
  // for readPixels.
  int width = targetWidth_ > 0 ? targetWidth_ : drawableWidth_ > 0 ? drawableWidth_ : plan.width;
  int height = targetWidth_ > 0 ? targetHeight_ : drawableHeight_ > 0 ? drawableHeight_ : plan.height;
  lastWidth_ = width;
  lastHeight_ = height;
  glBindFramebuffer(GL_FRAMEBUFFER, targetWidth_ > 0 ? framebuffer_ : 0);
  glViewport(0, 0, width, height);
  // A clear obeys the scissor and the write masks, so all of them are opened before anything is
  // cleared.
  glDisable(GL_SCISSOR_TEST);
  glDepthMask(GL_TRUE);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  // A first camera that clears its colour covers the whole frame anyway.
  bool firstClears = plan.passCount > 0 && (plan.passes[0].clear == CameraClearFlags::Skybox ||
                                            plan.passes[0].clear == CameraClearFlags::SolidColor);
  // With no camera, or a first one that keeps the colour, the previous frame would show through;
  // the frame then starts out black.
  if (!firstClears) {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | depthAndStencil);
  }
  // Must come before the passes, since each of them may draw widgets in the world from these
  // buffers.
  uploadWidgets(widgets);
  for (size_t i = 0; i < plan.passCount; ++i) drawPass(plan, plan.passes[i], widgets);
  drawWidgets(widgets, width, height);
  glBindVertexArray(0);
}

// Expects depth writes to be on, since the clear needs them, and leaves them on for the next pass.
void GlRenderer::drawPass(const FramePlan& plan, const CameraPass& pass, const ui::DrawList& widgets) {
  switch (pass.clear) {
    case CameraClearFlags::Skybox:  // the night; its stars come after the opaque draws
      glClearColor(skyColor.r, skyColor.g, skyColor.b, 1);
      glClear(GL_COLOR_BUFFER_BIT | depthAndStencil);
      break;
    case CameraClearFlags::SolidColor:
      glClearColor(pass.background.r, pass.background.g, pass.background.b, 1);
      glClear(GL_COLOR_BUFFER_BIT | depthAndStencil);
      break;
    // The colour of the earlier cameras stays, and this camera draws over it without being hidden
    // by their depth.
    case CameraClearFlags::Depth: glClear(depthAndStencil); break;
    case CameraClearFlags::Nothing: break;
  }

  // Every mesh draw's model matrix, in the order the batches take them.
  instances_.clear();
  // Opaque draw i gets instance i, and blended draw j gets the opaque count plus j. drawMeshes and
  // drawOutlines count on this, so outline draws take a slot as well.
  for (const auto* list : {&pass.opaque, &pass.blended})
    for (const MeshDraw& d : *list) instances_.insert(instances_.end(), d.model.m, d.model.m + 16);
  size_t instanceCount = instances_.size() / 16;
  glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
  // The buffer grows to twice the need, at least 256 matrices: 300 instances reserve 600. Later
  // frames then seldom reallocate.
  if (instanceCount > instanceCapacity_) {
    instanceCapacity_ = std::max<size_t>(instanceCount * 2, 256);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(instanceCapacity_ * 16 * sizeof(float)), nullptr, GL_DYNAMIC_DRAW);
  }
  // Passes reuse the same buffer. GL keeps commands in order, so an earlier pass' draws still see
  // their own matrices.
  if (instanceCount) glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(instances_.size() * sizeof(float)), instances_.data());

  glEnable(GL_DEPTH_TEST);
  // Stars at the far plane have exactly the depth of a cleared pixel; a strict less-than would
  // reject them.
  glDepthFunc(GL_LEQUAL);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glFrontFace(GL_CCW);
  glDisable(GL_BLEND);
  glDepthMask(GL_TRUE);
  glUseProgram(mesh_->id);
  // Goes to the program in use, so it has to follow glUseProgram.
  setPassUniforms(*mesh_, plan, pass);
  glBindVertexArray(meshVao_);
  drawMeshes(plan, pass, pass.opaque, false);
  // Only where nothing opaque was drawn: the sky sits at the far plane.
  if (pass.clear == CameraClearFlags::Skybox) {
    // The sky switches program and vertex array; the two lines after it bring back the mesh ones
    // for the outlines.
    drawSky(pass);
    glUseProgram(mesh_->id);
    glBindVertexArray(meshVao_);
  }
  // Comes after the sky because rims write no depth: stars drawn later would cover them.
  drawOutlines(plan, pass);
  drawWorldWidgets(widgets, pass);

  glEnable(GL_BLEND);
  // See-through draws are still hidden by opaque ones but write no depth, so they cannot cut holes
  // into each other.
  glDepthMask(GL_FALSE);
  glDisable(GL_CULL_FACE);
  drawMeshes(plan, pass, pass.blended, true);
  // Billboards follow all blended meshes, whatever their depth.
  drawBillboards(pass);
  // With depth writes left off, the next pass' depth clear would do nothing.
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
}

// Draws the stars without writing depth, then turns depth writes and culling back on.
void GlRenderer::drawSky(const CameraPass& pass) {
  glEnable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  glUseProgram(sky_->id);
  Mat4 rotationOnly = pass.view;
  // Without the view's translation the stars turn with the camera but never come closer, however
  // far it travels.
  rotationOnly(0, 3) = rotationOnly(1, 3) = rotationOnly(2, 3) = 0;
  const Mat4 viewProjection = pass.projection * rotationOnly;
  uploadMatrix(sky_->viewProjection, viewProjection);
  glUniform3f(sky_->tint, 0.6f, 0.7f, 1.0f);
  glBindVertexArray(skyVao_);
  starPatches_.forEachVisibleRun(viewProjection, [&](uint32_t first, uint32_t count) {
    glDrawArrays(GL_TRIANGLES, GLint(first), GLsizei(count));
    ++stats_.drawCalls;
  });
  glDepthMask(GL_TRUE);
  glEnable(GL_CULL_FACE);
}

// Sets what stays the same for a whole pass; the program p must be in use. Without a sun its
// colour is black, and the direction is just a valid unit vector.
void GlRenderer::setPassUniforms(const Program& p, const FramePlan& plan, const CameraPass& pass) {
  uploadMatrix(p.viewProjection, pass.projection * pass.view);
  glUniform3f(p.ambient, plan.ambient.r, plan.ambient.g, plan.ambient.b);
  glUniform3f(p.eye, pass.eye.x, pass.eye.y, pass.eye.z);
  Vec3 sun = pass.hasSun ? normalized(pass.sunDirection) : Vec3{0, -1, 0};
  Color sunColor = pass.hasSun ? pass.sunColor : Color{0, 0, 0, 0};
  glUniform3f(p.sunDirection, sun.x, sun.y, sun.z);
  glUniform3f(p.sunColor, sunColor.r, sunColor.g, sunColor.b);
  // Only a pointer is kept, so the pass must outlive its mesh draws.
  passLights_ = &pass.lights;
  // No mask equals -1, so the first lit draw uploads its lights. The same mask from the previous
  // pass would stand for other lights.
  lightsInUse_ = -1;
  glUniform1f(p.inflate, 0);
  glUniform1f(p.inflateAlongNormals, 0);
}

// Hands the vertex shader only the pass' lights in mask: those that reach the
// meshes drawn next. The others would add nothing, and each costs every vertex.
void GlRenderer::useLights(const Program& p, uint8_t mask) {
  if (int(mask) == lightsInUse_) return;
  lightsInUse_ = mask;
  float positions[4 * FramePlan::maxPointLights] = {};
  float colors[3 * FramePlan::maxPointLights] = {};
  GLint n = 0;
  for (size_t i = 0; i < std::min(passLights_->size(), FramePlan::maxPointLights); ++i) {
    // The chosen lights are packed to the front: mask 101 in binary puts lights 0 and 2 into slots
    // 0 and 1, with a count of 2.
    if (!(mask >> i & 1u)) continue;
    const PointLightData& l = (*passLights_)[i];
    float* pr = positions + 4 * n;
    pr[0] = l.position.x, pr[1] = l.position.y, pr[2] = l.position.z, pr[3] = std::max(l.range, 0.01f);
    float* c = colors + 3 * n;
    c[0] = l.color.r, c[1] = l.color.g, c[2] = l.color.b;
    ++n;
  }
  glUniform1i(p.lightCount, n);
  if (n == 0) return;
  glUniform4fv(p.lightPositionRange, n, positions);
  glUniform3fv(p.lightColor, n, colors);
}

// Sets the colour, texture and blend factors of one draw. A null material gives plain white
// without emission; a material lacking the colour property is white too.
void GlRenderer::setMaterial(const Program& p, const MeshDraw& d) {
  const Material* m = d.material;
  Color color = m && m->hasColor(Material::colorProperty) ? m->color() : Color::white();
  Color emission = m && m->isKeywordEnabled(Material::emissionKeyword) ? m->emissionColor() : Color{0, 0, 0, 0};
  Vec2 scale = m ? m->mainTextureScale() : Vec2{1, 1};
  Vec2 offset = m ? m->mainTextureOffset() : Vec2{0, 0};
  bool unlit = isUnlit(d.shader);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, textureFor(m ? m->mainTexture() : nullptr));
  glUniform4f(p.color, color.r, color.g, color.b, color.a);
  if (unlit) emission = {0, 0, 0, 0};  // an unlit colour is its texture's and colour's alone
  glUniform3f(p.emission, emission.r, emission.g, emission.b);
  glUniform4f(p.uvTransform, scale.x, scale.y, offset.x, offset.y);
  glUniform1i(p.mode, unlit ? 1 : 0);
  // The factors are set for opaque draws too, where they have no effect while blending is off.
  // Additive adds the source to the picture instead of covering it.
  if (d.shader == ShaderKind::Additive) glBlendFunc(GL_SRC_ALPHA, GL_ONE);
  else glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

// Draws one sorted list, with each run of equal opaque draws as one instanced call. The mesh
// program, its vertex array and the pass uniforms must be set beforehand.
void GlRenderer::drawMeshes(const FramePlan& plan, const CameraPass& pass, const std::vector<MeshDraw>& draws,
                            bool blended) {
  // Blended matrices lie behind all the opaque ones in the instance buffer.
  size_t instanceBase = blended ? pass.opaque.size() : 0;
  const Program& p = *mesh_;
  const MeshDraw* previous = nullptr;
  for (size_t i = 0; i < draws.size();) {
    const MeshDraw& d = draws[i];
    if (d.outline) {  // rims come in their own pass
      ++i;
      continue;
    }
    // Blended draws keep a run of 1, which preserves their far-to-near order one by one.
    size_t run = 1;
    // A batch uses the union of its draws' lights: masks 001 and 100 give 101. A light that does
    // not reach one of the meshes adds nothing there.
    uint8_t lights = d.lights;
    if (!blended)
      for (; i + run < draws.size() && sameBatch(d, draws[i + run]); ++run) lights |= draws[i + run].lights;
    // previous starts out null, so the first draw sets its material whatever an earlier step left
    // behind.
    if (!previous || previous->material != d.material || previous->shader != d.shader) setMaterial(p, d);
    if (!isUnlit(d.shader)) useLights(p, lights);
    previous = &d;
    // The submesh is in range because the planner makes no more draws than the mesh has submeshes.
    auto [firstIndex, indexCount] = meshRanges_[size_t(d.mesh)].submeshes[d.submesh];
    glUniform1i(p.skinned, d.bones >= 0 ? 1 : 0);
    // One set of bones serves the whole call. That holds because sameBatch refuses skinned draws,
    // so their run is 1.
    if (d.bones >= 0)
      glUniformMatrix4fv(p.bones, GLsizei(FramePlan::bodyBones), GL_FALSE, plan.bones[size_t(d.bones)].m);
    pointInstances(instanceBase + i);
    // GL wants the start as a byte offset: first index 36 becomes 144.
    glDrawElementsInstanced(GL_TRIANGLES, GLsizei(indexCount), GL_UNSIGNED_INT,
                            (void*)(size_t(firstIndex) * sizeof(uint32_t)), GLsizei(run));
    ++stats_.drawCalls;
    stats_.instances += int(run);
    i += run;
  }
}

// The highlight: a slightly larger shell of each outlined mesh, drawn in the
// outline colour from its inside faces only, so it shows as a rim around the
// object.
void GlRenderer::drawOutlines(const FramePlan& plan, const CameraPass& pass) {
  const Program& p = *mesh_;
  bool any = false;
  // The outlines sit in the opaque list, where drawMeshes skipped them; i is also their place in
  // the instance buffer.
  for (size_t i = 0; i < pass.opaque.size(); ++i) {
    const MeshDraw& d = pass.opaque[i];
    if (!d.outline) continue;
    // State is switched only at the first outline found, so a pass without any costs just the walk
    // over the list.
    if (!any) {
      any = true;
      // Dropping the faces turned to the camera leaves the shell's far side. The object's own
      // depth hides that, except where the shell sticks out past its edge.
      glCullFace(GL_FRONT);
      glEnable(GL_BLEND);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      glDepthMask(GL_FALSE);
      // The third mode, beside 0 for lit and 1 for unlit.
      glUniform1i(p.mode, 2);
      glUniform3f(p.emission, 0, 0, 0);
      glBindTexture(GL_TEXTURE_2D, white_);
    }
    // Without a material the rim is a warm yellow.
    Color c = d.material ? d.material->outlineColor() : Color{1, 0.85f, 0.2f, 1};
    glUniform4f(p.color, c.r, c.g, c.b, c.a);
    glUniform1i(p.skinned, d.bones >= 0 ? 1 : 0);
    if (d.bones >= 0)
      glUniformMatrix4fv(p.bones, GLsizei(FramePlan::bodyBones), GL_FALSE, plan.bones[size_t(d.bones)].m);
    // Grown about its origin a body's head would rise off its shoulders: each
    // of its parts grows along its own surface instead.
    glUniform1f(p.inflate, d.bones >= 0 ? 0 : kOutlineShare);
    // One of the two growths is always zero, and both are set for each draw because rigid meshes
    // and bodies can alternate.
    glUniform1f(p.inflateAlongNormals, d.bones >= 0 ? kBodyOutlineWidth : 0);
    auto [firstIndex, indexCount] = meshRanges_[size_t(d.mesh)].submeshes[d.submesh];
    pointInstances(i);
    glDrawElementsInstanced(GL_TRIANGLES, GLsizei(indexCount), GL_UNSIGNED_INT,
                            (void*)(size_t(firstIndex) * sizeof(uint32_t)), 1);
    ++stats_.drawCalls;
  }
  // Puts back what the later steps expect. Colour, mode and emission stay changed, which is fine
  // because the next drawMeshes sets a material before its first draw.
  if (any) {
    glCullFace(GL_BACK);
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
    glUniform1f(p.inflate, 0);
    glUniform1f(p.inflateAlongNormals, 0);
  }
}

// Builds lines, sprites and particles as world-space triangles on the CPU, uploads them in one go
// and draws one call per run of equal texture and blending. Blending and depth writes must already
// be set by drawPass.
void GlRenderer::drawBillboards(const CameraPass& pass) {
  billboardVertices_.clear();
  billboardRuns_.clear();
  // A view's rotation is undone by its transpose, so this turns the camera's own right and up axes
  // into world directions.
  const Vec3 camRight = multiplyVector(transpose(pass.view), Vec3{1, 0, 0});
  const Vec3 camUp = multiplyVector(transpose(pass.view), Vec3{0, 1, 0});
  // Takes the corners in order around the quad and splits it into the triangles a b c and a c d,
  // six vertices without indices.
  auto quad = [&](Vec3 a, Vec3 b, Vec3 c, Vec3 d, Vec2 uv0, Vec2 uv1, Color color) {
    uint8_t rgba[4];
    toBytes(color, rgba);
    auto push = [&](Vec3 p, float u, float v) {
      BillboardVertex bv{{p.x, p.y, p.z}, {u, v}, {rgba[0], rgba[1], rgba[2], rgba[3]}};
      billboardVertices_.push_back(bv);
    };
    push(a, uv0.x, uv0.y), push(b, uv1.x, uv0.y), push(c, uv1.x, uv1.y);
    push(a, uv0.x, uv0.y), push(c, uv1.x, uv1.y), push(d, uv0.x, uv1.y);
  };
  // Carries on the last run when texture and blending match, otherwise opens a new one at the
  // current end.
  auto run = [&](const Texture* texture, bool additive) {
    uint32_t first = uint32_t(billboardVertices_.size());
    if (!billboardRuns_.empty() && billboardRuns_.back().texture == texture && billboardRuns_.back().additive == additive)
      return;
    billboardRuns_.push_back({texture, additive, first, 0});
  };
  // Gives the last run its length, so it must be called before run opens another and once at the
  // end. Two quads of one texture and then one of another make runs of 12 and 6 vertices.
  auto close = [&] {
    if (!billboardRuns_.empty()) billboardRuns_.back().count = uint32_t(billboardVertices_.size()) - billboardRuns_.back().first;
  };
  auto materialTexture = [](const Renderer& r) -> std::shared_ptr<const Texture> {
    const Material* m = r.sharedMaterial(0);
    return m ? m->mainTexture() : nullptr;
  };
  auto additiveOf = [](const Renderer& r) {
    const Material* m = r.sharedMaterial(0);
    return m && shaderKindOf(m->shader) == ShaderKind::Additive;
  };

  // Lines: a ribbon facing the camera along each segment.
  for (const LineRenderer* line : pass.lines) {
    auto texture = materialTexture(*line);
    // Called for its upload alone: the drawing loop below only looks textures up by pointer and
    // would fall back to white.
    textureFor(texture);
    close();
    run(texture.get(), additiveOf(*line));
    const Material* m = line->sharedMaterial(0);
    Color tint = m && m->hasColor(Material::colorProperty) ? m->color() : Color::white();
    Color color{line->color.r * tint.r, line->color.g * tint.g, line->color.b * tint.b, line->color.a * tint.a};
    size_t n = line->positions.size();
    // Four points make 3 segments, or 4 when looped; the modulo below leads the last one back to
    // the first point.
    size_t segments = line->loop ? n : n - 1;
    Mat4 toWorld = line->useWorldSpace ? Mat4::identity()
                                       : trs(line->object().position(), line->object().rotation(), line->object().lossyScale());
    for (size_t s = 0; s < segments; ++s) {
      Vec3 a = multiplyPoint3x4(toWorld, line->positions[s]);
      Vec3 b = multiplyPoint3x4(toWorld, line->positions[(s + 1) % n]);
      // At right angles to both the segment and the way to the eye, so the ribbon shows its full
      // width; half of it goes to each side.
      Vec3 side = normalized(cross(b - a, pass.eye - a)) * (line->width * 0.5f);
      quad(a - side, b - side, b + side, a + side, {0, 0}, {1, 1}, color);
    }
  }
  // Sprites: the sprite's rectangle on the object's plane, sized by its pixels per unit.
  for (const SpriteDraw& s : pass.sprites) {
    const SpriteRenderer& r = *s.sprite;
    const Sprite& sprite = *r.sprite;
    textureFor(sprite.texture);
    close();
    run(sprite.texture.get(), additiveOf(r));
    // A sprite 64 pixels wide at 100 pixels per unit is 0.64 units wide. The lower bound keeps a
    // zero from dividing.
    float w = float(sprite.width) / std::max(sprite.pixelsPerUnit, 0.001f);
    float h = float(sprite.height) / std::max(sprite.pixelsPerUnit, 0.001f);
    // The pivot is a share of the size: 0.5, 0.5 puts this corner half a width left of and half a
    // height below the object's origin.
    Vec3 o = multiplyPoint3x4(s.model, {-sprite.pivot.x * w, -sprite.pivot.y * h, 0});
    Vec3 ux = multiplyVector(s.model, {w, 0, 0}), uy = multiplyVector(s.model, {0, h, 0});
    Vec2 uv0 = r.uvOffset(), uvSize = r.uvScale();
    Vec2 uv1{uv0.x + uvSize.x, uv0.y + uvSize.y};
    // A flip swaps the texture's ends only, so the rectangle stays where it is around its pivot.
    if (r.flipX) std::swap(uv0.x, uv1.x);
    if (r.flipY) std::swap(uv0.y, uv1.y);
    const Material* m = r.sharedMaterial(0);
    Color tint = m && m->hasColor(Material::colorProperty) ? m->color() : Color::white();
    Color color{r.color.r * tint.r, r.color.g * tint.g, r.color.b * tint.b, r.color.a * tint.a};
    quad(o, o + ux, o + ux + uy, o + uy, uv0, uv1, color);
  }
  // Particles: camera-facing squares of their size and colour.
  for (const ParticleSystem* ps : pass.particles) {
    auto texture = materialTexture(*ps);
    textureFor(texture);
    close();
    run(texture.get(), additiveOf(*ps));
    const Material* m = ps->sharedMaterial(0);
    Vec2 uvScale = m ? m->mainTextureScale() : Vec2{1, 1};
    Vec2 uv0 = m ? m->mainTextureOffset() : Vec2{0, 0};
    Vec2 uv1{uv0.x + uvScale.x, uv0.y + uvScale.y};
    for (const Particle& p : ps->particles()) {
      // The size is the full edge of the square, so half of it goes each way from the centre.
      Vec3 r = camRight * (p.size * 0.5f), u = camUp * (p.size * 0.5f);
      quad(p.position - r - u, p.position + r - u, p.position + r + u, p.position - r + u, uv0, uv1, p.color);
    }
  }
  close();
  if (billboardVertices_.empty()) return;

  glBindVertexArray(billboardVao_);
  glBindBuffer(GL_ARRAY_BUFFER, billboardVbo_);
  // Capacity is counted in vertices, not bytes, and doubles the need like the instance buffer.
  if (billboardVertices_.size() > billboardCapacity_) {
    billboardCapacity_ = billboardVertices_.size() * 2;
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(billboardCapacity_ * sizeof(BillboardVertex)), nullptr, GL_DYNAMIC_DRAW);
  }
  glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(billboardVertices_.size() * sizeof(BillboardVertex)),
                  billboardVertices_.data());
  glUseProgram(billboard_->id);
  uploadMatrix(billboard_->viewProjection, pass.projection * pass.view);
  glActiveTexture(GL_TEXTURE0);
  for (const BillboardRun& r : billboardRuns_) {
    if (r.count == 0) continue;
    // An empty texture was never cached by textureFor, so it ends up with the white texel just
    // like a null one.
    auto it = r.texture ? textures_.find(r.texture) : textures_.end();
    glBindTexture(GL_TEXTURE_2D, it != textures_.end() ? it->second.id : white_);
    glBlendFunc(GL_SRC_ALPHA, r.additive ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA);
    glDrawArrays(GL_TRIANGLES, GLint(r.first), GLsizei(r.count));
    ++stats_.drawCalls;
  }
}

// The widgets' vertices and indices, once a frame for the world's planes and the screen.
void GlRenderer::uploadWidgets(const ui::DrawList& widgets) {
  // Nothing to upload leaves the old contents in place; drawWidgets returns on the same condition.
  if (widgets.indices.empty()) return;
  glBindVertexArray(widgetVao_);
  glBindBuffer(GL_ARRAY_BUFFER, widgetVbo_);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, widgetIbo_);
  if (widgets.vertices.size() > widgetVertexCapacity_) {
    widgetVertexCapacity_ = widgets.vertices.size() * 2;
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(widgetVertexCapacity_ * sizeof(ui::DrawVertex)), nullptr, GL_DYNAMIC_DRAW);
  }
  if (widgets.indices.size() > widgetIndexCapacity_) {
    widgetIndexCapacity_ = widgets.indices.size() * 2;
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(widgetIndexCapacity_ * sizeof(uint32_t)), nullptr, GL_DYNAMIC_DRAW);
  }
  glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(widgets.vertices.size() * sizeof(ui::DrawVertex)), widgets.vertices.data());
  glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, GLsizeiptr(widgets.indices.size() * sizeof(uint32_t)), widgets.indices.data());
  // Unbound so that a later index buffer binding cannot change the widgets' vertex array.
  glBindVertexArray(0);
}

// Expects the widget program, its vertex array and texture unit 0 to be active. A changed revision
// makes textureFor upload the texture again.
void GlRenderer::drawWidgetCommand(const ui::DrawCommand& c) {
  glBindTexture(GL_TEXTURE_2D, textureFor(c.texture, c.textureRevision));
  glDrawElements(GL_TRIANGLES, GLsizei(c.indexCount), GL_UNSIGNED_INT, (void*)(size_t(c.firstIndex) * sizeof(uint32_t)));
  ++stats_.drawCalls;
}

// Widgets on planes in the world, seen by this camera: after the opaque
// draws, hidden by what stands before them and hiding nothing themselves.
void GlRenderer::drawWorldWidgets(const ui::DrawList& widgets, const CameraPass& pass) {
  if (widgets.planes.empty()) return;
  const Mat4 viewProjection = pass.projection * pass.view;
  // Stays -1 until something is drawn, so it also tells whether the state was switched.
  int32_t plane = -1;
  for (const ui::DrawCommand& c : widgets.commands) {
    if (c.plane < 0 || c.indexCount == 0) continue;
    const ui::WorldPlane& p = widgets.planes[size_t(c.plane)];
    if (pass.camera && !pass.camera->seesLayer(p.layer)) continue;
    if (plane < 0) {
      glEnable(GL_DEPTH_TEST);
      glDepthMask(GL_FALSE);
      glDisable(GL_CULL_FACE);
      glEnable(GL_BLEND);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      glUseProgram(widget_->id);
      glBindVertexArray(widgetVao_);
      glActiveTexture(GL_TEXTURE0);
    }
    // Commands of one plane that follow each other share the matrix, so it is uploaded only on a
    // change.
    if (c.plane != plane) uploadMatrix(widget_->transform, viewProjection * p.model);
    plane = c.plane;
    drawWidgetCommand(c);
  }
  // Nothing was visible to this camera, so the state is as it was and needs no restoring.
  if (plane < 0) return;
  glDisable(GL_BLEND);
  glDepthMask(GL_TRUE);
  glEnable(GL_CULL_FACE);
  // The blended meshes come next and expect the mesh program and its vertex array.
  glUseProgram(mesh_->id);
  glBindVertexArray(meshVao_);
}

// Draws the screen's widgets in list order with no depth test, so later commands cover earlier
// ones. Commands on planes in the world are left out, as the passes drew those.
void GlRenderer::drawWidgets(const ui::DrawList& widgets, int width, int height) {
  if (widgets.commands.empty() || widgets.indices.empty()) return;
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_SCISSOR_TEST);
  glUseProgram(widget_->id);
  // The list is laid out at its own screen size; the viewport stretches it to ours.
  float sw = float(widgets.screenWidth > 0 ? widgets.screenWidth : width);
  float sh = float(widgets.screenHeight > 0 ? widgets.screenHeight : height);
  // Maps the list's pixels to clip space with the origin at the bottom left: on a 1920 wide list x
  // = 0 gives -1, 960 gives 0 and 1920 gives 1.
  Mat4 toClip = translation(Vec3{-1, -1, 0}) * scaling(Vec3{2 / sw, 2 / sh, 1});
  uploadMatrix(widget_->transform, toClip);
  // The scissor counts in the frame's pixels, so clips need the same stretch as the picture. A
  // list 960 wide on a 1440 wide frame gives 1.5.
  float sx = float(width) / sw, sy = float(height) / sh;
  glBindVertexArray(widgetVao_);
  glActiveTexture(GL_TEXTURE0);
  for (const ui::DrawCommand& c : widgets.commands) {
    if (c.plane >= 0 || c.indexCount == 0 || c.clip.empty()) continue;
    // The corner rounds down and the size up: at 1.5, a clip at x = 11 with width 101 becomes 16
    // and 152.
    glScissor(GLint(std::floor(float(c.clip.x) * sx)), GLint(std::floor(float(c.clip.y) * sy)),
              GLsizei(std::ceil(float(c.clip.width) * sx)), GLsizei(std::ceil(float(c.clip.height) * sy)));
    drawWidgetCommand(c);
  }
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_BLEND);
}

}  // namespace qv::gl
