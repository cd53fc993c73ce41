#pragma once
// The poster in the station that shows how many crew members of each colour
// the rules put on board, so players can count the colours.
#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/ui/text.h"

class CrewPoster : public qv::Component {
 public:
  qv::Ref<qv::ui::Text> textYellow;
  qv::Ref<qv::ui::Text> textBlue;
  qv::Ref<qv::ui::Text> textGreen;

  void awake() override;
};
