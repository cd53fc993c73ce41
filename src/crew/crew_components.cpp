#include "src/crew/crew_components.h"

#include "engine/core/registry.h"
#include "src/crew/waypoint.h"

void registerCrewComponents(qv::ComponentRegistry& registry) {
  registry.add<Waypoint>("Waypoint")
      .field("warteZeit", &Waypoint::warteZeit)
      .field("waypointType", &Waypoint::waypointType)
      .field("waypointObject", &Waypoint::waypointObject);
  registry.add<WaypointArea>("WaypointArea").field("radius", &WaypointArea::radius);
}
