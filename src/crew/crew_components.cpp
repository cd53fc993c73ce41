/*
 * Connects the crew classes to the component registry: each class is added under a string name,
 * and the members that data may set are bound to field names by member pointer. The hair selection
 * has a reader of its own because it is a nested object, and the head rotation is registered by a
 * function in its own module. The strings are what data refers to, so a C++ member can be renamed
 * freely, while a changed string no longer matches existing data.
 */
#include "src/crew/crew_components.h"

#include "engine/core/registry.h"
#include "src/crew/crew_poster.h"
#include "src/crew/haut_und_haare.h"
#include "src/crew/path_finder.h"
#include "src/crew/random_shoulder_check.h"
#include "src/crew/spawn_bot.h"
#include "src/crew/sync_head_rotation.h"
#include "src/crew/unique_bot_name.h"
#include "src/crew/waypoint.h"

void registerCrewComponents(qv::ComponentRegistry& registry) {
  registry.add<Waypoint>("Waypoint")
      .field("warteZeit", &Waypoint::warteZeit)
      .field("waypointType", &Waypoint::waypointType)
      .field("waypointObject", &Waypoint::waypointObject);
  registry.add<WaypointArea>("WaypointArea").field("radius", &WaypointArea::radius);
  // animat and agent are found on the object itself when it is created.
  registry.add<PathFinder>("PathFinder").field("waitFactor", &PathFinder::waitFactor);
  registry.add<RandomShoulderCheck>("RandomShoulderCheck")
      .field("minTurnWait", &RandomShoulderCheck::minTurnWait)
      .field("maxTurnWait", &RandomShoulderCheck::maxTurnWait)
      .field("minTurnHold", &RandomShoulderCheck::minTurnHold)
      .field("maxTurnHold", &RandomShoulderCheck::maxTurnHold);
  registry.add<UniqueBotName>("UniqueBotName");
  registry.add<HautUndHaare>("HautUndHaare")
      .field("aussehen", &HautUndHaare::aussehen)
      .field("hairRenderer", &HautUndHaare::hairRenderer)
      .custom("haarFarben", [](HautUndHaare& h, const qv::Json& j, qv::LoadContext&) {
        if (!j.is_object()) return false;
        // Values go into a copy first, so a bad entry leaves the component untouched: with a cap
        // index of 2 and a strands index of 1.5 the reader returns false and the 2 is dropped as
        // well.
        HaarFarbenData d = h.haarFarben;
        for (auto [key, field] : {std::pair{"capTextureIndex", &HaarFarbenData::capTextureIndex},
                                  std::pair{"strandsTextureIndex", &HaarFarbenData::strandsTextureIndex},
                                  std::pair{"strandsThinTextureIndex", &HaarFarbenData::strandsThinTextureIndex}}) {
          // An absent key keeps the index the component already has.
          if (!j.contains(key)) continue;
          if (!j[key].is_number_integer()) return false;
          d.*field = j[key].get<int32_t>();
        }
        h.haarFarben = d;
        return true;
      });
  registry.add<BoxArea>("BoxArea").field("center", &BoxArea::center).field("size", &BoxArea::size);
  // Only the template names are bound here; the areas and their volumes are collected in
  // SpawnBot::awake.
  registry.add<SpawnBot>("SpawnBot")
      .field("botGreen", &SpawnBot::botGreen)
      .field("botYellow", &SpawnBot::botYellow)
      .field("botBlue", &SpawnBot::botBlue);
  registerHeadRotationComponents(registry);
  registry.add<CrewPoster>("CrewPoster")
      .field("textYellow", &CrewPoster::textYellow)
      .field("textBlue", &CrewPoster::textBlue)
      .field("textGreen", &CrewPoster::textGreen);
}
