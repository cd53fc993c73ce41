#include "engine/ui/text.h"

#include "engine/core/registry.h"
#include "engine/ui/register.h"

namespace qv {

void registerWidgetComponents(ComponentRegistry& registry) {
  registry.add<ui::Text>("Text")
      .field("text", &ui::Text::text)
      .field("color", &ui::Text::color)
      .field("fontSize", &ui::Text::fontSize);
}

}  // namespace qv
