// Every text of the in-match display and the pause menu fits its box in both
// languages, with the longest values it shows.
#include <algorithm>
#include <string>
#include <vector>

#include "engine/ui/font.h"
#include "engine/ui/layout.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/rich_text.h"
#include "engine/ui/text_layout.h"
#include "src/localization/stringtable.h"
#include "src/localization/text_format.h"
#include "src/ui/tip.h"
#include "tests/pause/pause_fixture.h"

namespace {

// One measurement to make: path names the widget, text is the candidate string to lay out in that
// widget's box. The same path may appear in several entries, as "Canvas Overlay/Info" does, one
// for each string it can show.
struct Shown {
  std::string path;
  std::string text;
  bool mayWrap = false;  // a sentence that the box gives lines for
};

// Reads the current language's table, so it must be called again after a switch. The numbers are
// filled in by hand at their widest, for example "2500/2500" for the upload.
std::vector<Shown> longestTexts(qv::World& world) {
  const Stringtable& t = Stringtable::Current(world);
  const InteractionStrings& i = t.interaction;
  const StationStatusStrings& s = t.stationStatus;
  std::vector<Shown> out = {
      {"Canvas Overlay/Zeit", s.TraitorDiscovered() + ": 10:00"},
      {"Canvas Overlay/Upload", "2500/2500"},
      {"Canvas Overlay/Kapazitaet", "1000/1000"},
      {"Canvas Overlay/Info", FormatText(s.SaboteurUploadStep(), {"2000"})},
      {"Canvas Overlay/Info", i.InteractCrewWrong()},
      {"Canvas Overlay/Hinweis", i.UploadData() + "\n(2500/2500)\n" + FormatText(i.ExposureWarning(), {"100"})},
      {"Canvas Overlay/Hinweis", i.SecuritySenderInfo() + " 2500/2500"},
      {"Canvas Overlay/Hinweis", i.DownloadData() + "\n(1000/1000)"},
      {"Canvas Overlay/Hinweis", i.InteractCrewSaboteur()},
      {"Canvas Overlay/Hinweis", i.MaxDataReached()},
      {"Canvas Overlay/Hinweis", i.NoDataAvailable()},
      {"Canvas Overlay/Uploadbalken Rahmen/Beschriftung", t.replayView.Upload()},
      {"Canvas Overlay/Kapazitaetsbalken Rahmen/Beschriftung", t.replayView.Download()},
      {"Canvas Waiting/Wartetext", t.cameraDrive.WaitingForPlayers()},
      {kPause + "PanelStart/Weiter", t.pauseMenu.Cancel()},
      {kPause + "PanelStart/Einstellungen", t.pauseMenu.Settings()},
      {kPause + "PanelStart/Verlassen", t.pauseMenu.LeaveGame()},
      {kSettings + "Ueberschrift", t.settingsMenu.Settings()},
      {kSensitivityLabel, t.settingsMenu.Sensitivity() + ": 5.5"},
      {kSettings + "Zurueck/ZurueckButton", t.settingsMenu.Back()},
  };
  // Four reasons times two headlines give eight entries, whether or not a match can end with that
  // pairing. The longest pairing is therefore among them.
  for (const std::string& reason : {s.TimeIsUp(), s.SaboteurWonUpload(), i.InteractCrewCorrect(), i.InteractCrewWrongMax()})
    for (const std::string& headline : {s.SaboteurWon(), s.SecurityWon()})
      out.push_back({"Canvas Overlay/TextGewonnen", headline + "\n" + reason});
  // The waiting screen's tips, each in turn.
  if (qv::SceneObject* tip = world.find("Canvas Waiting/Tipp"))
    if (auto* tips = tip->getComponent<Tip>())
      for (const std::string& text : tips->tipPool) out.push_back({"Canvas Waiting/Tipp", text, true});
  return out;
}

}  // namespace

// The strings are laid out on the side and never written into the widgets. Two languages at four
// sizes make eight rounds over the list.
TEST(HudTexts, FitTheirBoxesInEveryLanguage) {
  PauseWorld w;
  Stringtable::LoadFileList(*w.world, {std::string(QV_SOURCE_DIR) + "/assets/localization/German.json"});
  const qv::ui::Font* font = qv::ui::FontLibrary::of(*w.world).defaultFont();
  ASSERT_NE(font, nullptr);
  // From a wide desktop window to a phone held upright; upright, the longer lines may wrap.
  const qv::Vec2 sizes[] = {{1280, 720}, {800, 450}, {720, 1280}, {390, 844}};
  for (const char* language : {"default", "german"}) {
    // Has to come before longestTexts, which picks its strings from the language in force.
    Stringtable::SetLanguage(*w.world, language);
    // Both sides are false for "default" and true for "german", so a switch that did not take
    // stops the test here instead of measuring one language twice.
    ASSERT_EQ(language == std::string("german"), Stringtable::Language(*w.world) == "German");
    for (qv::Vec2 size : sizes) {
      w.world->input().setScreenSize(size);
      // True for 720x1280 and 390x844. There extra lines are allowed, but the width and height
      // limits still hold.
      bool upright = size.y > size.x;
      std::string at = std::string(language) + " at " + std::to_string(int(size.x)) + "x" + std::to_string(int(size.y));
      for (const Shown& s : longestTexts(*w.world)) {
        // The path may name a button whose label sits on a child. The pause panels are closed
        // during this test, and their texts must be found all the same.
        auto* widget = w.object(s.path).getComponentInChildren<qv::ui::Text>(true);
        ASSERT_NE(widget, nullptr) << s.path;
        std::optional<qv::ui::Rect> box = qv::ui::canvasRectOf(widget->object());
        ASSERT_TRUE(box.has_value()) << s.path;
        // Takes size, wrapping and spacing from the widget and the limits from its box, so that
        // lines break here as they would on screen.
        qv::ui::TextLayoutOptions options;
        options.pixelSize = widget->fontSize;
        options.width = box->width;
        options.height = box->height;
        options.wrap = widget->wrap;
        options.lineSpacing = widget->lineSpacing;
        qv::ui::TextLayout layout = qv::ui::layoutText(*font, qv::ui::parseRichText(s.text, widget->color), options);
        // Counts the breaks written into the text: two of them mean 3 lines. A higher count from
        // the layout means that a line was wrapped.
        size_t lines = size_t(std::count(s.text.begin(), s.text.end(), '\n')) + 1;
        std::string what = at + " " + s.path + ": \"" + s.text + "\"";
        if (!upright && !s.mayWrap) EXPECT_EQ(layout.lines.size(), lines) << what << " wraps";
        // Checked even where wrapping is allowed, since a single long word can still stick out
        // sideways. The height check catches wrapping into too many lines.
        EXPECT_LE(layout.width, box->width) << what;
        EXPECT_LE(layout.height, box->height) << what;
      }
    }
  }
}

TEST(HudTexts, TheWaitingScreenShowsTheGameplayTips) {
  PauseWorld w(GameType::MultiplayerHost);
  qv::SceneObject* line = w.world->find("Canvas Waiting/Tipp");
  ASSERT_NE(line, nullptr);
  auto* tip = line->getComponent<Tip>();
  ASSERT_NE(tip, nullptr);
  // Adding or removing a tip means changing this number.
  ASSERT_EQ(tip->tipPool.size(), 13u);
  // The fixture has already run two frames, and the first tip must still be on show after them.
  EXPECT_EQ(w.text("Canvas Waiting/Tipp"), tip->tipPool.front()) << "a tip is on show while the host waits";
  EXPECT_TRUE(w.shown("Canvas Waiting/Tipp"));
}
