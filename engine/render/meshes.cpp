/*
 * Builds the engine's built-in meshes in code and keeps them for the life of the program. The
 * first call to builtInMesh makes them all: makeMesh appends vertices and indices through a
 * MeshBuilder, one submesh at a time, and finish then measures the bounds. The body is put
 * together from boxes, ellipsoids, a cylinder and cards placed around the rig's rest positions,
 * each vertex tied to a single bone. Shapes give normals and corner positions, and the builder
 * works out the winding from them.
 */
#include "engine/render/meshes.h"

#include <cmath>

#include "engine/math/math.h"

namespace qv {

namespace {

constexpr float pi = 3.14159265358979f;

// Appends triangles to one submesh at a time; front faces turn counter-
// clockwise on screen, which in our left-handed space means their winding's
// cross product points away from the side the normals face.
class MeshBuilder {
 public:
  explicit MeshBuilder(MeshData& mesh) : mesh_(mesh) {}

  // Opens a range at the current end of the index list with a count of 0. endSubmesh fills in the
  // count of the last range only, so close one before opening the next.
  void beginSubmesh() { mesh_.submeshes.push_back({uint32_t(mesh_.indices.size()), 0}); }
  void endSubmesh() { mesh_.submeshes.back().indexCount = uint32_t(mesh_.indices.size()) - mesh_.submeshes.back().firstIndex; }

  // Stamps the vertex with the bone set last, so setBone has to come before the shape it should
  // move. The returned index counts from the start of the whole mesh, not of the submesh.
  uint32_t vertex(Vec3 p, Vec3 n, Vec2 uv) {
    mesh_.vertices.push_back({p, n, uv, bone_});
    return uint32_t(mesh_.vertices.size() - 1);
  }

  // Corners may come in either turn: if the cross product points to the normals' side, two corners
  // are swapped. For the Quad mesh, edges (1,0,0) and (1,1,0) give (0,0,1) against normals summing
  // to (0,0,-3); the dot product is -3, so the order stays. The normals must therefore be right
  // before a triangle is added.
  void triangle(uint32_t a, uint32_t b, uint32_t c) {
    const auto& v = mesh_.vertices;
    Vec3 n = v[a].normal + v[b].normal + v[c].normal;
    Vec3 w = cross(v[b].position - v[a].position, v[c].position - v[a].position);
    if (dot(w, n) > 0) std::swap(b, c);
    mesh_.indices.insert(mesh_.indices.end(), {a, b, c});
  }

  // The corners must follow one another around the edge, since the split runs from a to c; each
  // half then finds its own winding.
  void quad(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    triangle(a, b, c);
    triangle(a, c, d);
  }

  void setBone(int bone) { bone_ = float(bone); }

  // An axis-aligned box, each face mapped to the whole texture and cut into
  // cells × cells squares, so light computed at the corners still falls off
  // across a large face.
  void box(Vec3 center, Vec3 size, int cells = 1) {
    const Vec3 h = size * 0.5f;
    const Vec3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int axis = 0; axis < 3; ++axis)
      for (float sign : {-1.0f, 1.0f}) {
        Vec3 n = axes[axis] * sign;
        Vec3 u = axes[(axis + 1) % 3], v = axes[(axis + 2) % 3];
        // Picks the half size along each of the face's two directions: for size (0.38, 0.07, 0.24)
        // the faces across x get hu = 0.035 along y and hv = 0.12 along z.
        float hu = dot(scale(h, u), u), hv = dot(scale(h, v), v);
        Vec3 c = center + scale(n, h);
        // Faces share no vertices, because the normals differ at the box's edges. With cells = 3 a
        // face has 16 vertices and 9 squares. cells must be at least 1, as the loops below divide
        // by it.
        uint32_t first = uint32_t(mesh_.vertices.size());
        for (int j = 0; j <= cells; ++j)
          for (int i = 0; i <= cells; ++i) {
            float s = float(i) / float(cells), t = float(j) / float(cells);
            vertex(c + u * (hu * (2 * s - 1)) + v * (hv * (2 * t - 1)), n, {s, t});
          }
        for (int j = 0; j < cells; ++j)
          for (int i = 0; i < cells; ++i) {
            // A row holds cells + 1 vertices, so with cells = 3 the first square uses 0, 1, 5 and
            // 4.
            uint32_t a = first + uint32_t(j * (cells + 1) + i);
            quad(a, a + 1, a + uint32_t(cells) + 2, a + uint32_t(cells) + 1);
          }
      }
  }

