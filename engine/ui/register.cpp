/*
 * Tells the component registry which widget types exist and how each one's fields are read from
 * JSON. Members a type declares itself go through field(); inherited members, colours inside a
 * ColorBlock, events and sprites go through custom() with a reader that returns whether the value
 * could be read. The small templates at the top build those readers, and selectable and
 * placementFields apply them to the types that share a base. registerWidgetComponents runs both
 * groups, and neither group uses anything the other registers.
 */
#include "engine/ui/register.h"

#include "engine/core/registry.h"
#include "engine/render/render_assets.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/on_screen_button.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/scroll_view.h"
#include "engine/ui/slider.h"
#include "engine/ui/text.h"
#include "engine/ui/text_input.h"
#include "engine/ui/toggle.h"

namespace qv {

namespace {

using ui::Selectable;

// A pointer to an inherited member has the base's type, F Selectable::*, not F T::*. This wraps it
// in a reader that takes the concrete widget, so T is named by the caller while F is deduced. The
// lambda holds the member pointer by value and can outlive this call.
template <class T, class F>
auto member(F Selectable::*field) {
  return [field](T& widget, const Json& j, LoadContext& ctx) { return FieldCodec<F>::read(j, widget.*field, ctx); };
}

// Reaches one level deeper than member(): the pointer selects a colour within the widget's colors,
// so each state gets a flat key of its own, such as "pressedColor", in place of a nested object.
template <class T>
auto colour(Color ui::ColorBlock::*state) {
  return [state](T& widget, const Json& j, LoadContext& ctx) {
    return FieldCodec<Color>::read(j, widget.colors.*state, ctx);
  };
}

// Both T and E are deduced from the event's pointer, so the event has to be declared in the widget
// class itself; an inherited one would deduce the base as T. Only the event's calls list is handed
// to the reader.
template <class T, class E>
auto calls(E T::*event) {
  return [event](T& widget, const Json& j, LoadContext& ctx) {
    return ui::readPersistentCalls(j, (widget.*event).calls, ctx);
  };
}

// Registers the type together with the keys that all selectable widgets share, then returns the
// kind so that the caller can chain the widget's own fields onto it. A new key added here reaches
// Button, Toggle, Slider and TextInput at once.
template <class T>
ComponentRegistry::Kind<T> selectable(ComponentRegistry& registry, const std::string& name) {
  auto kind = registry.add<T>(name);
  kind.custom("interactable", member<T>(&Selectable::interactable));
  kind.custom("normalColor", colour<T>(&ui::ColorBlock::normal));
  kind.custom("highlightedColor", colour<T>(&ui::ColorBlock::highlighted));
  kind.custom("pressedColor", colour<T>(&ui::ColorBlock::pressed));
  kind.custom("selectedColor", colour<T>(&ui::ColorBlock::selected));
  kind.custom("disabledColor", colour<T>(&ui::ColorBlock::disabled));
  return kind;
}

// Gives RectTransform and PortraitRect the same five keys, so a portrait variant is written just
// like the placement it stands in for. The kind comes by value, which lets callers pass the result
// of add() directly.
template <class T>
void placementFields(ComponentRegistry::Kind<T> kind) {
  // Named, not a structured binding: the lambda captures it, which older clang rejects.
  for (const auto& field : {std::pair{"anchorMin", &ui::Placement::anchorMin}, {"anchorMax", &ui::Placement::anchorMax},
                            {"pivot", &ui::Placement::pivot}, {"anchoredPosition", &ui::Placement::anchoredPosition},
                            {"sizeDelta", &ui::Placement::sizeDelta}}) {
    auto member = field.second;
    kind.custom(field.first, [member](T& widget, const Json& j, LoadContext& ctx) {
      return FieldCodec<Vec2>::read(j, widget.*member, ctx);
    });
  }
}

void registerGraphics(ComponentRegistry& registry) {
  registry.add<ui::Text>("Text")
      .field("text", &ui::Text::text)
      .field("color", &ui::Text::color)
      .field("fontSize", &ui::Text::fontSize)
      .field("alignment", &ui::Text::alignment)
      .field("wrap", &ui::Text::wrap)
      .field("richText", &ui::Text::richText)
      .field("lineSpacing", &ui::Text::lineSpacing)
      .field("outlineColor", &ui::Text::outlineColor)
      .field("outlineWidth", &ui::Text::outlineWidth)
      .field("raycastTarget", &ui::Text::raycastTarget);
  placementFields(registry.add<ui::RectTransform>("RectTransform"));
  placementFields(registry.add<ui::PortraitRect>("PortraitRect"));
  registry.add<ui::Image>("Image")
      .custom("sprite",
              [](ui::Image& image, const Json& j, LoadContext& ctx) {
                // Null clears the name and the sprite together, which leaves a plain rectangle;
                // clearing one alone would let them disagree.
                if (j.is_null()) {
                  image.spriteName.clear();
                  image.sprite.reset();
                  return true;
                }
                // A value of another type is refused before anything is assigned, so the image
                // keeps its earlier sprite.
                if (!j.is_string()) return false;
                image.spriteName = j.get<std::string>();
                image.sprite = RenderAssets::of(image.world()).sprite(image.spriteName);
                // An unknown name is reported here, yet the reader still returns true because the
                // value itself was well formed. For a missing "icon", spriteName stays "icon" and
                // sprite is null.
                if (!image.sprite) ctx.error("sprite \"" + image.spriteName + "\" does not exist");
                return true;
              })
      .field("color", &ui::Image::color)
      .field("fillMethod", &ui::Image::fillMethod)
      .field("fillAmount", &ui::Image::fillAmount)
      .field("raycastTarget", &ui::Image::raycastTarget)
      .field("preserveAspect", &ui::Image::preserveAspect);
  registry.add<ui::Canvas>("Canvas")
      .field("renderMode", &ui::Canvas::renderMode)
      .field("scaleMode", &ui::Canvas::scaleMode)
      .field("scaleFactor", &ui::Canvas::scaleFactor)
      .field("referenceResolution", &ui::Canvas::referenceResolution)
      .field("matchWidthOrHeight", &ui::Canvas::matchWidthOrHeight)
      .field("portraitReferenceResolution", &ui::Canvas::portraitReferenceResolution)
      .field("sortingOrder", &ui::Canvas::sortingOrder);
  // Has no keys: walkWidget only checks that the component is present, and then cuts the
  // children's clip to this widget's rectangle.
  registry.add<ui::RectMask>("RectMask");
}

void registerControls(ComponentRegistry& registry) {
  selectable<ui::Button>(registry, "Button").custom("onClick", calls(&ui::Button::onClick));
  selectable<ui::Toggle>(registry, "Toggle")
      .field("isOn", &ui::Toggle::isOn)
      .field("graphic", &ui::Toggle::graphic)
      .custom("onValueChanged", calls(&ui::Toggle::onValueChanged));
  selectable<ui::Slider>(registry, "Slider")
      .field("minValue", &ui::Slider::minValue)
      .field("maxValue", &ui::Slider::maxValue)
      .field("wholeNumbers", &ui::Slider::wholeNumbers)
      .field("value", &ui::Slider::value)
      .field("direction", &ui::Slider::direction)
      .field("fillRect", &ui::Slider::fillRect)
      .field("handleRect", &ui::Slider::handleRect)
      .custom("onValueChanged", calls(&ui::Slider::onValueChanged));
  selectable<ui::TextInput>(registry, "TextInput")
      .field("text", &ui::TextInput::text)
      .field("textComponent", &ui::TextInput::textComponent)
      .field("placeholder", &ui::TextInput::placeholder)
      .field("characterLimit", &ui::TextInput::characterLimit)
      .field("contentType", &ui::TextInput::contentType)
      .field("caretColor", &ui::TextInput::caretColor)
      .field("selectionColor", &ui::TextInput::selectionColor)
      .custom("onValueChanged", calls(&ui::TextInput::onValueChanged))
      .custom("onEndEdit", calls(&ui::TextInput::onEndEdit));
  // Added directly, not through selectable(), so it takes no interactable or colour keys. While
  // button is empty, OnScreenButton::at passes over it and looks further up the parents.
  registry.add<ui::OnScreenButton>("OnScreenButton").field("button", &ui::OnScreenButton::button);
  registry.add<ui::ScrollView>("ScrollView")
      .field("content", &ui::ScrollView::content)
      .field("viewport", &ui::ScrollView::viewport)
      .field("horizontal", &ui::ScrollView::horizontal)
      .field("vertical", &ui::ScrollView::vertical)
      .field("movementType", &ui::ScrollView::movementType)
      .field("elasticity", &ui::ScrollView::elasticity)
      .field("inertia", &ui::ScrollView::inertia)
      .field("decelerationRate", &ui::ScrollView::decelerationRate)
      .field("scrollSensitivity", &ui::ScrollView::scrollSensitivity);
}

}  // namespace

void registerWidgetComponents(ComponentRegistry& registry) {
  registerGraphics(registry);
  registerControls(registry);
}

}  // namespace qv
