// The replay screen on a recorded match, driven through its widgets.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/render/renderers.h"
#include "engine/ui/event_system.h"
#include "engine/ui/font.h"
#include "engine/ui/image.h"
#include "engine/ui/layout.h"
#include "engine/ui/rich_text.h"
#include "engine/ui/text_layout.h"
#include "src/localization/settings.h"
#include "src/localization/stringtable.h"
#include "src/replay/replay_file.h"
#include "src/replay/replay_view.h"
#include "tests/replay/replay_fixture.h"

using namespace replay_test;

namespace {

// The screen is driven from outside and judged by what it shows. ReplayScreen opens it on the
// fixture's 120-second recording and finds its ReplayView; the tests then click widgets by path,
// send pointer events or set replayTime directly, and run frames at 60 to the second before
// reading colours, positions and texts. A changed replayTime shows only after a frame has run.
// Expected values follow from recordMatch, so changing its numbers means changing them here too.
// An object without a renderer or material gives -1 in all channels, which matches no expected
// colour.
qv::Color materialColor(qv::SceneObject* o) {
  auto* r = o ? o->getComponent<qv::Renderer>() : nullptr;
  return r && r->material(0) ? r->material(0)->color() : qv::Color{-1, -1, -1, -1};
}

class ReplayScreen : public ::testing::Test {
 protected:
  // The tests of this fixture share one folder name. Within a process they run one after another,
  // each emptying the folder first, and the process id keeps parallel processes apart.
  explicit ReplayScreen(const char* name = "view") : rec(name) {}
  // A fatal failure in SetUp keeps googletest from running the test body, so the tests can use
  // view without checking it for null.
  void SetUp() override {
    rec.openReplay();
    view = rec.world->findComponent<ReplayView>();
    ASSERT_NE(view, nullptr);
  }
  qv::World& world() { return *rec.world; }
  qv::SceneObject* find(const std::string& path) { return world().find(path); }
  // A failed ASSERT leaves only this helper, not the test that called it. The frame at the end
  // lets the screen react, and while the replay is running it also moves the time on by one step.
  void click(const std::string& path) {
    qv::SceneObject* o = find(path);
    ASSERT_NE(o, nullptr) << path;
    ASSERT_TRUE(qv::ui::EventSystem::of(world()).clickAt(*o)) << path;
    world().frame();
  }
  void runSeconds(double s) {
    // Rounded, not cut off: 0.15 * 60 may come out just below 9 and would then lose a frame.
    for (int i = 0, n = int(std::lround(s * 60)); i < n; ++i) world().frame();
  }
  // A screen point on the slider at the moment t of the recording.
  qv::Vec2 sliderPoint(float t) {
    auto r = qv::ui::screenRectOf(*find("ReplayCanvas/Steuerung/Zeitleiste/Griffbereich"));
    EXPECT_TRUE(r.has_value());
    // 120 is the length of the fixture's recording, so t = 90 lies three quarters along the
    // handle's area.
    return {r->x + r->width * t / 120.0f, r->y + r->height / 2};
  }
  int filledSlots() {
    qv::SceneObject* bar = view->accusationsBar.get();
    int n = 0;
    // A slot counts as filled when its first child is active.
    for (qv::SceneObject* slot : bar->children()) n += slot->child(0)->activeSelf() ? 1 : 0;
    return n;
  }
  std::string text(const qv::Ref<qv::ui::Text>& t) { return t.get() ? t.get()->text : "<none>"; }

