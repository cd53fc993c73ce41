/*
 * Range checks on the build settings and the summed length of a path, both computed from the
 * record's own fields without changing them.
 */
#include "engine/navigation/nav_types.h"

#include "engine/math/math.h"

namespace qv::nav {

std::string NavBuildSettings::problem() const {
  // Written as a negated "inside" test so that NaN, which fails both comparisons, counts as bad
  // too.
  auto bad = [](float v, float lo, float hi) { return !(v >= lo && v <= hi); };
  if (bad(agentRadius, 0.01f, 100)) return "agent radius " + std::to_string(agentRadius) + " is out of range";
  if (bad(agentHeight, 0.05f, 100)) return "agent height " + std::to_string(agentHeight) + " is out of range";
  if (bad(agentMaxClimb, 0, 100)) return "agent climb " + std::to_string(agentMaxClimb) + " is out of range";
  if (bad(agentMaxSlope, 0, 89.9f)) return "agent slope " + std::to_string(agentMaxSlope) + " is out of range";
  // The effective size is tested, so a cellSize of 0 is judged by agentRadius / 3.
  if (bad(effectiveCellSize(), 0.005f, 10)) return "cell size " + std::to_string(effectiveCellSize()) + " is out of range";
  if (bad(effectiveCellHeight(), 0.005f, 10))
    return "cell height " + std::to_string(effectiveCellHeight()) + " is out of range";
  if (bad(minRegionArea, 0, 1e6f) || bad(mergeRegionArea, 0, 1e6f) || bad(maxEdgeLength, 0, 1e6f) ||
      bad(maxSimplificationError, 0, 100))
    return "region or edge settings are out of range";
  return "";
}

float NavPath::length() const {
  float total = 0;
  // Starting at 1 makes an empty or one-corner path 0 long.
  for (size_t i = 1; i < corners.size(); ++i) total += distance(corners[i - 1], corners[i]);
  return total;
}

}  // namespace qv::nav
