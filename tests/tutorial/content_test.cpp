// The tutorial's texts against its scene: every instruction fits its marker
// in each language.
#include <gtest/gtest.h>

#include "engine/ui/font.h"
#include "engine/ui/layout.h"
#include "engine/ui/rich_text.h"
#include "engine/ui/text.h"
#include "engine/ui/text_layout.h"
#include "src/localization/stringtable.h"
#include "tests/tutorial/tutorial_fixture.h"

namespace tutorial_test {
namespace {

// Lays each text out with the marker widget's own font size, alignment, wrap and box, so a longer
// translation or a smaller marker in the scene fails here.
TEST(TutorialContent, EveryInstructionFitsItsMarkerInEachLanguage) {
  TutorialWorld t;
  t.launch();
  // launch() runs until DownloadData1 is on, and that step has put one copy beside the template.
  qv::SceneObject* marker = t.find("Tutorial Markers")->child(1);  // the first copy, after the template
  ASSERT_NE(marker, nullptr);
  qv::SceneObject* textObject = marker->findChild("Markertext");
  ASSERT_NE(textObject, nullptr);
  const qv::ui::Text& widget = *textObject->getComponent<qv::ui::Text>();
  std::optional<qv::ui::Rect> box = qv::ui::canvasRectOf(*textObject);
  ASSERT_TRUE(box);
  const qv::ui::Font* font = qv::ui::FontLibrary::of(*t.world).defaultFont();
  ASSERT_NE(font, nullptr);

  Stringtable::LoadFileList(*t.world, {gameAssets() + "/localization/German.json"});
  for (const char* language : {Stringtable::kBuiltInLanguage, "german"}) {
    Stringtable::SetLanguage(*t.world, language);
    // Read after SetLanguage in each pass, so that both languages are measured and not the first
    // one twice.
    const TutorialStrings& texts = Stringtable::Tutorial(*t.world);
    for (const std::string& text : {texts.DownloadData1(), texts.UploadData1(), texts.UploadData2(),
                                    texts.ChangeAppearance(), texts.ReadyToQuit()}) {
      qv::ui::TextLayoutOptions o;
      o.pixelSize = widget.fontSize;
      o.width = box->width;
      o.height = box->height;
      o.alignment = widget.alignment;
      o.wrap = widget.wrap;
      qv::ui::TextLayout laid = qv::ui::layoutText(*font, qv::ui::parseRichText(text, widget.color), o);
      // Wrapping turns a long text into more lines, so the height catches what is too long. The
      // widths below catch what the height cannot see, such as a single line that runs out of the
      // box when wrap is off.
      EXPECT_LE(laid.height, box->height) << language << ": " << text;
      for (const qv::ui::TextLine& line : laid.lines) EXPECT_LE(line.width, box->width) << language << ": " << text;
    }
  }
}

}  // namespace
}  // namespace tutorial_test
