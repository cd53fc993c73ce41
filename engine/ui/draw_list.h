#pragma once
// What the widgets of a world look like this frame, for a drawing backend:
// textured and coloured quads in screen pixels, batched into commands by
// texture and clip rectangle. Built headless from the world's active canvases;
// a GPU backend only uploads the textures and draws the commands in order.
//
// Conventions (the same as the input's pointer and touches, and as GL's viewport
// and scissor): screen pixels with the origin at the lower left, y up. Texture
// coordinates are those of engine/render/texture.h (v = 0 at the texture's row 0,
// its bottom row). Colours use straight alpha; draw with blending
// src * srcAlpha + dst * (1 - srcAlpha), no depth test, no face culling.
//
// Widgets in the world (world canvases, texts outside any canvas) are listed
// too, in pixels of their own plane: their commands name a WorldPlane whose
// matrix places those pixels in the world. A backend draws them with the
// cameras that see the plane's layer, depth-tested, with the same blending;
// their clip rectangles are only the plane's bounds and need no scissor.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/math/types.h"
#include "engine/render/texture.h"
#include "engine/ui/rect_transform.h"

namespace qv {
class World;
}

namespace qv::ui {

class Text;
struct TextLayout;

// A scissor rectangle in whole screen pixels; never larger than the screen.
struct ClipRect {
  int x = 0, y = 0, width = 0, height = 0;  // lower left corner
  bool operator==(const ClipRect&) const = default;
  bool empty() const { return width <= 0 || height <= 0; }
  ClipRect intersect(const ClipRect& o) const;
};

struct DrawVertex {
  Vec2 position;  // screen pixels
  Vec2 uv;        // texture coordinates; unused without a texture
  Color32 color;  // multiplies the texture's sample
};

struct DrawCommand {
  // Null: the vertex colour alone (a backend samples a white texel).
  std::shared_ptr<const Texture> texture;
  // Rises whenever the texture's pixels change (the glyph atlas grows): a backend
  // uploads again a texture it holds at another revision. 0 for textures that
  // never change after they were made.
  uint64_t textureRevision = 0;
  ClipRect clip;
  uint32_t firstIndex = 0;  // into DrawList::indices
  uint32_t indexCount = 0;  // six per quad
  int32_t plane = -1;       // into DrawList::planes; -1 on the screen
};

// Where a world widget's pixels lie: its matrix takes them to world space.
struct WorldPlane {
  Mat4 model;
  int layer = 0;  // the object's, for the cameras' culling masks
};

// One quad: corners in screen pixels and the texture rectangle they show.
struct Quad {
  Vec2 min, max;                   // lower left and upper right corners
  Vec2 uvMin{0, 0}, uvMax{1, 1};   // texture coordinates at min and max
  Color32 color{255, 255, 255, 255};
};

class DrawList {
 public:
  int screenWidth = 0;
  int screenHeight = 0;
  std::vector<DrawVertex> vertices;
  std::vector<uint32_t> indices;      // counter-clockwise triangles into vertices
  std::vector<DrawCommand> commands;  // in drawing order, back to front
  std::vector<WorldPlane> planes;

  // Empties the list for a new frame, keeping its memory.
  void clear(int width, int height);
  // Appends a quad (nothing when it is empty or wholly clipped away), extending
  // the last command when texture, revision, clip and plane match.
  void addQuad(const Quad& quad, const std::shared_ptr<const Texture>& texture, uint64_t textureRevision,
               const ClipRect& clip);
  // The quads added from now on lie on this plane in the world, until the next
  // plane or onScreen().
  void beginPlane(const Mat4& model, int layer);
  void onScreen() { plane_ = -1; }
  size_t quadCount() const { return indices.size() / 6; }
  size_t worldQuadCount() const;

 private:
  int32_t plane_ = -1;
};

// Fills out with the world's active canvases, in their sorting order, at the
// screen size of world.input().screenSize(). Lays the widgets out first.
void buildDrawList(World& world, DrawList& out);

// Appends the glyphs of one text laid out in rect (pixels) at scale pixels per
// text unit: what a canvas draws for its texts, and what a renderer may use for
// a text in the world (a sign) in a rectangle of its own, then placing the
// quads with the object's matrix. The layout (null when nothing was drawn)
// stays valid until the text is laid out again.
const TextLayout* appendText(World& world, const Text& text, const Rect& rect, float scale, const ClipRect& clip,
                             DrawList& out, bool evenWhenEmpty = false);

}  // namespace qv::ui
