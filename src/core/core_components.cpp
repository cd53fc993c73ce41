#include "src/core/core_components.h"

#include "engine/core/registry.h"

void registerCoreComponents(qv::ComponentRegistry& registry) {
  // The rules themselves are records (GameplaySettings), not components; the
  // match state's components join this list.
  (void)registry;
}
