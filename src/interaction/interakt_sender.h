#pragma once
// A transmitter: holding the interact button at it moves the traitor's
// carried data into the match's upload progress. Only the traitor can focus it.
#include <memory>
#include <string>

#include "src/interaction/data_amount.h"
#include "src/interaction/interagierbar.h"

namespace Interaktion {

class Interakt_Sender : public Interagierbar {
 public:
  // Below this many units before the next warning step the traitor is warned.
  static constexpr int kExposureWarningDistance = 200;

  // ---- set in scene data ----
  float sendSpeed = 10;  // units per second
  std::shared_ptr<const qv::Sprite> ButtonInteractMobile;

  // The whole match's upload progress, not that of one hold.
  float ladeFortschritt() const override;
  bool IstAufladbar() const override { return true; }
  std::string GetHinweis(SpielerInterakt& player) override;
  std::shared_ptr<const qv::Sprite> GetImageForMobile(SpielerInterakt& player) override;
  // One upload step.
  void InteraktionAufladen(SpielerInterakt& player) override;

 protected:
  bool KannInteragierenInternal(SpielerInterakt& player) override;

 private:
  // The line that counts down to the security's next warning, or "".
  std::string ExposureWarningLine(float uploaded, int nextStep) const;

  DataFlow flow_;
};

}  // namespace Interaktion