  RecordedWorld rec;
  ReplayView* view = nullptr;
};

TEST_F(ReplayScreen, MarkersTakeTheColourOfTheirKindAndOnlyTheTraitorWearsARing) {
  ASSERT_EQ(view->sprites.size(), 5u);
  // In the order of recordMatch's movableInfos: blue, green, yellow, the traitor in white, the
  // security in red. Index 3 is the traitor, hence the ring there.
  const qv::Color expected[] = {
      {0, 0, 1, 1}, {0, 1, 0, 1}, {1, 235 / 255.0f, 4 / 255.0f, 1}, {1, 1, 1, 1}, {1, 0, 0, 1}};
  for (int i = 0; i < 5; ++i) {
    qv::SceneObject* marker = view->sprites[i].get();
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(materialColor(marker), expected[i]) << i;
    EXPECT_EQ(marker->localScale(), (qv::Vec3{2, 2, 2}));
    EXPECT_EQ(marker->child(0)->activeSelf(), i == 3) << "ring of marker " << i;
  }
  EXPECT_EQ(view->traitorMovableIndex, 3);
  EXPECT_TRUE(view->replayIsRunning);
  EXPECT_EQ(view->timeSlider.get()->maxValue, 120);
}

TEST_F(ReplayScreen, SliderMarksSitAtTheirTimesBeneathTheSlidersParts) {
  qv::SceneObject* area = &view->timeSliderArea.get()->object();
  float w = qv::ui::canvasRectOf(*area)->width;
  // Each mark went in as the first child: the last placed comes first.
  struct Mark { float time; qv::Color color; };
  // Read backwards, this is the order of placing: the accusations at 30 (wrong, red) and 118
  // (right, green), then the upload warnings at 40 and 80 in blue.
  const Mark marks[] = {{80, {0, 0, 1, 1}}, {40, {0, 0, 1, 1}}, {118, {0, 1, 0, 1}}, {30, {1, 0, 0, 1}}};
  ASSERT_GE(area->childCount(), 4);
  for (int i = 0; i < 4; ++i) {
    qv::SceneObject* mark = area->child(i);
    EXPECT_EQ(mark->getComponent<qv::ui::Image>()->color, marks[i].color) << i;
    // The anchored position counts from the middle of the area: time 30 gives w / 4 - w / 2, a
    // quarter of the width left of the middle, and time 120 the right edge.
    EXPECT_NEAR(mark->getComponent<qv::ui::RectTransform>()->anchoredPosition.x, w * marks[i].time / 120 - w / 2, 1e-3)
        << i;
  }
  // The wrong accusation at 30 lies a quarter along the slider.
  auto slider = qv::ui::screenRectOf(*area), red = qv::ui::screenRectOf(*area->child(3));
  EXPECT_NEAR(red->x + red->width / 2, slider->x + slider->width / 4, 0.5);
}

TEST_F(ReplayScreen, MarkersMoveBetweenSamplesAtTheMapsHeights) {
  runSeconds(2.5);
  float t = view->replayTime;
  EXPECT_NEAR(t, 2.5f, 0.05f);
  // The positions shown were those of the frame's start time.
  qv::Vec3 crew = view->sprites[0].get()->position(), security = view->sprites[4].get()->position();
  // The marker walks half a metre a second, so one frame's delay is about 0.008, well within the
  // tolerance.
  EXPECT_NEAR(crew.z, 0.5f * t, 0.02f);
  EXPECT_FLOAT_EQ(crew.y, 1) << "a recorded height of 0 at 1";
  EXPECT_FLOAT_EQ(security.y, 7) << "a recorded height of 3 at 7";
  EXPECT_FLOAT_EQ(security.x, 40);
  // Sample 2 holds 20.75 uploaded and 14.5 carried. The texts show the last sample reached, with
  // the fraction cut off: rounding would give 21, and blending the samples at 2.5 would give 25.
  EXPECT_EQ(text(view->uploadText), "Upload: 20/2500");
  EXPECT_EQ(text(view->carryText), "Download: 14/1000");
}

TEST_F(ReplayScreen, TheSpeedButtonCyclesThroughOneTwoAndFour) {
  std::vector<std::string> shown;
  for (int i = 0; i < 3; ++i) {
    click("ReplayCanvas/Steuerung/Tempo");
    shown.push_back(text(view->replaySpeedText));
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"x2", "x4", "x1"}));
  // The three clicks above ended at x1, so this one sets x2 for the measurement.
  click("ReplayCanvas/Steuerung/Tempo");
  float before = view->replayTime;
  runSeconds(1);
  EXPECT_NEAR(view->replayTime - before, 2, 0.05) << "at x2, two match seconds a second";
}

