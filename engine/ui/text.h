#pragma once
// A text widget: a string with the colour rich-text tags, a colour and a size.
// Drawn by the user-interface toolkit; headless worlds keep only the values.
#include <string>

#include "engine/core/component.h"
#include "engine/math/types.h"

namespace qv::ui {

class Text : public Component {
 public:
  std::string text;
  Color color = Color::white();
  float fontSize = 24;
};

}  // namespace qv::ui
