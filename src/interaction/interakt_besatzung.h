#pragma once
// A crew member, and on the security's client the disguised traitor. The
// traitor presses the interact button at one to take on its appearance; the
// security presses it to accuse it of being the traitor.
#include <memory>
#include <string>

#include "engine/core/ref.h"
#include "engine/render/renderers.h"
#include "src/core/match_progress.h"
#include "src/crew/body_looks.h"
#include "src/interaction/interagierbar.h"

class BotAussehen;

namespace Interaktion {

class Interakt_Besatzung : public Interagierbar, public BodyLooks {
 public:
  static constexpr const char* kCorrectReason = EndReason::InteractCrewCorrect;

  // ---- set in scene data ----
  const BotAussehen* aussehen = nullptr;
  std::string soundKleidung = "clothes";  // clip played when the traitor changes clothes
  qv::Ref<qv::Renderer> MainRenderer;
  // Marks the traitor's player object on the security's client.
  bool istSaboteur = false;
  std::shared_ptr<const qv::Sprite> ButtonInteractMobile;

  // Outline set-up, shown only while focused; then the crew member's looks.
  void awake() override;
  std::string GetHinweis(SpielerInterakt& player) override;
  std::shared_ptr<const qv::Sprite> GetImageForMobile(SpielerInterakt&) override { return ButtonInteractMobile; }
  void Interagieren(SpielerInterakt& player, float progress) override;

  int looksRank() const override { return 0; }
  const BotAussehen* wornAppearance() const override { return aussehen; }
  qv::Renderer* bodyRenderer() const override { return MainRenderer.get(); }

 private:
  void AdoptAppearance(SpielerInterakt& player);
  void Beschuldigen();
};

}  // namespace Interaktion