TEST_F(ReplayScreen, PauseShowsTheContinueImageAndStopsTime) {
  qv::SceneObject* pause = view->pauseButtonImage.get();
  qv::SceneObject* resume = view->continueButtonImage.get();
  EXPECT_TRUE(pause->activeSelf());
  EXPECT_FALSE(resume->activeSelf());
  click("ReplayCanvas/Steuerung/Pause");
  EXPECT_FALSE(view->replayIsRunning);
  EXPECT_FALSE(pause->activeSelf());
  EXPECT_TRUE(resume->activeSelf());
  float t = view->replayTime;
  runSeconds(1);
  EXPECT_EQ(view->replayTime, t);
  click("ReplayCanvas/Steuerung/Pause");
  EXPECT_TRUE(view->replayIsRunning);
  EXPECT_TRUE(pause->activeSelf());
}

TEST_F(ReplayScreen, DraggingTheSliderWhilePausedShowsThatMomentAtOnce) {
  click("ReplayCanvas/Steuerung/Pause");
  auto& events = qv::ui::EventSystem::of(world());
  // A frame runs after the press and another after the move, so the screen sees a held drag and
  // not only its end.
  events.pointerDown(sliderPoint(60));
  world().frame();
  events.pointerMove(sliderPoint(90));
  world().frame();
  EXPECT_TRUE(view->isDraggingSlider);
  EXPECT_NEAR(view->replayTime, 90, 0.5);
  float held = view->replayTime;
  EXPECT_NEAR(view->sprites[0].get()->position().z, 0.5f * held, 0.05f);
  // Sample k holds 10 k + 0.75, so a handle at 90.2 shows 900. This ties the text to the sample
  // under the handle even when the pixel position is slightly off 90.
  EXPECT_EQ(text(view->uploadText), "Upload: " + std::to_string(10 * int(held)) + "/2500");
  runSeconds(0.5);
  EXPECT_EQ(view->replayTime, held) << "held, the time does not advance";
  events.pointerUp(sliderPoint(90));
  runSeconds(0.5);
  EXPECT_FALSE(view->isDraggingSlider);
  EXPECT_FALSE(view->replayIsRunning) << "only the pause button continues";
  EXPECT_EQ(view->replayTime, held);
}

TEST_F(ReplayScreen, AGrabWhileRunningPausesAndATapJumps) {
  auto& events = qv::ui::EventSystem::of(world());
  events.pointerDown(sliderPoint(45));
  // Press and release come with no frame between them, so the jump and the pause must not depend
  // on a frame seeing the handle held.
  events.pointerUp(sliderPoint(45));
  world().frame();
  EXPECT_FALSE(view->replayIsRunning);
  EXPECT_FALSE(view->isDraggingSlider);
  EXPECT_NEAR(view->replayTime, 45, 0.5);
  EXPECT_NEAR(view->sprites[1].get()->position().z, 0.5f * view->replayTime, 0.05f);
}

