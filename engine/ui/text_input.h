#pragma once
// A one-line text input. While it has the focus it takes typed text (from the
// device's text events, so every keyboard layout and input method works) and
// the editing keys: Backspace, Delete, Left, Right, Home, End (Shift extends a
// selection), Ctrl+A, Ctrl+C, Ctrl+X, Ctrl+V, and Enter, which ends the edit.
// Pressing places the caret, dragging selects. Its Text widget shows the text
// as typed: tags a player types stay visible.
#include <string>

#include "engine/core/ref.h"
#include "engine/core/scene_object.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_event.h"

namespace qv::ui {

enum class ContentType { Standard = 0, IntegerNumber = 1, Alphanumeric = 2 };

class TextInput : public Selectable, public DragHandler {
 public:
  std::string text;             // UTF-8
  Ref<Text> textComponent;      // shows text
  Ref<SceneObject> placeholder; // shown while text is empty
  int characterLimit = 0;       // code points; 0 = none
  ContentType contentType = ContentType::Standard;
  Color caretColor{1, 1, 1, 1};
  Color selectionColor{0.66f, 0.81f, 1.0f, 0.75f};
  UiEvent<std::string> onValueChanged;  // every change of text
  UiEvent<std::string> onEndEdit;       // Enter, or the focus left

  // Replaces the text (cut to what the field accepts); raises onValueChanged
  // when it changed and notify is set. The caret goes to the end.
  void setText(const std::string& utf8, bool notify = true);

  // Caret and selection in code points; the selection lies between them.
  size_t caret() const { return caret_; }
  size_t selectionAnchor() const { return anchor_; }
  bool hasSelection() const { return caret_ != anchor_; }
  std::string selectedText() const;
  void setCaret(size_t index, bool extendSelection = false);

  // ---- from the event system ----
  void onFieldsLoaded() override;
  void start() override { refresh(); }
  void update() override;
  void onPointerDown(const PointerEvent& e) override;
  // Dragging across the text selects from where the press began.
  void onBeginDrag(const PointerEvent& e) override { onDrag(e); }
  void onDrag(const PointerEvent& e) override;
  void onEndDrag(const PointerEvent&) override {}
  bool onKey(Key key, KeyModifiers modifiers) override;
  bool takesTextInput() const override { return isInteractable(); }
  void onTextInput(const std::string& utf8) override { insert(utf8); }
  void onFocus() override;
  void onBlur() override;

 private:
  // The code point nearest to a screen point; the end without a font or label.
  size_t indexAt(Vec2 screen);
  void insert(const std::string& utf8);
  void eraseSelection();
  // Keeps what the content type and the limit accept.
  std::u32string accepted(std::u32string_view typed, size_t room) const;
  void changed();
  void refresh();

  std::u32string codepoints_;
  std::string shown_;  // text as last shown, to notice text set by code
  size_t caret_ = 0, anchor_ = 0;
};

}  // namespace qv::ui
