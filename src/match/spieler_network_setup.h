#pragma once
// The per-player component of a player object, on both clients. On the client
// that owns it, it makes the object the local player and waits for the match;
// on the other client it sees the other player arrive and, once the local
// player is ready, has the match controller start the match. It also carries
// the end of the match ("RpcEndGame") and the terminals' remaining data
// ("RpcSyncAvailableData"), since each player object is a networked object
// that both clients share.
#include <memory>
#include <string>

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/core/routine.h"
#include "engine/core/scene_object.h"
#include "src/crew/body_looks.h"
#include "src/match/player_messages.h"

namespace qv {
class Camera;
class NetworkView;
class Renderer;
struct Sprite;
}  // namespace qv
class BotAussehen;

class SpielerNetworkSetup final : public qv::Component, public BodyLooks {
 public:
  // ---- fields, in the game's order ----
  qv::Ref<qv::Camera> FirstPersonCharacterCamera;
  const BotAussehen* aussehenKap = nullptr;  // the security's appearance, may be absent
  qv::Ref<qv::Renderer> MainRenderer;
  qv::Ref<qv::SceneObject> CanvasOverlay;
  bool spielVorbei = false;
  bool localPlayerSetupFertig = false;
  std::shared_ptr<const qv::Sprite> ButtonInteractMobile;

  // The local player object of the world, or null.
  static qv::SceneObject* meinPlayer(qv::World& world);
  // The component on the local player object, or null.
  static SpielerNetworkSetup* local(qv::World& world);
  qv::Camera* PlayerCamera() const { return FirstPersonCharacterCamera.get(); }

  // Enables the local player and its role (the match has started).
  void SpielKannStarten();
  void SaboteurWerden(bool own);
  void KapitanWerden(bool own);

  // ---- end of the match ----
  void CmdEndGame(bool traitorWon, const std::string& reason);
  // The handler: the other client's claim is checked against this client's
  // match first (refused, or held up to kClaimWaitSeconds for it to agree).
  void RpcEndGame(bool traitorWon, const std::string& reason);
  static constexpr double kClaimWaitSeconds = 3;
  // The result text: headline, a line break, the reason's line.
  static std::string ResultText(qv::World& world, bool traitorWon, const std::string& reason);
  // Shows it on "TextGewonnen", in the language in force from then on.
  static void ShowResult(qv::World& world, bool traitorWon, const std::string& reason);

  void RpcSyncAvailableData(const std::string& collector, float availableData);

  // The match start: the other player's role, given on this (remote) object.
  bool isMine() const;

  void awake() override;
  void start() override;

  // The looks the hair selection finds here, ranked after a crew interaction's:
  // on the host the security's appearance, elsewhere the traitor's outfit.
  int looksRank() const override { return 1; }
  const BotAussehen* wornAppearance() const override;
  qv::Renderer* bodyRenderer() const override;

 private:
  void LocalSetup();
  qv::Routine ArrivalRoutine();
  // A spectator's: once both players are there, the watched match starts.
  qv::Routine WatchedArrival();
  qv::Routine AllesStoppen();
  using EndClaim = PlayerMessages::EndClaim;
  EndClaim claimStands(bool traitorWon, const std::string& reason) const;
  bool overHere() const;  // this client's match has ended
  qv::Routine AwaitAgreement(bool traitorWon, std::string reason);
  void RefuseEnd(bool traitorWon, const std::string& reason);
  // An end message taken: interaction stops, the result shows, the room is left.
  void EndGame(bool traitorWon, const std::string& reason);
  void HideBody();
  void BecomeObstacle();
  void bindView();

  qv::Ref<qv::NetworkView> view_;
  bool claimHeld_ = false;
};
