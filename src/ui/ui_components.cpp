#include "src/ui/ui_components.h"

#include "engine/core/registry.h"
#include "src/ui/tip.h"

void registerUiComponents(qv::ComponentRegistry& registry) {
  // The widget and the pool are taken when the component wakes.
  registry.add<Tip>("Tip").field("displayTime", &Tip::displayTime);
}
