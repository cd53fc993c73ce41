#include "engine/ui/text.h"

#include "engine/core/registry.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/register.h"

namespace qv {

void registerWidgetComponents(ComponentRegistry& registry) {
  registry.add<ui::Text>("Text")
      .field("text", &ui::Text::text)
      .field("color", &ui::Text::color)
      .field("fontSize", &ui::Text::fontSize);
  registry.add<ui::RectTransform>("RectTransform")
      .field("anchorMin", &ui::RectTransform::anchorMin)
      .field("anchorMax", &ui::RectTransform::anchorMax)
      .field("pivot", &ui::RectTransform::pivot)
      .field("anchoredPosition", &ui::RectTransform::anchoredPosition)
      .field("sizeDelta", &ui::RectTransform::sizeDelta);
  registry.add<ui::Image>("Image")
      .field("sprite", &ui::Image::spriteName)
      .field("color", &ui::Image::color)
      .field("fillMethod", &ui::Image::fillMethod)
      .field("fillAmount", &ui::Image::fillAmount)
      .field("raycastTarget", &ui::Image::raycastTarget);
}

}  // namespace qv
