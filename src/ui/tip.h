#pragma once
// Cycles the gameplay tips on a text widget, each for displayTime seconds, in
// an order shuffled once when the component wakes. The texts are taken from the
// table in force at that moment and kept, so a later change of language does
// not change the pool.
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
  qv::Routine ShowTips();
};