  // A sphere or ellipsoid (radii per axis), or with halfLength > 0 a capsule
  // along y: the two hemispheres pulled apart by 2 × halfLength.
  void ellipsoid(Vec3 center, Vec3 radii, int slices, int stacks, float halfLength = 0) {
    uint32_t first = uint32_t(mesh_.vertices.size());
    for (int s = 0; s <= stacks; ++s) {
      float theta = pi * float(s) / float(stacks);  // 0 at the top
      float y = std::cos(theta), r = std::sin(theta);
      // The ring at stacks / 2 still belongs to the upper half. Only an even stacks puts that ring
      // on the equator, where the straight wall of a capsule has to start.
      float lift = halfLength > 0 ? (s <= stacks / 2 ? halfLength : -halfLength) : 0;
      // The last column repeats the first one's position with u = 1 instead of 0; sharing those
      // vertices would squeeze the whole texture backwards into the last slice.
      for (int i = 0; i <= slices; ++i) {
        float phi = 2 * pi * float(i) / float(slices);
        Vec3 unit{r * std::cos(phi), y, r * std::sin(phi)};
        Vec3 p = center + scale(unit, radii) + Vec3{0, lift, 0};
        // Dividing by the radii keeps the normal perpendicular to a stretched surface, where the
        // direction from the centre would lean. No radius may be 0.
        Vec3 n = normalized(Vec3{unit.x / radii.x, unit.y / radii.y, unit.z / radii.z});
        vertex(p, n, {float(i) / float(slices), 1 - float(s) / float(stacks)});
      }
      if (halfLength > 0 && s == stacks / 2) {  // the seam between the hemispheres
        for (int i = 0; i <= slices; ++i) {
          // The list grows by one with each pass, so this fixed distance from the end steps
          // through the ring just written, from its first vertex to its last. Normal and uv are
          // kept, so the wall between the two rings is lit as upright and repeats one row of the
          // texture.
          MeshVertex copy = mesh_.vertices[mesh_.vertices.size() - size_t(slices) - 1];
          copy.position.y -= 2 * halfLength;
          mesh_.vertices.push_back(copy);
        }
      }
    }
    // The doubled ring adds one band: a capsule of 12 stacks has 14 rings and 13 bands.
    int rows = stacks + (halfLength > 0 ? 1 : 0);
    for (int s = 0; s < rows; ++s)
      for (int i = 0; i < slices; ++i) {
        uint32_t a = first + uint32_t(s * (slices + 1) + i);
        uint32_t b = a + uint32_t(slices + 1);
        // Triangles at the poles come out with no area, which draws nothing.
        triangle(a, b, a + 1);
        triangle(a + 1, b, b + 1);
      }
  }

