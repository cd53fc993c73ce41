/*
 * Shuffles the table's tips once, as a list of indices, and fills the text pool through that list,
 * so a change of language can swap the texts while each tip keeps its place. The order has to
 * exist before the first fill, because filling reads it. An endless routine then walks the pool
 * and shares its position with the language callback, which rewrites the tip on show without
 * waiting for the next turn.
 */
#include "src/ui/tip.h"

#include <utility>

#include "engine/core/world.h"
#include "src/localization/stringtable.h"

namespace {

std::vector<std::string> allTips(qv::World& world) {
  const TipsStrings& tips = Stringtable::Tips(world);
  // HeadTwist and Sprint are keyboard hints, not tips.
  return {tips.BlueHeadTwist(),   tips.ChangeColor(),     tips.CountCrew(),   tips.DontSprint(),
          tips.DownloadSpeed(),   tips.GreenWaitLonger(), tips.MoveBots(),    tips.PlayCrossPlatform(),
          tips.SecurityInspect(), tips.TraitorDontDownloadMuch(), tips.TraitorWalk(), tips.TraitorWindows(),
          tips.UploadWarnings()};
}

}  // namespace

void Tip::awake() {
  text = object().getComponent<qv::ui::Text>();
  order_.resize(allTips(world()).size());
  for (size_t i = 0; i < order_.size(); ++i) order_[i] = i;
  qv::Random& random = world().random();
  // The cast to int keeps an empty list harmless: the index starts at -1 and the loop does not
  // run, where an unsigned size would wrap.
  for (int i = int(order_.size()) - 1; i >= 1; --i) {
    int j = random.range(0, i + 1);
    std::swap(order_[size_t(i)], order_[size_t(j)]);
  }
  fillPool();
  Stringtable::OnLanguageChanged(*this, [this] {
    fillPool();
    if (qv::ui::Text* widget = text.get(); widget && shown_ < tipPool.size()) widget->text = tipPool[shown_];
  });
}

void Tip::fillPool() {
  const std::vector<std::string> all = allTips(world());
  tipPool.clear();
  for (size_t i : order_) tipPool.push_back(all[i]);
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
    for (shown_ = 0; shown_ < tipPool.size(); ++shown_) {
      if (qv::ui::Text* widget = text.get()) widget->text = tipPool[shown_];
      co_await qv::wait::seconds(displayTime);
    }
  }
}
