/*
 * Shuffles the localized tips with the world's random source on waking; a routine begun in start
 * then writes them to the widget in endless rounds of that same order.
 */
#include "src/ui/tip.h"

#include <utility>

#include "engine/core/world.h"
#include "src/localization/stringtable.h"

void Tip::awake() {
  text = object().getComponent<qv::ui::Text>();
  const TipsStrings& tips = Stringtable::Tips(world());
  // HeadTwist and Sprint are keyboard hints, not tips.
  tipPool = {tips.BlueHeadTwist(),   tips.ChangeColor(),          tips.CountCrew(),        tips.DontSprint(),
             tips.DownloadSpeed(),   tips.GreenWaitLonger(),      tips.MoveBots(),         tips.PlayCrossPlatform(),
             tips.SecurityInspect(), tips.TraitorDontDownloadMuch(), tips.TraitorWalk(),   tips.TraitorWindows(),
             tips.UploadWarnings()};
  qv::Random& random = world().random();
  // Fisher-Yates shuffle: place i swaps with a random place from 0 to i, the upper bound i + 1
  // being excluded. With 13 tips, i runs from 12 down to 1.
  for (int i = int(tipPool.size()) - 1; i >= 1; --i) {
    int j = random.range(0, i + 1);
    std::swap(tipPool[size_t(i)], tipPool[size_t(j)]);
  }
}

void Tip::start() {
  // Made in code, the widget may have been added after this component woke.
  if (!text) text = object().getComponent<qv::ui::Text>();
  if (!text) {
    world().log().error("Tip needs a text widget on its object", object().name());
    return;
  }
  startRoutine(ShowTips());
}

qv::Routine Tip::ShowTips() {
  for (;;) {
    for (const std::string& tip : tipPool) {
      // Looked up again for each tip, since the widget may vanish during the wait.
      if (qv::ui::Text* widget = text.get()) widget->text = tip;
      co_await qv::wait::seconds(displayTime);
    }
  }
}
