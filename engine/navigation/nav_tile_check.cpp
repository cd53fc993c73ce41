/*
 * Decides whether a block of bytes can be handed to Detour as a tile, by repeating Detour's layout
 * arithmetic and then following the indices inside. The stages lean on one another: the header is
 * copied and its counts limited, the array offsets are summed and compared with the length, and
 * after that the arrays are copied out and walked. The first rule broken ends the check with a
 * sentence naming it, so the order of the tests matters. Nothing is kept between calls.
 */
#include "engine/navigation/nav_tile_check.h"

#include <DetourNavMesh.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace qv::nav {

namespace {

// Rounds up to a multiple of 4: 5 becomes 8, while 8 stays 8.
uint64_t align4(uint64_t bytes) { return (bytes + 3) & ~uint64_t(3); }

bool finite(const float* v, size_t count) {
  for (size_t i = 0; i < count; ++i)
    if (!std::isfinite(v[i])) return false;
  return true;
}

// Copies an array of the tile out (the data need not be aligned for T).
template <class T>
std::vector<T> arrayAt(const uint8_t* data, uint64_t offset, int count) {
  // The caller must already have shown that the count is not negative and that the array lies
  // inside the data; neither is tested here.
  std::vector<T> out(static_cast<size_t>(count));
  // An empty vector may give a null pointer, which memcpy must not get even for zero bytes.
  if (count > 0) std::memcpy(out.data(), data + offset, sizeof(T) * size_t(count));
  return out;
}

}  // namespace

