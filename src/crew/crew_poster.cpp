/*
 * Fills three text elements with the crew amounts per colour from the gameplay rules when the
 * component awakes.
 */
#include "src/crew/crew_poster.h"

#include <string>

#include "engine/core/world.h"
#include "engine/ui/text.h"
#include "src/core/gameplay_settings.h"

namespace {

void show(qv::ui::Text* text, int32_t amount) {
  // A text that is not set is skipped.
  if (text) text->text = std::to_string(amount);
}

}  // namespace

void CrewPoster::awake() {
  auto rules = GameplaySettings::singleton(world());
  show(textYellow.get(), rules->yellowAmount);
  show(textBlue.get(), rules->blueAmount);
  show(textGreen.get(), rules->greenAmount);
}
