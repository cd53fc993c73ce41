/*
 * Edits one line of text as code points and mirrors it to the public UTF-8 string and the label.
 * codepoints_ is the working copy, text the public one and shown_ the text last mirrored; when
 * text differs from shown_, code has set it and setText takes it in before an edit goes on. Typed
 * and pasted text passes through insert and accepted, then changed publishes the result. Caret and
 * anchor are indices into codepoints_, so they must be reset whenever it is replaced.
 */
#include "engine/ui/text_input.h"

#include <algorithm>

#include "engine/core/world.h"
#include "engine/ui/font.h"
#include "engine/ui/layout.h"
#include "engine/ui/text_layout.h"
#include "engine/ui/utf8.h"

namespace qv::ui {

namespace {
bool isAsciiDigit(char32_t c) { return c >= U'0' && c <= U'9'; }
bool isAsciiLetter(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); }
}  // namespace

// Stops once room code points are kept; refused characters don't use up room.
std::u32string TextInput::accepted(std::u32string_view typed, size_t room) const {
  std::u32string out;
  for (char32_t c : typed) {
    if (out.size() >= room) break;
    // One line: no line breaks, tabs or other control characters.
    if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0) || c == 0x2028 || c == 0x2029) continue;
    if (contentType == ContentType::IntegerNumber) {
      // A minus counts only at the very start of an empty field: "-5" stays, "5-3" becomes "53".
      // Callers that replace the whole text therefore clear codepoints_ and the caret first.
      bool sign = c == U'-' && codepoints_.empty() && out.empty() && caret_ == 0;
      if (!isAsciiDigit(c) && !sign) continue;
    }
    if (contentType == ContentType::Alphanumeric && !isAsciiDigit(c) && !isAsciiLetter(c)) continue;
    out.push_back(c);
  }
  return out;
}

void TextInput::onFieldsLoaded() {
  std::string initial = text;
  codepoints_.clear();
  caret_ = anchor_ = 0;
  // size_t(-1) is the largest size, in effect no limit.
  codepoints_ = accepted(decodeUtf8(initial), characterLimit > 0 ? size_t(characterLimit) : size_t(-1));
  text = encodeUtf8(codepoints_);
  caret_ = anchor_ = codepoints_.size();
  refresh();
}

void TextInput::setText(const std::string& utf8, bool notify) {
  std::u32string before = codepoints_;
  codepoints_.clear();
  caret_ = anchor_ = 0;
  codepoints_ = accepted(decodeUtf8(utf8), characterLimit > 0 ? size_t(characterLimit) : size_t(-1));
  caret_ = anchor_ = codepoints_.size();
  text = encodeUtf8(codepoints_);
  refresh();
  // Compares what was kept, not what was passed in, so text that filters down to the same content
  // raises nothing.
  if (notify && before != codepoints_) onValueChanged.invoke(text);
}

std::string TextInput::selectedText() const {
  size_t a = std::min(caret_, anchor_), b = std::max(caret_, anchor_);
  return encodeUtf8(std::u32string_view(codepoints_).substr(a, b - a));
}

void TextInput::setCaret(size_t index, bool extendSelection) {
  // Capping here lets callers pass an index past the end, as the Right key does.
  caret_ = std::min(index, codepoints_.size());
  if (!extendSelection) anchor_ = caret_;
}

// Without a selection this erases nothing and leaves the caret where it is.
void TextInput::eraseSelection() {
  size_t a = std::min(caret_, anchor_), b = std::max(caret_, anchor_);
  codepoints_.erase(a, b - a);
  caret_ = anchor_ = a;
}

void TextInput::insert(const std::string& utf8) {
  if (!isInteractable()) return;
  // Code may have set text since: edits go on from that.
  if (text != shown_) setText(text, false);
  // Selected text is about to be replaced, so it counts as free room: with a limit of 10, 10
  // present and 3 selected, 3 may come in.
  size_t selected = std::max(caret_, anchor_) - std::min(caret_, anchor_);
  size_t length = codepoints_.size() - selected;
  size_t room = characterLimit > 0 ? (length < size_t(characterLimit) ? size_t(characterLimit) - length : 0)
                                   : size_t(-1);
  std::u32string typed = accepted(decodeUtf8(utf8), room);
  if (typed.empty()) return;  // nothing acceptable: the selection stays
  // Must come before the insertion, as it moves the caret to where the new text belongs.
  eraseSelection();
  codepoints_.insert(caret_, typed);
  caret_ += typed.size();
  anchor_ = caret_;
  changed();
}