std::string navTileProblem(const uint8_t* data, size_t size) {
  if (size < sizeof(dtMeshHeader)) return "the tile is shorter than its header";
  dtMeshHeader h;
  std::memcpy(&h, data, sizeof h);
  if (h.magic != DT_NAVMESH_MAGIC) return "the tile is not a Detour tile";
  if (h.version != DT_NAVMESH_VERSION) return "the tile has Detour version " + std::to_string(h.version);
  for (int count : {h.polyCount, h.vertCount, h.maxLinkCount, h.detailMeshCount, h.detailVertCount, h.detailTriCount,
                    h.bvNodeCount, h.offMeshConCount, h.offMeshBase})
    if (count < 0) return "the tile has a negative count";
  // The polygon indices of a tile are 16-bit.
  if (h.polyCount > 0xffff || h.vertCount > 0xffff) return "the tile has more polygons or vertices than a tile holds";
  // Equal heights are allowed, since a level floor has no thickness; width and depth must be above
  // zero.
  if (!finite(h.bmin, 3) || !finite(h.bmax, 3) || !(h.bmax[0] > h.bmin[0]) || !(h.bmax[2] > h.bmin[2]) ||
      !(h.bmax[1] >= h.bmin[1]))
    return "the tile's bounds are not a box";
  // A box 100 m wide with a factor of 10 spans 1000 steps and passes; one 7000 m wide would need
  // 70000 and is refused.
  if (h.bvNodeCount > 0) {
    // Queries quantise points of the box by this factor into 16 bits.
    float widest = std::fmax(h.bmax[0] - h.bmin[0], std::fmax(h.bmax[1] - h.bmin[1], h.bmax[2] - h.bmin[2]));
    if (!std::isfinite(h.bvQuantFactor) || h.bvQuantFactor < 0 || double(h.bvQuantFactor) * widest > 65535.0)
      return "the tile's tree quantisation does not fit its bounds";
  }

  // The layout Detour gives the data (dtNavMesh::addTile), array by array.
  const uint64_t verts = align4(sizeof(dtMeshHeader));
  // Summed in 64 bits, so that large 32-bit counts cannot wrap round to a small total. Three
  // vertices, for example, take 36 bytes.
  const uint64_t polys = verts + align4(sizeof(float) * 3 * uint64_t(h.vertCount));
  const uint64_t links = polys + align4(sizeof(dtPoly) * uint64_t(h.polyCount));
  const uint64_t detailMeshes = links + align4(sizeof(dtLink) * uint64_t(h.maxLinkCount));
  const uint64_t detailVerts = detailMeshes + align4(sizeof(dtPolyDetail) * uint64_t(h.detailMeshCount));
  const uint64_t detailTris = detailVerts + align4(sizeof(float) * 3 * uint64_t(h.detailVertCount));
  const uint64_t bvTree = detailTris + align4(4 * uint64_t(h.detailTriCount));
  const uint64_t offMesh = bvTree + align4(sizeof(dtBVNode) * uint64_t(h.bvNodeCount));
  const uint64_t end = offMesh + align4(sizeof(dtOffMeshConnection) * uint64_t(h.offMeshConCount));
  // The sizes must be equal, so surplus bytes are refused as well as missing ones. The copies
  // below rely on this test for their range.
  if (end != size)
    return "the tile's counts describe " + std::to_string(end) + " bytes, but it holds " + std::to_string(size);

  // The link array is not copied, because Detour fills it itself when the tile is added.
  const auto vertex = arrayAt<float>(data, verts, h.vertCount * 3);
  const auto poly = arrayAt<dtPoly>(data, polys, h.polyCount);
  const auto detail = arrayAt<dtPolyDetail>(data, detailMeshes, h.detailMeshCount);
  const auto detailVertex = arrayAt<float>(data, detailVerts, h.detailVertCount * 3);
  const auto tris = arrayAt<uint8_t>(data, detailTris, h.detailTriCount * 4);
  const auto nodes = arrayAt<dtBVNode>(data, bvTree, h.bvNodeCount);
  const auto cons = arrayAt<dtOffMeshConnection>(data, offMesh, h.offMeshConCount);
  if (!finite(vertex.data(), vertex.size()) || !finite(detailVertex.data(), detailVertex.size()))
    return "the tile has a vertex that is not a finite point";

  // Off-mesh connections are the last polygons, one each.
  if (uint64_t(h.offMeshBase) + uint64_t(h.offMeshConCount) != uint64_t(h.polyCount))
    return "the tile's off-mesh connections are not its last polygons";
  // With 10 polygons and offMeshBase 8, polygons 0 to 7 must be ground and 8 and 9 connections.
  for (int i = 0; i < h.polyCount; ++i) {
    const dtPoly& p = poly[size_t(i)];
    const bool offMeshPoly = p.getType() == DT_POLYTYPE_OFFMESH_CONNECTION;
    if (offMeshPoly != (i >= h.offMeshBase)) return "polygon " + std::to_string(i) + " has the wrong type";
    if (offMeshPoly ? p.vertCount != 2 : (p.vertCount < 3 || p.vertCount > DT_VERTS_PER_POLYGON))
      return "polygon " + std::to_string(i) + " has " + std::to_string(p.vertCount) + " vertices";
    for (int j = 0; j < p.vertCount; ++j) {
      if (p.verts[j] >= h.vertCount) return "polygon " + std::to_string(i) + " names a vertex beyond the tile's";
      // Neighbours are numbered from one: 0 means a border edge and 3 means polygon 2, so a value
      // equal to polyCount is still valid. With DT_EXT_LINK set, the value names a side of the
      // tile instead.
      const unsigned short nei = p.neis[j];
      if (nei != 0 && !(nei & DT_EXT_LINK) && nei > h.polyCount)
        return "polygon " + std::to_string(i) + " names a neighbour beyond the tile's polygons";
    }
    if (offMeshPoly) continue;
    // A ground polygon's height comes from its detail mesh.
    if (i >= h.detailMeshCount) return "polygon " + std::to_string(i) + " has no detail mesh";
    const dtPolyDetail& d = detail[size_t(i)];
    if (uint64_t(d.vertBase) + d.vertCount > uint64_t(h.detailVertCount) ||
        uint64_t(d.triBase) + d.triCount > uint64_t(h.detailTriCount))
      return "the detail mesh of polygon " + std::to_string(i) + " reaches beyond the tile's";
    // Indices below the polygon's vertCount mean its own corners, and later ones its extra detail
    // vertices. With 4 corners and 2 extras, 0 to 5 are valid. A triangle takes four bytes, of
    // which the first three are indices.
    for (int t = 0; t < d.triCount; ++t)
      for (int k = 0; k < 3; ++k)
        if (tris[(size_t(d.triBase) + size_t(t)) * 4 + size_t(k)] >= p.vertCount + d.vertCount)
          return "a detail triangle of polygon " + std::to_string(i) + " names a vertex it does not have";
  }
  // Negative values pass, because inner nodes keep the negated jump past their subtree here.
  for (const dtBVNode& n : nodes)
    if (n.i >= h.polyCount) return "a tree node names a polygon beyond the tile's";
  for (int i = 0; i < h.offMeshConCount; ++i) {
    const dtOffMeshConnection& c = cons[size_t(i)];
    // Connection and polygon run in step: with offMeshBase 8, connection 1 must name polygon 9.
    if (c.poly != h.offMeshBase + i) return "off-mesh connection " + std::to_string(i) + " names another polygon";
    // The six floats are the two end points, three each.
    if (!finite(c.pos, 6) || !std::isfinite(c.rad) || c.rad < 0)
      return "off-mesh connection " + std::to_string(i) + " is not a finite segment";
  }
  return "";
}

}  // namespace qv::nav
