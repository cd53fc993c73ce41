#pragma once
// A text widget: a string with the colour rich-text tags, a colour and a size.
// Laid out in its rectangle (alignment, wrapping at word ends) and drawn by the
// widget toolkit; headless worlds keep the values and can measure them. A text
// outside every canvas is a text in the world (a sign's lettering): it lies on
// its object's plane like a world canvas of its own, fontSize in units of
// worldTextUnit, aligned about the origin or in its RectTransform.
#include <string>

#include "engine/core/component.h"
#include "engine/math/types.h"

namespace qv::ui {

// Where the lines sit in the rectangle (the numbers are the scene data's).
enum class TextAlignment {
  UpperLeft = 0, UpperCenter = 1, UpperRight = 2,
  MiddleLeft = 3, MiddleCenter = 4, MiddleRight = 5,
  LowerLeft = 6, LowerCenter = 7, LowerRight = 8
};

class Text : public Component {
 public:
  std::string text;
  Color color = Color::white();
  float fontSize = 24;  // canvas units per em
  TextAlignment alignment = TextAlignment::UpperLeft;
  bool wrap = true;       // break lines at word ends to fit the width
  bool richText = true;   // read the colour tags; false shows them as text
  float lineSpacing = 1;  // times the font's line height
  // An edge round every letter, drawn where its alpha is above 0: light text
  // over a bright scene (a lamp) keeps its shape. Width in canvas units.
  Color outlineColor{0, 0, 0, 0};
  float outlineWidth = 2;
  // Labels let the pointer through to the widget below them unless set.
  bool raycastTarget = false;

  void onEnable() override;
  void onDisable() override;
};

// The size in the object's own units of one font unit of a text in the world:
// a text of size 48 stands about a hand high.
inline constexpr float worldTextUnit = 0.005f;

}  // namespace qv::ui
