/*
 * Checks the path from bytes to glyphs: decoding UTF-8, turning colour tags into one colour per
 * code point, breaking and aligning lines, and baking glyphs into an atlas. Parser results are
 * compared through describe, which writes colours as letters; layouts go through lay, which parses
 * and lays out in one call. The last test feeds generated byte strings through parser, layout and
 * input field and checks only relations that must hold for any input.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "engine/ui/font.h"
#include "engine/ui/rich_text.h"
#include "engine/ui/text_input.h"
#include "engine/ui/text_layout.h"
#include "engine/ui/utf8.h"
#include "tests/widgets/ui_fixture.h"

namespace qv::ui::test {
namespace {

constexpr Color base{0.5f, 0.5f, 0.5f, 1};

// The text and, per code point, a letter for its colour: b base, r red, g green, u blue, y yellow, h half green.
std::pair<std::string, std::string> describe(const StyledText& s) {
  std::string colours;
  for (const Color& c : s.colors) {
    if (c == base) colours += 'b';
    else if (c == Color(1, 0, 0, 1)) colours += 'r';
    else if (c == Color(0, 1, 0, 1)) colours += 'g';
    else if (c == Color(0, 0, 1, 1)) colours += 'u';
    else if (c == Color(1, 1, 0, 1)) colours += 'y';
    else if (std::fabs(c.g - 1) < 1e-6f && std::fabs(c.a - 128 / 255.f) < 1e-6f) colours += 'h';
    else colours += '?';
  }
  return {encodeUtf8(s.codepoints), colours};
}

TEST(RichText, ColourTagsAndWhatStaysText) {
  struct Case {
    const char* input;
    const char* text;
    const char* colours;
  };
  // Tags nest: in the red and blue case b is blue and c is red again, since a closing tag goes
  // back to the colour outside it. A tag that cannot be read, such as one with five hex digits,
  // stays in the text, and its characters are coloured like any others.
  const Case cases[] = {
      {"plain", "plain", "bbbbb"},
      {"<color=red>R</color>g", "Rg", "rb"},
      {"<color=#00FF0080>x</color>", "x", "h"},
      {"<color=#0F0>open to the end", "open to the end", "ggggggggggggggg"},
      {"<color=red>a<color=blue>b</color>c</color>d", "abcd", "rurb"},
      {"<color=RED>x</color>", "x", "r"},
      {"<color=\"yellow\">y</color>", "y", "y"},
      {"a < b > c", "a < b > c", "bbbbbbbbb"},
      {"<color=nosuch>x</color>", "<color=nosuch>x</color>", "bbbbbbbbbbbbbbbbbbbbbbb"},
      {"</color>x", "</color>x", "bbbbbbbbb"},
      {"<color=#12345>x", "<color=#12345>x", "bbbbbbbbbbbbbbb"},
      {"<b>x</b>", "<b>x</b>", "bbbbbbbb"},
      {"<color=red", "<color=red", "bbbbbbbbbb"},
      {"<color=red>Grüße</color>", "Grüße", "rrrrr"},
  };
  for (const Case& c : cases) {
    auto [text, colours] = describe(parseRichText(c.input, base));
    EXPECT_EQ(text, c.text) << c.input;
    EXPECT_EQ(colours, c.colours) << c.input;
  }
  EXPECT_EQ(describe(parseRichText("<color=red>x</color>", base, false)).first, "<color=red>x</color>");
  EXPECT_EQ(stripRichText("<color=red>Upload data first</color>"), "Upload data first");
}

TEST(RichText, BrokenUtf8BecomesReplacementCharacters) {
  // The bytes are joined one by one because in a literal \xC3b the b would be read as another hex
  // digit. E2 82 is cut short by C0, and each bad byte gets its own replacement, so seven bytes
  // give seven code points.
  const std::string broken = std::string("a") + char(0xC3) + "b" + char(0xE2) + char(0x82) + char(0xC0) + char(0x80);
  std::u32string cps = decodeUtf8(broken);
  // A lead byte without its continuation, a cut sequence, a lone continuation, an overlong form.
  EXPECT_EQ(cps, (std::u32string{U'a', 0xFFFD, U'b', 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}));
  EXPECT_EQ(decodeUtf8("\xF0\x9F\x9A\x80"), std::u32string{0x1F680});
  EXPECT_EQ(encodeUtf8(decodeUtf8("Grüße €")), "Grüße €");
}

class TextLayoutTest : public UiFixture {
 protected:
  // Dereferences font, so a test must set it first. The box is 100 high with y running up, which
  // the alignment checks rely on.
  TextLayout lay(const std::string& text, float width, TextAlignment a = TextAlignment::UpperLeft, bool wrap = true) {
    TextLayoutOptions o;
    o.pixelSize = 24;
    o.width = width;
    o.height = 100;
    o.alignment = a;
    o.wrap = wrap;
    return layoutText(*font, parseRichText(text, base), o);
  }
  float widthOf(const std::string& text) { return lay(text, 0, TextAlignment::UpperLeft, false).width; }
  // Line bounds count code points of the text without tags, so the text is stripped and decoded
  // before it is cut.
  std::vector<std::string> lines(const std::string& text, const TextLayout& l) {
    std::u32string cps = decodeUtf8(stripRichText(text));
    std::vector<std::string> out;
    for (const TextLine& line : l.lines) out.push_back(encodeUtf8(cps.substr(line.begin, line.end - line.begin)));
    return out;
  }
  const Font* font = nullptr;
};

TEST_F(TextLayoutTest, WrapsAtWordEndsAndCutsWordsTooLong) {
  font = fontOrSkip();
  if (!font) GTEST_SKIP() << "DejaVu Sans is not installed (package fonts-dejavu-core)";
  const std::string sentence = "one two three four";
  // One pixel too narrow for three words, so "three" must move down; the blank at the break
  // belongs to neither line.
  float width = widthOf("one two three") - 1;
  TextLayout wrapped = lay(sentence, width);
  EXPECT_EQ(lines(sentence, wrapped), (std::vector<std::string>{"one two", "three four"}));
  for (const TextLine& l : wrapped.lines) EXPECT_LE(l.width, width);
  EXPECT_GT(wrapped.lines[0].baseline, wrapped.lines[1].baseline) << "lines run downwards";
  EXPECT_NEAR(wrapped.lines[0].baseline - wrapped.lines[1].baseline, wrapped.lineHeight, 1);

  const std::string word = "abcdefghij";
  EXPECT_EQ(lines(word, lay(word, widthOf("abcde") + 0.5f)), (std::vector<std::string>{"abcde", "fghij"}));
  EXPECT_EQ(lines("a\n\nb", lay("a\n\nb", 500)), (std::vector<std::string>{"a", "", "b"}));
  EXPECT_EQ(lay(sentence, 30, TextAlignment::UpperLeft, false).lines.size(), 1u) << "no wrapping: one line";
  EXPECT_EQ(lines("<color=red>one</color> two", lay("<color=red>one</color> two", widthOf("one t"))),
            (std::vector<std::string>{"one", "two"})) << "tags take no room";
}

TEST_F(TextLayoutTest, AlignmentPlacesLinesInTheRectangle) {
  font = fontOrSkip();
  if (!font) GTEST_SKIP() << "DejaVu Sans is not installed (package fonts-dejavu-core)";
  const float w = 300;
  float textWidth = widthOf("Hi there");
  struct Case {
    TextAlignment alignment;
    float left;  // the first caret's x
  };
  const Case cases[] = {{TextAlignment::UpperLeft, 0},
                        {TextAlignment::MiddleCenter, (w - textWidth) / 2},
                        {TextAlignment::LowerRight, w - textWidth}};
  for (const Case& c : cases) {
    TextLayout l = lay("Hi there", w, c.alignment);
    EXPECT_NEAR(l.carets.front().x, c.left, 1) << int(c.alignment);
  }
  // Trailing blanks do not push a right-aligned line to the left.
  TextLayout right = lay("Hi there   ", w, TextAlignment::UpperRight);
  // "Hi there" is eight characters long, so caret 8 stands right behind the final e and must touch
  // the edge at 300.
  EXPECT_NEAR(right.carets[8].x, w, 1);

  TextLayout top = lay("Hi", w, TextAlignment::UpperLeft);
  EXPECT_NEAR(top.lines[0].baseline, 100 - top.ascent, 1);
  TextLayout bottom = lay("Hi", w, TextAlignment::LowerLeft);
  EXPECT_NEAR(bottom.lines[0].baseline + bottom.ascent, bottom.lineHeight, 1);
  TextLayout middle = lay("Hi", w, TextAlignment::MiddleLeft);
  EXPECT_NEAR(middle.lines[0].baseline + middle.ascent, (100 + middle.lineHeight) / 2, 1);
}

TEST_F(TextLayoutTest, TheAtlasKeepsItsGlyphsWhenItGrows) {
  font = fontOrSkip();
  if (!font) GTEST_SKIP() << "DejaVu Sans is not installed (package fonts-dejavu-core)";
  GlyphAtlas atlas;
  // Adds up the alpha of a glyph's texels as a fingerprint of its picture. The uv values are
  // fractions of the texture's size, so those fetched before the atlas grew would point at the
  // wrong rows afterwards.
  auto coverage = [&](const BakedGlyph& g) {
    const Texture& t = *atlas.texture();
    int x0 = int(std::lround(g.uvMin.x * float(t.width()))), y0 = int(std::lround(g.uvMin.y * float(t.height())));
    int sum = 0;
    for (int y = 0; y < int(g.size.y); ++y)
      for (int x = 0; x < int(g.size.x); ++x) sum += t.pixel(x0 + x, y0 + y).a;
    return sum;
  };
  BakedGlyph w = atlas.glyph(*font, font->glyphIndex(U'W'), 40);
  int before = coverage(w);
  EXPECT_GT(before, 0);
  uint64_t revision = atlas.revision();
  int height = atlas.texture()->height();
  for (char32_t c = U'A'; c <= U'z'; ++c) atlas.glyph(*font, font->glyphIndex(c), GlyphAtlas::largestBakedSize);
  EXPECT_GT(atlas.texture()->height(), height) << "large glyphs made room";
  EXPECT_GT(atlas.revision(), revision);
  // Fetched anew, since the old uv values belong to the smaller texture; an equal sum shows that
  // the W is still intact.
  EXPECT_EQ(coverage(atlas.glyph(*font, font->glyphIndex(U'W'), 40)), before);
  EXPECT_TRUE(font->hasGlyph(U'ß') && font->hasGlyph(U'Ä')) << "the German letters";
}

TEST(Fonts, AMissingOrForeignFileIsAClearErrorNotACrash) {
  World world(quietOptions());
  auto log = world.log().capture();
  EXPECT_FALSE(FontLibrary::of(world).loadDefaultFont("/no/such/font.ttf"));
  EXPECT_TRUE(log->contains(LogLevel::Error, "fonts-dejavu-core"));
  // A failed load leaves no default font, the same null that makes the font tests skip.
  EXPECT_EQ(FontLibrary::of(world).defaultFont(), nullptr);
  const std::string junk = std::filesystem::temp_directory_path().string() + "/qv-ui-not-a-font.ttf";
  // The temporary stream is closed at the end of this statement, so the text is written out before
  // Font opens the file.
  std::ofstream(junk) << "this is not a font";
  Font font(junk);
  EXPECT_FALSE(font.ok());
  EXPECT_NE(font.error().find("not a TrueType font"), std::string::npos);
  EXPECT_EQ(font.advance(font.glyphIndex(U'a'), 24), 0);
}

}  // namespace
}  // namespace qv::ui::test

namespace qv::ui::test {
namespace {

// Any bytes (from a language file, the network or a keyboard) parse, lay out and
// edit without a crash, and the pieces stay consistent.
TEST_F(TextLayoutTest, AnyBytesParseLayOutAndEdit) {
  font = fontOrSkip();
  if (!font) GTEST_SKIP() << "DejaVu Sans is not installed (package fonts-dejavu-core)";
  const std::string pieces[] = {"<color=", "red>", "</color>", "#FF00", "<", ">", " ", "\n", "ß", "\xC3", "\xF0\x9F",
                                "\x80", "word", "\t", "\"", "=", "#", "<color=#12345678>"};
  // A fixed seed, so a failing round comes up again on the next run.
  uint32_t state = 12345;
  auto next = [&] { return state = state * 1664525u + 1013904223u; };
  SceneObject* field = widget("Field", nullptr, {0, 0}, {200, 30});
  auto* input = field->addComponent<TextInput>();
  input->characterLimit = 40;
  for (int round = 0; round < 300; ++round) {
    std::string text;
    // Joins 0 to 11 parts. Tag halves can meet and form a whole tag, and cut UTF-8 pieces can run
    // into any byte.
    for (uint32_t n = next() % 12; n > 0; --n) text += (next() % 4 == 0) ? std::string(1, char(next() % 256)) : pieces[next() % std::size(pieces)];
    StyledText styled = parseRichText(text, base);
    ASSERT_EQ(styled.codepoints.size(), styled.colors.size()) << text;
    // Holds only while stripping copies broken bytes as they are: a lone 0x80 written back as
    // U+FFFD would grow from one byte to three.
    EXPECT_LE(stripRichText(text).size(), text.size());
    TextLayout l = lay(text, float(next() % 300), TextAlignment(next() % 9), next() % 2 == 0);
    ASSERT_EQ(l.carets.size(), styled.codepoints.size() + 1) << text;
    size_t covered = 0;
    for (const TextLine& line : l.lines) {
      ASSERT_LE(line.begin, line.end);
      ASSERT_LE(line.end, styled.codepoints.size());
      // Gaps between lines are allowed, as the blank or line break at a break belongs to no line;
      // overlaps are not.
      ASSERT_GE(line.begin, covered) << "lines run forward";
      covered = line.end;
    }
    input->setText(text, false);
    EXPECT_LE(decodeUtf8(input->text).size(), 40u);
    EXPECT_EQ(input->text.find('\n'), std::string::npos);
    // A stray byte would decode to U+FFFD and come back as three other bytes, so only valid UTF-8
    // survives the round trip unchanged.
    EXPECT_EQ(encodeUtf8(decodeUtf8(input->text)), input->text) << "the field holds clean UTF-8";
  }
}

}  // namespace
}  // namespace qv::ui::test
