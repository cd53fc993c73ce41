#pragma once
// A data terminal. The traitor downloads its data by holding the interact
// button, up to the match's carry limit; the security reads how much is left.
// One second after the last download step the terminal tells every client
// its remaining data, so the security sees a drop only after the traitor left.
#include <memory>
#include <string>

#include "src/interaction/data_amount.h"
#include "src/interaction/interagierbar.h"

namespace qv {
class World;
}

namespace Interaktion {

class Interakt_Sammel : public Interagierbar {
 public:
  // Scale of the charge progress, not a limit.
  static constexpr float maxAvailableData = 2000.0f;
  // Time between the last download step and the broadcast of the data left.
  static constexpr float kSyncDelay = 1.0f;

  // ---- set in scene data ----
  float AvailableData = 1000;
  float sammelSpeed = 50;  // units per second
  std::shared_ptr<const qv::Sprite> ButtonInteractMobile;

  float origAvailableData = 0;
  float lastUsedTimer = 0;

  float ladeFortschritt() const override { return 1 - AvailableData / maxAvailableData; }
  bool IstAufladbar() const override { return true; }
  void awake() override;
  void update() override;
  std::string GetHinweis(SpielerInterakt& player) override;
  std::shared_ptr<const qv::Sprite> GetImageForMobile(SpielerInterakt& player) override;
  // One download step.
  void InteraktionAufladen(SpielerInterakt& player) override;

  // What a client does with a received "RpcSyncAvailableData": the terminal
  // named collector keeps availableData. A name that is no terminal, or an
  // amount that is not finite, negative or more than the terminal holds (a
  // terminal only loses data), is refused with an error line. False when refused.
  static bool SyncAvailableData(qv::World& world, const std::string& collector, float availableData);

 private:
  DataFlow flow_;
};

}  // namespace Interaktion