TEST_F(ReplayScreen, AccusationsFillTheBarAndFlashTheAccused) {
  ASSERT_EQ(view->accusationsBar.get()->childCount(), 3);
  EXPECT_EQ(filledSlots(), 0);
  qv::SceneObject* accused = view->sprites[1].get();
  const qv::Color green{0, 1, 0, 1}, red{1, 0, 0, 1};
  // Jump to just before the wrong accusation at 30 and play into it.
  view->replayTime = 29.9f;
  // Nine frames from 29.9 lead to about 30.05, just inside the accusation's second and its flash.
  runSeconds(0.15);
  EXPECT_EQ(materialColor(accused), red) << "flashing red in the accusation's second";
  EXPECT_EQ(filledSlots(), 1) << "the wrong accusation lies behind";
  runSeconds(0.3);
  EXPECT_EQ(materialColor(accused), green) << "its own colour again after 0.3 s";
  // At about 30.35 the flash is over but the accused is still listed. The entry stays until the
  // second has passed, and so keeps the same accusation from flashing again.
  EXPECT_EQ(view->flashingSprites, (std::vector<int32_t>{1}));
  runSeconds(1.0);
  EXPECT_TRUE(view->flashingSprites.empty());
  EXPECT_EQ(materialColor(accused), green) << "the second is over: no second flash";
  // The right accusation at 118 flashes the traitor green and fills no slot.
  view->replayTime = 118.2f;
  // The jump lands 0.2 s after the accusation, and the flash still comes: it is enough to be
  // within the accusation's second.
  runSeconds(0.1);
  EXPECT_EQ(materialColor(view->sprites[3].get()), green);
  EXPECT_EQ(filledSlots(), 1);
}

// With the crew's patterns on, the ring's shape tells the disguise too; the
// ring is written when the disguise (or the patterns) change, also going back.
TEST_F(ReplayScreen, TheRingFollowsTheTraitorsColourChanges) {
  qv::SceneObject* ring = view->sprites[3].get()->child(0);
  auto mesh = [&] { return ring->getComponent<qv::MeshRenderer>()->mesh; };
  const qv::Color yellow{1, 235 / 255.0f, 4 / 255.0f, 1};
  struct Case {
    float t;
    qv::Color color;
    const char* plate;
  };
  for (bool patterns : {false, true}) {
    SCOPED_TRACE(patterns ? "patterns" : "colours");
    Data::Settings::SetColourBlindCrew(world(), patterns);
    // The disguise is blue from 0, yellow from 10 and green from 50. The times lie on both sides
    // of each change, and the last one jumps back from 50.2 to 5, where blue has to return.
    for (auto [t, color, plate] : {Case{5, {0, 0, 1, 1}, "cube"}, Case{10.5f, yellow, "cube"}, Case{49, yellow, "cube"},
                                   Case{50.2f, {0, 1, 0, 1}, "cylinder"}, Case{5, {0, 0, 1, 1}, "cube"}}) {
      view->replayTime = t;
      world().frame();
      EXPECT_EQ(materialColor(ring), color) << t;
      if (patterns) EXPECT_EQ(mesh(), plate) << t;
    }
  }
  // Magenta is no disguise, so it serves as a probe: at 6 the traitor still wears the blue of 5,
  // and a ring written again would lose it.
  ring->getComponent<qv::Renderer>()->material(0)->setColor(qv::Color{1, 0, 1, 1});
  view->replayTime = 6;
  world().frame();
  EXPECT_EQ(materialColor(ring), (qv::Color{1, 0, 1, 1})) << "the same disguise: nothing written";
}

TEST_F(ReplayScreen, TheEndOfTheRecordingPausesAndContinueGoesNoFurther) {
  view->replayTime = 119.5f;
  runSeconds(1);
  EXPECT_FALSE(view->replayIsRunning);
  EXPECT_TRUE(view->continueButtonImage.get()->activeSelf());
  float end = view->replayTime;
  EXPECT_GE(end, 120);
  click("ReplayCanvas/Steuerung/Pause");
  world().frame();
  EXPECT_FALSE(view->replayIsRunning) << "paused again in the next frame";
  // One frame at x1 is 1/60, about 0.017, so the limit of 0.02 allows a single step past the end
  // before the pause; two steps would exceed it.
  EXPECT_LE(view->replayTime - end, 0.02f);
}