bool TextInput::onKey(Key key, KeyModifiers m) {
  if (!isInteractable()) return false;
  if (text != shown_) setText(text, false);
  switch (key) {
    case Key::Backspace:
    case Key::Delete:
      if (!hasSelection()) {
        // Selects the one neighbouring code point so that the erase below serves both cases. At
        // either end of the text the key is used up without a change event.
        if (key == Key::Backspace && caret_ > 0) anchor_ = caret_ - 1;
        else if (key == Key::Delete && caret_ < codepoints_.size()) anchor_ = caret_ + 1;
        else return true;
      }
      eraseSelection();
      changed();
      return true;
    case Key::Left:
      // Without Shift a selection collapses to its near end: with 1 to 3 selected, Left goes to 1
      // and Right to 3.
      if (hasSelection() && !m.shift) setCaret(std::min(caret_, anchor_));
      else setCaret(caret_ > 0 ? caret_ - 1 : 0, m.shift);
      return true;
    case Key::Right:
      if (hasSelection() && !m.shift) setCaret(std::max(caret_, anchor_));
      else setCaret(caret_ + 1, m.shift);
      return true;
    case Key::Home:
      setCaret(0, m.shift);
      return true;
    case Key::End:
      setCaret(codepoints_.size(), m.shift);
      return true;
    case Key::Enter:
      EventSystem::of(world()).setFocus(nullptr);  // ends the edit through onBlur
      return true;
    case Key::Escape:
      EventSystem::of(world()).setFocus(nullptr);
      return true;
    case Key::Space:
      return true;  // the blank comes as a text event, like every typed character
    case Key::A:
    case Key::C:
    case Key::X:
    case Key::V:
      if (!m.control) return true;  // the letter itself comes as text
      if (key == Key::A) {
        anchor_ = 0;
        caret_ = codepoints_.size();
      } else if (key == Key::V) {
        // Pasting obeys the same filter and limit as typing.
        insert(EventSystem::of(world()).clipboard);
      } else if (hasSelection()) {
        EventSystem::of(world()).clipboard = selectedText();
        // Cutting copies first, since erasing drops the selection that selectedText reads.
        if (key == Key::X) {
          eraseSelection();
          changed();
        }
      }
      return true;
    default:
      return false;  // Tab, Up and Down move the focus
  }
}

// Lays the text out again with the label's own settings, so that the index found matches what is
// on screen.
size_t TextInput::indexAt(Vec2 screen) {
  Text* label = textComponent.get();
  const Font* font = FontLibrary::of(world()).defaultFont();
  std::optional<Rect> r = label ? screenRectOf(label->object()) : std::nullopt;
  Canvas* canvas = rootCanvasOf(object());
  if (!label || !font || !r || !canvas) return codepoints_.size();
  TextLayoutOptions o;
  // The rectangle is in screen pixels, so the font size is scaled from canvas units to match.
  o.pixelSize = label->fontSize * canvas->scaleAt(screenSizeOf(world()));
  o.width = r->width;
  o.height = r->height;
  o.alignment = label->alignment;
  o.wrap = false;
  o.lineSpacing = label->lineSpacing;
  StyledText styled{codepoints_, std::vector<Color>(codepoints_.size(), label->color)};
  return layoutText(*font, styled, o).indexAt({screen.x - r->x, screen.y - r->y});
}

void TextInput::onPointerDown(const PointerEvent& e) {
  // indexAt measures codepoints_, which must match text first.
  if (text != shown_) setText(text, false);
  setCaret(indexAt(e.position));
}

void TextInput::onDrag(const PointerEvent& e) {
  if (!isInteractable() || !isFocused()) return;
  // Only the caret moves; the anchor stays where the press put it.
  setCaret(indexAt(e.position), true);
}

void TextInput::onFocus() { refresh(); }

void TextInput::onBlur() {
  // Leaving the field drops the selection but keeps the caret.
  anchor_ = caret_;
  onEndEdit.invoke(text);
}

void TextInput::changed() {
  // Encoded first, because refresh and the listeners both read text.
  text = encodeUtf8(codepoints_);
  refresh();
  onValueChanged.invoke(text);
}

void TextInput::update() {
  // Takes in text set by code, filtered and without raising onValueChanged.
  if (text != shown_) setText(text, false);
}

void TextInput::refresh() {
  // Marks text as taken in; otherwise update would call setText every frame and throw the caret to
  // the end.
  shown_ = text;
  if (Text* label = textComponent.get()) {
    label->richText = false;
    label->wrap = false;
    label->text = text;
  }
  // Calls setActive only when the placeholder's state really changes.
  if (SceneObject* p = placeholder.get(); p && p->activeSelf() != text.empty()) p->setActive(text.empty());
}

}  // namespace qv::ui
