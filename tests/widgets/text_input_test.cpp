/*
 * Drives a one-line text field as a user would, with clicks, key presses and text events, and
 * compares its text, caret, label and reported edits with what is expected. The fixture's
 * constructor builds the field and clicks it, so a test starts with the focus already there. Keys
 * and typed text pass through run, which sends every step and then runs one frame, after which the
 * label and the placeholder are checked. Text and keys are separate events: a letter key by itself
 * adds no character.
 */
#include <gtest/gtest.h>

#include <variant>

#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "engine/ui/text_input.h"
#include "tests/widgets/ui_fixture.h"

namespace qv::ui::test {
namespace {

class TextEditing : public UiFixture {
 protected:
  TextEditing() {
    SceneObject* field = widget("RoomKey", nullptr, {200, 300}, {300, 40});
    field->addComponent<Image>();
    input = field->addComponent<TextInput>();
    SceneObject* label = widget("Text", field, {0, 0}, {0, 0}, {0, 0}, {1, 1});
    input->textComponent = label->addComponent<Text>();
    placeholder = widget("Placeholder", field, {0, 0}, {0, 0}, {0, 0}, {1, 1});
    input->placeholder = placeholder;
    // Both listeners only append, so a test can check how often an event fired as well as its last
    // value.
    input->onValueChanged.addListener([this](const std::string& t) { changes.push_back(t); });
    input->onEndEdit.addListener([this](const std::string& t) { ended.push_back(t); });
    frame();
    click(field);
  }

  struct Type {
    std::string text;
  };
  struct Press {
    Key key;
    KeyModifiers modifiers{};
  };
  using Step = std::variant<Type, Press>;

  // No frame runs between the steps, so a later key must already act on the text and caret left by
  // the earlier ones.
  void run(const std::vector<Step>& steps) {
    for (const Step& s : steps) {
      if (auto* t = std::get_if<Type>(&s)) events().textInput(t->text);
      else events().keyDown(std::get<Press>(s).key, std::get<Press>(s).modifiers);
    }
    frame();
  }

