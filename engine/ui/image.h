#pragma once
// An image widget: a sprite (or a plain rectangle without one) tinted by a
// colour. fillAmount cuts the image from its fill origin, for bars and rings.
#include <memory>
#include <string>

#include "engine/core/component.h"
#include "engine/math/types.h"

namespace qv {
struct Sprite;
}

namespace qv::ui {

enum class FillMethod { None = 0, Horizontal = 1, Vertical = 2 };

class Image : public Component {
 public:
  // A sprite of the render library by name in scene data; set at run time as sprite.
  std::string spriteName;
  std::shared_ptr<const Sprite> sprite;
  Color color = Color::white();
  FillMethod fillMethod = FillMethod::None;
  float fillAmount = 1;  // 0..1 of the rectangle, from the left or the bottom
  bool raycastTarget = true;
  // Shrinks the drawn picture to the sprite's proportions, centred (portraits, icons).
  bool preserveAspect = false;
};

}  // namespace qv::ui