TEST_F(ReplayScreen, BackLeavesForTheMainMenuAndTheRecordingStays) {
  ReplayRecording before = ReplayRecording::of(*rec.recorder);
  runSeconds(3);
  click("ReplayCanvas/Steuerung/Zurueck");
  world().frame();
  EXPECT_EQ(world().scenes().activeName(), "MainMenu");
  // The same recorder object has to outlive the change of scene, not merely an equal copy of it.
  ASSERT_EQ(ReplayManager::rm(world()), rec.recorder);
  EXPECT_TRUE(ReplayRecording::of(*rec.recorder) == before);
}

TEST_F(ReplayScreen, ItsTextsFitTheirBoxesInBothLanguages) {
  Stringtable::LoadFileList(world(), {std::string(QV_SOURCE_DIR) + "/assets/localization/German.json"});
  const qv::ui::Font* font = qv::ui::FontLibrary::of(world()).defaultFont();
  ASSERT_NE(font, nullptr);
  for (const char* language : {"default", "german"}) {
    Stringtable::SetLanguage(world(), language);
    const Stringtable& t = Stringtable::Current(world());
    // The counters stand at the default limits, 2500 and 1000, as their widest case. The strings
    // are laid out here with each widget's font size and box, so the screen itself need not show
    // them.
    const std::pair<std::string, std::string> longest[] = {
        {"ReplayCanvas/Titel", t.replayView.Heading()},
        {"ReplayCanvas/Upload", t.replayView.Upload() + ": 2500/2500"},
        {"ReplayCanvas/Tragen", t.replayView.Download() + ": 1000/1000"},
        {"ReplayCanvas/Steuerung/Zurueck/Text", t.mainMenu.BackButton()},
        {"ReplayCanvas/Steuerung/Tempo/Text", "x4"},
    };
    for (const auto& [path, shown] : longest) {
      qv::ui::Text* widget = find(path)->getComponent<qv::ui::Text>();
      qv::ui::Rect box = *qv::ui::canvasRectOf(widget->object());
      qv::ui::TextLayoutOptions options;
      options.pixelSize = widget->fontSize;
      options.width = box.width;
      options.height = box.height;
      qv::ui::TextLayout layout = qv::ui::layoutText(*font, qv::ui::parseRichText(shown, widget->color), options);
      // The width alone would not do: a text that wraps stays within its box's width but takes a
      // second line.
      EXPECT_EQ(layout.lines.size(), 1u) << language << " " << path << ": " << shown;
      EXPECT_LE(layout.width, box.width) << language << " " << path << ": " << shown;
      EXPECT_LE(layout.height, box.height) << language << " " << path << ": " << shown;
    }
  }
}

TEST(ReplayScreenBar, NoAllowedAccusationsStillShowsOneSlot) {
  RecordedWorld rec("view-bar");
  // Set before the screen opens, since the bar gets its slots from the rules then. ReplayScreen
  // has already opened it by the time a test body runs, so this test builds its own world.
  GameplaySettings::singleton(*rec.world)->allowedAccusations = 0;
  rec.openReplay();
  auto* view = rec.world->findComponent<ReplayView>();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->accusationsBar.get()->childCount(), 1);
}

TEST(ReplayScreenBar, WithoutARecordingTheScreenWaitsToBeLeft) {
  RecordedWorld rec("view-none", false);
  rec.openReplay();
  auto* view = rec.world->findComponent<ReplayView>();
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(view->sprites.empty());
  EXPECT_FALSE(view->replayIsRunning);
  EXPECT_TRUE(rec.log->contains(qv::LogLevel::Warning, "without a recording"));
  // Half a second with no recorder and no markers, to show that the screen keeps running and its
  // back button still works afterwards.
  for (int i = 0; i < 30; ++i) rec.world->frame();
  ASSERT_TRUE(qv::ui::EventSystem::of(*rec.world).clickAt(*rec.world->find("ReplayCanvas/Steuerung/Zurueck")));
  rec.world->frame();
  rec.world->frame();
  EXPECT_EQ(rec.world->scenes().activeName(), "MainMenu");
}

}  // namespace
