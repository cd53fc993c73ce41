#pragma once
// Plain records of the navigation facility: area types and masks, build
// settings, and the results of queries.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/math/types.h"

namespace qv::nav {

// Area types. A mask has bit (1 << type) set for every type it admits, so the
// walkable area alone is mask 1.
inline constexpr int WalkableArea = 0;
inline constexpr int NotWalkableArea = 1;  // geometry that blocks and carves
inline constexpr int JumpArea = 2;
inline constexpr int AreaTypeCount = 16;
inline constexpr int AllAreas = -1;

struct NavBuildSettings {
  float agentRadius = 0.35f;
  float agentHeight = 1.8f;
  float agentMaxClimb = 0.3f;
  float agentMaxSlope = 45.0f;  // degrees
  float cellSize = 0;           // 0 or less: agentRadius / 3
  float cellHeight = 0;         // 0 or less: half the cell size
  float minRegionArea = 1.0f;   // square metres; smaller islands are dropped
  float mergeRegionArea = 5.0f; // square metres; smaller regions merge into neighbours
  float maxEdgeLength = 12.0f;  // metres
  float maxSimplificationError = 1.3f;  // cells

  // "" when the settings can shape a mesh, else what is wrong with them.
  std::string problem() const;

  float effectiveCellSize() const { return cellSize > 0 ? cellSize : agentRadius / 3.0f; }
  float effectiveCellHeight() const { return cellHeight > 0 ? cellHeight : effectiveCellSize() * 0.5f; }
};

// The point of the mesh nearest to a queried point.
struct NavHit {
  Vec3 position;
  float distance = 0;
  int area = WalkableArea;  // area type of the polygon hit
};

enum class NavPathStatus { Complete, Partial, Invalid };

// A path as the corners where its direction changes, from start to end. A
// partial path ends at the reachable point nearest to the target.
struct NavPath {
  NavPathStatus status = NavPathStatus::Invalid;
  std::vector<Vec3> corners;
  void clear() {
    status = NavPathStatus::Invalid;
    corners.clear();
  }
  float length() const;
};

// A walk along the mesh surface from a start towards an end.
struct NavRaycastHit {
  bool blocked = false;  // an edge of the mesh stops the walk before the end
  Vec3 position;         // where the walk stops (the end when not blocked)
  Vec3 normal;           // of the blocking edge
  float distance = 0;    // from the start, horizontally
};

// How carefully an agent steers around other agents and obstacles.
enum class ObstacleAvoidance { None = 0, Low = 1, Medium = 2, Good = 3, High = 4 };

}  // namespace qv::nav
