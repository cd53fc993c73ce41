/*
 * Lists a text in its world's CanvasList from enabling until disabling.
 */
#include "engine/ui/text.h"

#include "engine/ui/layout.h"

namespace qv::ui {

void Text::onEnable() { CanvasList::of(world()).texts.add(this); }
void Text::onDisable() { CanvasList::of(world()).texts.remove(this); }

}  // namespace qv::ui
