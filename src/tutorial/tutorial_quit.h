#pragma once
// The tutorial's exit: the security guard at the far end. Pressing once at
// the guard, once the tutorial has unlocked it, finishes the tutorial.
#include <memory>
#include <string>

#include "src/interaction/interagierbar.h"

namespace qv {
struct Sprite;
}

class TutorialQuit final : public Interaktion::Interagierbar {
 public:
  std::shared_ptr<const qv::Sprite> ButtonInteractMobile;

  std::string GetHinweis(Interaktion::SpielerInterakt& player) override;
  std::shared_ptr<const qv::Sprite> GetImageForMobile(Interaktion::SpielerInterakt& player) override {
    return ButtonInteractMobile;
  }
  // Whatever the step, the tutorial counts as finished.
  void Interagieren(Interaktion::SpielerInterakt& player, float progress) override;
};