  // An upright cylinder with caps.
  void cylinder(Vec3 center, float radius, float height, int slices) {
    float h = height * 0.5f;
    uint32_t first = uint32_t(mesh_.vertices.size());
    for (int i = 0; i <= slices; ++i) {
      float phi = 2 * pi * float(i) / float(slices);
      Vec3 n{std::cos(phi), 0, std::sin(phi)};
      // Top and bottom vertices alternate, so a slice starting at a has its tops at a and a + 2
      // and its bottoms at a + 1 and a + 3.
      vertex(center + n * radius + Vec3{0, h, 0}, n, {float(i) / float(slices), 1});
      vertex(center + n * radius - Vec3{0, h, 0}, n, {float(i) / float(slices), 0});
    }
    for (int i = 0; i < slices; ++i) {
      uint32_t a = first + uint32_t(2 * i);
      quad(a, a + 1, a + 3, a + 2);
    }
    for (float sign : {1.0f, -1.0f}) {
      Vec3 n{0, sign, 0};
      // The caps need vertices of their own, as their normals point along y while the wall's point
      // outwards. Both fans are listed in the same turn, and triangle flips the one that needs it.
      uint32_t mid = vertex(center + n * h, n, {0.5f, 0.5f});
      uint32_t ring = uint32_t(mesh_.vertices.size());
      for (int i = 0; i <= slices; ++i) {
        float phi = 2 * pi * float(i) / float(slices);
        vertex(center + Vec3{std::cos(phi) * radius, sign * h, std::sin(phi) * radius}, n,
               {0.5f + 0.5f * std::cos(phi), 0.5f + 0.5f * std::sin(phi)});
      }
      for (int i = 0; i < slices; ++i) triangle(mid, ring + uint32_t(i), ring + uint32_t(i) + 1);
    }
  }

  // A flat card facing normal (both sides are drawn by a second, flipped card).
  void card(Vec3 center, Vec3 u, Vec3 v, Vec3 normal) {
    for (float side : {1.0f, -1.0f}) {
      Vec3 n = normal * side;
      uint32_t i0 = vertex(center - u - v, n, {0, 0});
      uint32_t i1 = vertex(center + u - v, n, {1, 0});
      uint32_t i2 = vertex(center + u + v, n, {1, 1});
      uint32_t i3 = vertex(center - u + v, n, {0, 1});
      quad(i0, i1, i2, i3);
    }
  }

