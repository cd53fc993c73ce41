#pragma once
// Cycles the gameplay tips on a text widget, each for displayTime seconds, in
// an order shuffled once when the component wakes. A change of language
// rewrites the pool in the same order and the tip on show at once.
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/core/routine.h"
#include "engine/ui/text.h"

class Tip : public qv::Component {
 public:
  qv::Ref<qv::ui::Text> text;
  float displayTime = 4;  // seconds
  std::vector<std::string> tipPool;

  void awake() override;
  void start() override;

 private:
  void fillPool();
  qv::Routine ShowTips();

  std::vector<size_t> order_;  // the shuffled order, as indices into the table's tips
  size_t shown_ = 0;           // the pool's tip on show
};