  TextInput* input = nullptr;
  SceneObject* placeholder = nullptr;
  std::vector<std::string> changes, ended;
};

constexpr KeyModifiers shift{true, false};
constexpr KeyModifiers ctrl{false, true};

TEST_F(TextEditing, TheEditingKeys) {
  struct Case {
    const char* what;
    std::vector<Step> steps;
    std::string text;
    size_t caret;
  };
  // Carets count code points, not bytes. In the Grüße case the caret starts at 5, Backspace takes
  // the e and leaves it at 4, Left moves it to 3, and the second Backspace takes the ü: Grß with
  // the caret at 2.
  const std::vector<Case> cases = {
      {"backspace", {Type{"Hallo"}, Press{Key::Backspace}}, "Hall", 4},
      {"backspace behind the caret", {Type{"abc"}, Press{Key::Left}, Press{Key::Left}, Press{Key::Backspace}}, "bc", 0},
      {"delete at the start", {Type{"abc"}, Press{Key::Home}, Press{Key::Delete}}, "bc", 0},
      {"nothing left of the start, nothing right of the end",
       {Type{"ab"}, Press{Key::Home}, Press{Key::Left}, Press{Key::Backspace}, Press{Key::End}, Press{Key::Delete}}, "ab", 2},
      {"typing replaces a selection",
       {Type{"hello world"}, Press{Key::Home}, Press{Key::Right, shift}, Press{Key::Right, shift},
        Press{Key::Right, shift}, Press{Key::Right, shift}, Press{Key::Right, shift}, Type{"HEY"}},
       "HEY world", 3},
      {"select all and erase", {Type{"abc"}, Press{Key::A, ctrl}, Press{Key::Backspace}}, "", 0},
      {"copy and paste", {Type{"abc"}, Press{Key::A, ctrl}, Press{Key::C, ctrl}, Press{Key::End}, Press{Key::V, ctrl}}, "abcabc", 6},
      {"cut and paste twice",
       {Type{"abc"}, Press{Key::Home, shift}, Press{Key::X, ctrl}, Press{Key::V, ctrl}, Press{Key::V, ctrl}}, "abcabc", 6},
      {"a letter key alone types nothing (its text event does)", {Type{"ab"}, Press{Key::A}}, "ab", 2},
      {"letters beyond ASCII are one step each", {Type{"Grüße"}, Press{Key::Backspace}, Press{Key::Left}, Press{Key::Backspace}}, "Grß", 2},
      {"line breaks and tabs are no part of a line", {Type{"a\nb\tc\r"}}, "abc", 3},
      {"an arrow collapses a selection to its end",
       {Type{"ab"}, Press{Key::Left}, Press{Key::Left, shift}, Press{Key::Right}}, "ab", 1},
      {"the space key types nothing beside its text event", {Type{"a"}, Press{Key::Space}, Type{" b"}}, "a b", 3},
  };
  for (const Case& c : cases) {
    // The cases share one field, so each starts from empty text; the focus from the constructor
    // stays.
    input->setText("", false);
    run(c.steps);
    EXPECT_EQ(input->text, c.text) << c.what;
    EXPECT_EQ(input->caret(), c.caret) << c.what;
    EXPECT_EQ(input->textComponent->text, c.text) << c.what << ": the label shows the text";
  }
}

TEST_F(TextEditing, LimitsAndContentTypes) {
  input->characterLimit = 4;
  run({Type{"abcdef"}});
  EXPECT_EQ(input->text, "abcd");
  // The field is full here, so xy fits only if the four selected characters are taken out before
  // the limit is applied.
  run({Press{Key::A, ctrl}, Type{"xy"}});
  EXPECT_EQ(input->text, "xy") << "a selection's room counts";
  input->setText("123456789");
  EXPECT_EQ(input->text, "1234") << "text set by code is cut as well";

  // A limit of 0 does not mean no room: the four characters of -123 fit.
  input->characterLimit = 0;
  input->contentType = ContentType::IntegerNumber;
  input->setText("", false);
  // The a is dropped while typing. The last minus arrives with the caret at 1, behind the first
  // one, and is refused there.
  run({Type{"-12a3"}, Press{Key::Home}, Press{Key::Right}, Type{"-"}});
  EXPECT_EQ(input->text, "-123");
  input->contentType = ContentType::Alphanumeric;
  input->setText("", false);
  // The blank, the hyphen and the ä are dropped, so a letter beyond ASCII does not count as
  // alphanumeric here.
  run({Type{"Ab 1-ä"}});
  EXPECT_EQ(input->text, "Ab1");
}

TEST_F(TextEditing, TypedTagsStayTextAndTheEditIsReported) {
  EXPECT_TRUE(events().wantsTextInput());
  EXPECT_TRUE(placeholder->activeSelf());
  run({Type{"<color=red>x"}});
  EXPECT_EQ(input->textComponent->text, "<color=red>x");
  EXPECT_FALSE(input->textComponent->richText);
  EXPECT_FALSE(placeholder->activeSelf());
  // One text event of twelve characters is one change, not twelve.
  EXPECT_EQ(changes.size(), 1u);

  run({Press{Key::Enter}});
  EXPECT_EQ(ended, std::vector<std::string>{"<color=red>x"});
  EXPECT_FALSE(events().wantsTextInput());
  run({Type{"lost"}});
  EXPECT_EQ(input->text, "<color=red>x") << "no focus, no typing";

  click(&input->object());  // the caret goes where the click was
  run({Press{Key::End}, Press{Key::Backspace}});
  click(Vec2{10, 10});  // elsewhere: the edit ends too
  EXPECT_EQ(ended.back(), "<color=red>");
  EXPECT_EQ(changes.back(), "<color=red>");

  // Writing the member directly bypasses setText; the label picks the text up in the next frame.
  input->text = "set by code";
  frame();
  EXPECT_EQ(input->textComponent->text, "set by code");
}

TEST_F(TextEditing, ClickingPlacesTheCaret) {
  if (!fontOrSkip()) GTEST_SKIP() << "DejaVu Sans is not installed (package fonts-dejavu-core)";
  input->setText("iiiiWWWW", false);
  Rect r = *screenRectOf(input->object());
  click(Vec2{r.x + 1, r.y + 20});
  EXPECT_EQ(input->caret(), 0u);
  click(Vec2{r.x + r.width - 1, r.y + 20});
  EXPECT_EQ(input->caret(), 8u);

  // The drag runs from right to left, yet the selection reads in text order.
  drag(Vec2{r.x + r.width - 1, r.y + 20}, Vec2{r.x + 1, r.y + 20});
  EXPECT_EQ(input->selectedText(), "iiiiWWWW") << "a drag across selects";
  run({Type{"x"}});
  EXPECT_EQ(input->text, "x");
}

}  // namespace
}  // namespace qv::ui::test