 private:
  MeshData& mesh_;
  float bone_ = 0;
};

// Needs at least one vertex. The centre is the middle of the bounding box and the radius reaches
// the farthest vertex from it; for the unit cube that is a corner, about 0.866 away.
void finish(MeshData& m) {
  Vec3 lo = m.vertices.front().position, hi = lo;
  for (const auto& v : m.vertices) {
    lo = min(lo, v.position);
    hi = max(hi, v.position);
  }
  m.boundsCenter = (lo + hi) * 0.5f;
  for (const auto& v : m.vertices) m.boundsRadius = std::max(m.boundsRadius, distance(v.position, m.boundsCenter));
}

std::array<Vec3, 11> bindPositions() {
  // Mirrors the rig's rest pose (engine/animation/rig.cpp): parents first.
  struct Rest {
    int parent;
    Vec3 local;
  };
  const Rest rest[11] = {{-1, {0, 0.95f, 0}},     {0, {0, 0.12f, 0}},      {1, {0, 0.55f, 0}},
                         {1, {-0.19f, 0.42f, 0}}, {3, {0, -0.28f, 0}},     {1, {0.19f, 0.42f, 0}},
                         {5, {0, -0.28f, 0}},     {0, {-0.1f, -0.05f, 0}}, {7, {0, -0.43f, 0}},
                         {0, {0.1f, -0.05f, 0}},  {9, {0, -0.43f, 0}}};
  std::array<Vec3, 11> out{};
  // Adding up offsets in one pass works only because a parent's row stands before its children's.
  // The left lower arm, row 4, sums rows 0, 1, 3 and 4 to (-0.19, 1.21, 0).
  for (int i = 0; i < 11; ++i) out[size_t(i)] = (rest[i].parent < 0 ? Vec3{} : out[size_t(rest[i].parent)]) + rest[i].local;
  return out;
}

// These values index the rows of the rest table and are stored in the vertices as bone numbers, so
// the order must match that table.
enum BodyBone { Hips, Spine, Head, LUpperArm, LLowerArm, RUpperArm, RLowerArm, LUpperLeg, LLowerLeg, RUpperLeg, RLowerLeg };

// Vertices are stored in model space at the rest pose, not relative to their bones, so a bone's
// matrix has to carry rest-pose positions to the world. Without blending between bones, the limb
// pieces overlap at the joints instead: an upper arm ends 0.03 below the elbow and the lower arm
// begins 0.03 above it.
MeshData makeBody() {
  MeshData m;
  m.skinned = true;
  MeshBuilder b(m);
  const auto& bind = bodyBindPositions();
  auto at = [&](int bone, Vec3 offset) { return bind[size_t(bone)] + offset; };

  b.beginSubmesh();  // skin: head, neck, hands
  b.setBone(Head);
  b.ellipsoid(at(Head, {0, 0.11f, 0}), {0.105f, 0.125f, 0.115f}, 12, 8);
  b.setBone(Spine);
  // Placed from the head's position but tied to the spine, so the neck stays with the torso when
  // the head turns.
  b.cylinder(at(Head, {0, -0.02f, 0}), 0.045f, 0.08f, 10);
  for (int hand : {LLowerArm, RLowerArm}) {
    b.setBone(hand);
    b.ellipsoid(at(hand, {0, -0.3f, 0}), {0.045f, 0.06f, 0.045f}, 10, 8);
  }
  b.endSubmesh();

  b.beginSubmesh();  // details: eyes, belt, boots, collar
  b.setBone(Head);
  // The body faces +z: eyes, boot tips and visor reach that way, while the hair lies towards -z.
  for (float x : {-0.04f, 0.04f}) b.ellipsoid(at(Head, {x, 0.13f, 0.1f}), {0.018f, 0.022f, 0.012f}, 8, 6);
  b.setBone(Hips);
  b.box(at(Hips, {0, 0.02f, 0}), {0.38f, 0.07f, 0.24f});
  b.setBone(Spine);
  b.box(at(Spine, {0, 0.44f, 0}), {0.2f, 0.04f, 0.18f});
  for (int leg : {LLowerLeg, RLowerLeg}) {
    b.setBone(leg);
    // The lower leg's bone rests at y = 0.47, so this box spans 0 to 0.14 and the soles stand at
    // height 0.
    b.box(at(leg, {0, -0.4f, 0.03f}), {0.13f, 0.14f, 0.26f});
  }
  b.endSubmesh();

  b.beginSubmesh();  // suit: torso, arms, legs
  b.setBone(Spine);
  b.box(at(Spine, {0, 0.2f, 0}), {0.36f, 0.5f, 0.22f});
  b.setBone(Hips);
  b.box(at(Hips, {0, -0.04f, 0}), {0.34f, 0.14f, 0.21f});
  for (int arm : {LUpperArm, RUpperArm, LLowerArm, RLowerArm}) {
    b.setBone(arm);
    b.ellipsoid(at(arm, {0, -0.14f, 0}), {0.07f, 0.17f, 0.07f}, 8, 6);
  }
  for (int leg : {LUpperLeg, RUpperLeg, LLowerLeg, RLowerLeg}) {
    b.setBone(leg);
    b.ellipsoid(at(leg, {0, -0.2f, 0}), {0.09f, 0.25f, 0.09f}, 8, 6);
  }
  b.endSubmesh();

  b.beginSubmesh();  // cap: a dome with a visor
  b.setBone(Head);
  b.ellipsoid(at(Head, {0, 0.17f, -0.005f}), {0.115f, 0.085f, 0.125f}, 12, 6);
  b.box(at(Head, {0, 0.165f, 0.14f}), {0.2f, 0.02f, 0.09f});
  b.endSubmesh();

  b.beginSubmesh();  // hair: tufts over the ears and down the back
  b.setBone(Head);
  b.box(at(Head, {0, 0.08f, -0.1f}), {0.2f, 0.15f, 0.05f});
  for (float x : {-0.1f, 0.1f}) b.box(at(Head, {x, 0.1f, -0.02f}), {0.03f, 0.1f, 0.12f});
  b.endSubmesh();

  b.beginSubmesh();  // thin strands: see-through cards that soften the edge
  b.setBone(Head);
  b.card(at(Head, {0, 0.0f, -0.13f}), {0.1f, 0, 0}, {0, 0.07f, 0}, {0, 0, -1});
  // Each side card's normal points away from the head, following the sign of x.
  for (float x : {-0.12f, 0.12f}) b.card(at(Head, {x, 0.04f, -0.03f}), {0, 0, 0.07f}, {0, 0.07f, 0}, {x > 0 ? 1.0f : -1.0f, 0, 0});
  b.endSubmesh();

  finish(m);
  return m;
}

MeshData makeMesh(MeshId id) {
  MeshData m;
  MeshBuilder b(m);
  b.beginSubmesh();
  switch (id) {
    case MeshId::Cube: b.box({}, {1, 1, 1}, 3); break;
    case MeshId::Sphere: b.ellipsoid({}, {0.5f, 0.5f, 0.5f}, 24, 16); break;
    case MeshId::Capsule: b.ellipsoid({}, {0.5f, 0.5f, 0.5f}, 20, 12, 0.5f); break;
    case MeshId::Cylinder: b.cylinder({}, 0.5f, 2, 24); break;
    case MeshId::Plane: {
      // Ten by ten cells, so point lights fall off across the floor.
      uint32_t first = uint32_t(m.vertices.size());
      for (int z = 0; z <= 10; ++z)
        for (int x = 0; x <= 10; ++x)
          b.vertex({float(x) - 5, 0, float(z) - 5}, {0, 1, 0}, {float(x) / 10, float(z) / 10});
      for (int z = 0; z < 10; ++z)
        for (int x = 0; x < 10; ++x) {
          uint32_t a = first + uint32_t(z * 11 + x);
          // Rows are 11 vertices long, so a + 11 is the next row's neighbour and a + 12 the one
          // diagonally across.
          b.quad(a, a + 1, a + 12, a + 11);
        }
      break;
    }
    case MeshId::Quad: {
      // One-sided, facing -z, unlike the builder's card.
      Vec3 n{0, 0, -1};
      uint32_t i0 = b.vertex({-0.5f, -0.5f, 0}, n, {0, 0});
      uint32_t i1 = b.vertex({0.5f, -0.5f, 0}, n, {1, 0});
      uint32_t i2 = b.vertex({0.5f, 0.5f, 0}, n, {1, 1});
      uint32_t i3 = b.vertex({-0.5f, 0.5f, 0}, n, {0, 1});
      b.quad(i0, i1, i2, i3);
      break;
    }
    // makeBody opens its own submeshes and measures its own bounds; the submesh begun above is
    // dropped together with m.
    case MeshId::Body: return makeBody();
  }
  b.endSubmesh();
  finish(m);
  return m;
}

}  // namespace

// Being built on first use, the table is ready whenever makeBody asks for it, whatever the order
// of static initialisation.
const std::array<Vec3, 11>& bodyBindPositions() {
  static const std::array<Vec3, 11> positions = bindPositions();
  return positions;
}

bool meshIdOf(const std::string& name, MeshId& id) {
  // A name's place in this list becomes its MeshId, so both orders must agree. The match is exact,
  // lower case included, and id is left untouched when nothing matches.
  static const char* names[meshIdCount] = {"cube", "sphere", "capsule", "cylinder", "plane", "quad", "body"};
  for (size_t i = 0; i < meshIdCount; ++i)
    if (name == names[i]) {
      id = MeshId(i);
      return true;
    }
  return false;
}

// The returned reference stays valid until the program ends. The id is used as an index without a
// range check.
const MeshData& builtInMesh(MeshId id) {
  static const std::array<MeshData, meshIdCount> meshes = [] {
    std::array<MeshData, meshIdCount> out;
    for (size_t i = 0; i < meshIdCount; ++i) out[i] = makeMesh(MeshId(i));
    return out;
  }();
  return meshes[size_t(id)];
}

}  // namespace qv
