// Every text of the main menu fits its box, in English and in German, on
// each screen where it is shown (the longest texts of each: the private
// game's instruction, the key-in-use error, every rules row).
#include "tests/menu/menu_fixture.h"

#include <functional>

#include "engine/ui/font.h"
#include "engine/ui/layout.h"
#include "engine/ui/rich_text.h"
#include "engine/ui/text_layout.h"
#include "src/localization/stringtable.h"
#include "src/ui/tip.h"

using namespace menu_paths;

namespace {

// The shown texts that run out of their rectangles, with their sizes.
std::vector<std::string> overflowing(qv::World& world, const qv::ui::Font& font) {
  std::vector<std::string> out;
  qv::SceneObject* root = world.find("MainMenuCanvasOverlay");
  for (auto* text : root->getComponentsInChildren<qv::ui::Text>()) {
    if (text->text.empty()) continue;
    std::optional<qv::ui::Rect> box = qv::ui::canvasRectOf(text->object());
    if (!box) continue;
    qv::ui::TextLayoutOptions o;
    o.pixelSize = text->fontSize;
    o.width = box->width;
    o.height = box->height;
    o.wrap = text->wrap;
    o.lineSpacing = text->lineSpacing;
    qv::ui::TextLayout laid = qv::ui::layoutText(font, qv::ui::parseRichText(text->text, text->color), o);
    // A word longer than the width is cut, so a line as wide as the box counts as overflow too.
    bool cut = false;
    for (const auto& line : laid.lines) cut = cut || line.width > box->width + 0.5f;
    if (laid.height > box->height + 0.5f || cut || laid.width > box->width + 0.5f)
      out.push_back(text->object().name() + " in " + text->object().parent()->name() + ": \"" + text->text + "\" " +
                    std::to_string(int(laid.width)) + "x" + std::to_string(int(laid.height)) + " in " +
                    std::to_string(int(box->width)) + "x" + std::to_string(int(box->height)));
  }
  return out;
}

}  // namespace

TEST(MenuTexts, FitTheirBoxesInEveryLanguage) {
  for (const char* language : {"English", "German"}) {
    SCOPED_TRACE(language);
    MenuWorld m({.service = false, .language = language});
    const qv::ui::Font* font = qv::ui::FontLibrary::of(*m.world).defaultFont();
    if (!font) GTEST_SKIP() << "DejaVu Sans is not installed (package fonts-dejavu-core)";
    if (std::string(language) == "German") ASSERT_EQ(Stringtable::Language(*m.world), "German");
    // On each window from a wide desktop to a phone held upright.
    auto check = [&](const char* screen) {
      for (qv::Vec2 size : {qv::Vec2{1280, 720}, qv::Vec2{800, 450}, qv::Vec2{720, 1280}, qv::Vec2{390, 844}}) {
        m.world->input().setScreenSize(size);
        m.frames();
        EXPECT_EQ(overflowing(*m.world, *font), std::vector<std::string>{})
            << screen << " at " << size.x << "x" << size.y;
      }
    };
    MenuStart& menu = m.menu();
    menu.updateConnectionUI(false);
    menu.Credits();
    check("start with credits and the connection notice");
    // The check sees a text that does not fit.
    auto* title = m.object("Menu/Titel")->getComponent<qv::ui::Text>();
    title->fontSize *= 3;
    EXPECT_EQ(overflowing(*m.world, *font).size(), 1u);
    title->fontSize /= 3;
    menu.Credits();
    menu.BtnPrivateGame();
    check("private choose side");
    menu.BtnSecurity();
    check("enter key");
    menu.BtnEnterKeyPopupCancel();
    menu.BtnTraitor();
    check("rules");
    for (size_t i = 1; i < m.rules().presets.size(); ++i) {
      m.rules().BtnNextPreset();
      check("rules of another preset");
    }
    menu.ShowErrorMessage(Stringtable::GameplayMenu(*m.world).KeyAlreadyExists(), true);
    check("key-in-use error");
    menu.ShowErrorMessage(Stringtable::MainMenu(*m.world).NoInternet(), false);
    check("connection error");
    menu.Join("");
    check("searching");
    // The search display's gameplay tips, each in turn (offline, the search display is put up by hand).
    menu.setContent(MenuStart::RightColumnContent::SearchGames);
    qv::SceneObject* tipLine = m.object(kSearch + "/Tipp");
    ASSERT_NE(tipLine, nullptr);
    auto* tip = tipLine->getComponent<Tip>();
    ASSERT_NE(tip, nullptr);
    for (const std::string& text : tip->tipPool) {
      tip->text->text = text;
      check("searching, with a tip");
    }
  }
}

TEST(MenuTexts, RatePromptFitsInEveryLanguage) {
  for (const char* language : {"English", "German"}) {
    SCOPED_TRACE(language);
    MenuWorld m({.service = false, .language = language, .beforeLoad = [](qv::World& w) {
      w.settings().setInt("alreadyShowedPopup", 0);
      w.settings().setInt("numberOfGamesPlayed", 3);
    }});
    const qv::ui::Font* font = qv::ui::FontLibrary::of(*m.world).defaultFont();
    if (!font) GTEST_SKIP() << "DejaVu Sans is not installed (package fonts-dejavu-core)";
    ASSERT_TRUE(m.shown(kRatePrompt));
    EXPECT_EQ(overflowing(*m.world, *font), std::vector<std::string>{});
  }
}
