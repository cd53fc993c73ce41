/*
 * Drives a Tip component in a headless world and compares its pool and the widget's text with what
 * the string table and the world's random generator predict. The pool is shuffled once, then shown
 * in a fixed cycle of four seconds a tip; a language change swaps the texts but keeps the order.
 * Time moves only when the loop is stepped, so each frame's text can be foretold.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "engine/ui/text.h"
#include "src/localization/stringtable.h"
#include "src/ui/tip.h"
#include "test_world.h"

namespace {

// The pool before shuffling. Its order matters to the replayed shuffle below, which must start
// from the same arrangement as the component.
std::vector<std::string> builtInPool() {
  TipsStrings t;
  return {t.BlueHeadTwist(),   t.ChangeColor(),          t.CountCrew(),   t.DontSprint(),    t.DownloadSpeed(),
          t.GreenWaitLonger(), t.MoveBots(),             t.PlayCrossPlatform(), t.SecurityInspect(),
          t.TraitorDontDownloadMuch(), t.TraitorWalk(), t.TraitorWindows(), t.UploadWarnings()};
}

// The Tip needs a text widget on its own object, so that is added first. Both pointers refer to
// components of the world in w and are valid only as long as it lives.
struct TipRun {
  explicit TipRun(uint64_t seed = 1) : w(seed) {
    qv::SceneObject* o = w.world.createObject("TipText");
    widget = o->addComponent<qv::ui::Text>();
    tip = o->addComponent<Tip>();
  }
  // Steps in quarters of a second and records what the widget shows each frame.
  std::vector<std::string> shownEveryQuarter(int quarters) {
    std::vector<std::string> out;
    for (int i = 0; i < quarters; ++i) {
      // One frame of 0.25 s, a value binary floating point holds exactly, so hundreds of steps add
      // up without drift.
      w.loop.step(1, 0.25);
      out.push_back(widget->text);
    }
    return out;
  }
  TestWorld w;
  qv::ui::Text* widget = nullptr;
  Tip* tip = nullptr;
};

}  // namespace

TEST(Tip, PoolIsTheThirteenTipsShuffled) {
  TipRun run;
  std::vector<std::string> pool = run.tip->tipPool;
  ASSERT_EQ(pool.size(), 13u);
  // Sorting both sides compares the contents regardless of the shuffle, and still notices a
  // duplicate or a missing tip.
  std::vector<std::string> sortedPool = pool, expected = builtInPool();
  std::sort(sortedPool.begin(), sortedPool.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(sortedPool, expected);
  TipsStrings t;
  EXPECT_EQ(std::count(pool.begin(), pool.end(), t.HeadTwist()), 0);
  EXPECT_EQ(std::count(pool.begin(), pool.end(), t.Sprint()), 0);

  // The same seed shuffles the same way; other seeds usually differ.
  EXPECT_EQ(TipRun(1).tip->tipPool, pool);
  std::set<std::vector<std::string>> orders;
  for (uint64_t seed = 1; seed <= 8; ++seed) orders.insert(TipRun(seed).tip->tipPool);
  EXPECT_GT(orders.size(), 4u);
  EXPECT_NE(pool, builtInPool());
}

TEST(Tip, ShufflesFromTheEndWithTheWorldsGenerator) {
  TipRun run(5);
  // The same Fisher-Yates on the same generator state gives the same order.
  TestWorld replay(5);
  std::vector<std::string> expected = builtInPool();
  // The upper bound is exclusive: i = 12 draws from 0 to 12. The twelve draws match only if the
  // component's shuffle is the first use of its world's generator.
  for (int i = 12; i >= 1; --i) std::swap(expected[size_t(i)], expected[size_t(replay.world.random().range(0, i + 1))]);
  EXPECT_EQ(run.tip->tipPool, expected);
}

TEST(Tip, EachTipForFourSecondsInTheSameOrderEveryPass) {
  TipRun run;
  std::vector<std::string> pool = run.tip->tipPool;
  // Frame 1 starts the component: the first tip at once.
  std::vector<std::string> shown = run.shownEveryQuarter(1 + 2 * 52 * 4);
  // Index is seconds × 4, so 16 is 4 s. A pass takes 13 × 16 = 208 frames, which makes 207 the
  // last frame of the thirteenth tip.
  EXPECT_EQ(shown[0], pool[0]);
  EXPECT_EQ(shown[15], pool[0]);   // 3.75 s after the start
  EXPECT_EQ(shown[16], pool[1]);   // 4 s after the start
  EXPECT_EQ(shown[207], pool[12]);
  EXPECT_EQ(shown[208], pool[0]);  // 52 s: the first again
  for (int pass = 0; pass < 2; ++pass)
    for (int k = 0; k < 13; ++k)
      for (int q = 0; q < 16; ++q) ASSERT_EQ(shown[size_t(pass * 208 + k * 16 + q)], pool[size_t(k)]) << pass << " " << k;
  EXPECT_EQ(run.tip->tipPool, pool);  // never shuffled again
}

TEST(Tip, AChangeOfLanguageRewritesThePoolInItsOrderAndTheTipOnShow) {
  TipRun run;
  std::vector<std::string> pool = run.tip->tipPool;
  // 33 frames end at index 32, 8 s after the start, which is where pool[2] comes up.
  run.shownEveryQuarter(16 * 2 + 1);  // the third tip is on show
  Stringtable german;
  german.language = "German";
  german.tips.blueHeadTwist = "Nur blaue Crewmitglieder drehen manchmal den Kopf.";
  Stringtable::AddLanguage(run.w.world, german);
  Stringtable::SetLanguage(run.w.world, "german");  // registered in lower case
  std::vector<std::string> expected = pool;
  // Found by its text, since its place depends on the shuffle. The other tips keep their wording
  // because the German table changes only this one.
  for (auto& tip : expected)
    if (tip == TipsStrings().BlueHeadTwist()) tip = german.tips.blueHeadTwist;
  EXPECT_EQ(run.tip->tipPool, expected) << "the same order, the new texts";
  // No frame is stepped between the language change and this check, so the rewrite can't wait for
  // the next update.
  EXPECT_EQ(run.tip->text->text, expected[2]) << "the tip on show follows at once";
  // 60 s is longer than the 52 s pass, so each tip comes round at least once.
  std::vector<std::string> shown = run.shownEveryQuarter(60 * 4);
  for (const std::string& s : shown) EXPECT_NE(s, TipsStrings().BlueHeadTwist());
}

TEST(Tip, WithoutATextWidgetItReportsAndStaysIdle) {
  TestWorld w;
  qv::SceneObject* o = w.world.createObject("Lonely");
  o->addComponent<Tip>();
  w.loop.step(3);
  EXPECT_TRUE(w.log->contains("Tip needs a text widget"));
}
