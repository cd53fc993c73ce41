/*
 * Rebuilds a widget tree depth first: each object is created under its already copied parent,
 * given its own settings and drawing components, then its children, and last its active flag. The
 * source is only read.
 */
#include "engine/ui/widget_copy.h"

#include "engine/core/world.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"

namespace qv::ui {

// Returns the root of the copy. Components other than the four handled below, such as buttons or
// scroll views, are not carried over.
SceneObject* copyWidgetTree(World& world, const SceneObject& source, SceneObject* parent) {
  SceneObject* copy = world.createObject(source.name(), parent);
  copy->setLayer(source.layer());
  copy->setTag(source.tag());
  copy->setLocalPosition(source.localPosition());
  copy->setLocalRotation(source.localRotation());
  copy->setLocalScale(source.localScale());
  // The cast limits the assignment to the Placement part, leaving the rest of the new component as
  // addComponent made it.
  if (const auto* r = source.getComponent<RectTransform>())
    static_cast<Placement&>(*copy->addComponent<RectTransform>()) = *r;
  if (const auto* r = source.getComponent<PortraitRect>())
    static_cast<Placement&>(*copy->addComponent<PortraitRect>()) = *r;
  if (const auto* i = source.getComponent<Image>()) {
    auto* c = copy->addComponent<Image>();
    c->spriteName = i->spriteName;
    c->sprite = i->sprite;
    c->color = i->color;
    c->fillMethod = i->fillMethod;
    c->fillAmount = i->fillAmount;
    c->preserveAspect = i->preserveAspect;
    c->raycastTarget = i->raycastTarget;
  }
  if (const auto* t = source.getComponent<Text>()) {
    auto* c = copy->addComponent<Text>();
    c->text = t->text;
    c->color = t->color;
    c->fontSize = t->fontSize;
    c->alignment = t->alignment;
    c->wrap = t->wrap;
    c->richText = t->richText;
    c->lineSpacing = t->lineSpacing;
    c->outlineColor = t->outlineColor;
    c->outlineWidth = t->outlineWidth;
    c->raycastTarget = t->raycastTarget;
  }
  for (const SceneObject* child : source.children()) copyWidgetTree(world, *child, copy);
  // Copies the object's own flag, so a child switched on under an inactive parent stays switched
  // on in the copy.
  copy->setActive(source.activeSelf());
  return copy;
}

}  // namespace qv::ui
