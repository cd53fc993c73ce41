#pragma once
// The OpenGL renderer: draws a world's frame plan and widget list into the
// current context's window, or into an offscreen picture for screenshots.
// Meshes live in one vertex buffer uploaded at start; textures are uploaded on
// first use; per-frame data goes through buffers reused from frame to frame.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/render/backend/backend.h"
#include "engine/render/gl/gl_api.h"
#include "engine/render/star_field.h"

namespace qv {
class Texture;
}

namespace qv::gl {

struct DrawStats {
  int drawCalls = 0;
  int instances = 0;     // mesh draws, each counted once however they were batched
  int textureUploads = 0;
};

class GlRenderer final : public RenderBackend {
 public:
  GlRenderer();
  ~GlRenderer() override;
  GlRenderer(const GlRenderer&) = delete;
  GlRenderer& operator=(const GlRenderer&) = delete;

  // Needs a current context of OpenGL 3.3 core or ES 3.0. False, with the
  // reason, when a shader does not build.
  bool init(std::string& error);
  const char* name() const override { return "opengl"; }
  void drawFrame(const FramePlan& plan, const ui::DrawList& widgets) override;

  // The size of the window's drawable; the plan's size when 0.
  void setDrawableSize(int width, int height);
  // Draws into an offscreen picture of this size instead of the window.
  bool useOffscreenTarget(int width, int height);
  // The last frame's pixels, RGBA8 rows from the bottom.
  bool readPixels(std::vector<uint8_t>& rgba, int& width, int& height);
  // Waits until the GPU has finished the frame.
  void finish();

  const DrawStats& lastStats() const { return stats_; }

 private:
  struct Program;
  struct TextureEntry {
    std::shared_ptr<const Texture> texture;  // keeps the key's address unique
    GLuint id = 0;
    uint64_t revision = 0;
  };
  struct BillboardVertex {
    float position[3];
    float uv[2];
    uint8_t color[4];
  };
  struct BillboardRun {
    const Texture* texture;
    bool additive;
    uint32_t first, count;
  };

  void uploadMeshes();
  GLuint textureFor(const std::shared_ptr<const Texture>& texture, uint64_t revision = 0);
  void drawPass(const FramePlan& plan, const CameraPass& pass, const ui::DrawList& widgets);
  void drawSky(const CameraPass& pass);
  void setPassUniforms(const Program& p, const FramePlan& plan, const CameraPass& pass);
  void drawMeshes(const FramePlan& plan, const CameraPass& pass, const std::vector<MeshDraw>& draws, bool blended);
  void drawOutlines(const FramePlan& plan, const CameraPass& pass);
  void setMaterial(const Program& p, const MeshDraw& d);
  void useLights(const Program& p, uint8_t mask);
  void pointInstances(size_t firstInstance);
  void drawBillboards(const CameraPass& pass);
  void uploadWidgets(const ui::DrawList& widgets);
  void drawWidgetCommand(const ui::DrawCommand& c);
  void drawWorldWidgets(const ui::DrawList& widgets, const CameraPass& pass);
  void drawWidgets(const ui::DrawList& widgets, int width, int height);

  std::unique_ptr<Program> mesh_, billboard_, widget_, sky_;
  GLuint meshVao_ = 0, meshVbo_ = 0, meshIbo_ = 0, instanceVbo_ = 0;
  size_t instanceCapacity_ = 0;
  struct MeshRange {
    std::vector<std::pair<uint32_t, uint32_t>> submeshes;  // first index, count
  };
  std::vector<MeshRange> meshRanges_;
  GLuint billboardVao_ = 0, billboardVbo_ = 0;
  size_t billboardCapacity_ = 0;
  GLuint widgetVao_ = 0, widgetVbo_ = 0, widgetIbo_ = 0;
  size_t widgetVertexCapacity_ = 0, widgetIndexCapacity_ = 0;
  GLuint skyVao_ = 0, skyVbo_ = 0;
  StarField starPatches_;  // the patches alone: the vertices live in skyVbo_
  GLuint white_ = 0;
  GLuint framebuffer_ = 0, colorBuffer_ = 0, depthBuffer_ = 0;
  int targetWidth_ = 0, targetHeight_ = 0;  // the offscreen picture's size
  int drawableWidth_ = 0, drawableHeight_ = 0;
  int lastWidth_ = 0, lastHeight_ = 0;
  std::unordered_map<const Texture*, TextureEntry> textures_;
  std::vector<float> instances_;  // 16 floats per mesh draw of a pass
  std::vector<BillboardVertex> billboardVertices_;
  std::vector<BillboardRun> billboardRuns_;
  const std::vector<PointLightData>* passLights_ = nullptr;
  int lightsInUse_ = -1;  // the mask whose lights the shader holds; -1 none yet
  DrawStats stats_;
};

}  // namespace qv::gl
