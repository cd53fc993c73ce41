#pragma once
// The player's interaction driver. On the local player's own object it casts
// a ray from the first-person camera every frame, focuses the interactable it
// hits, shows its hint and touch-button picture, and turns the interact button
// into interactions: held on a chargeable object it runs the object's step
// here; pressed on a press-once object it asks every client to perform it.
// On both clients it holds the player's role, carried data and the device
// held last, kept in step by remote calls.
#include <memory>
#include <string>

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/core/scene_object.h"
#include "engine/render/renderers.h"
#include "engine/ui/image.h"

namespace qv {
class NetworkView;
}

namespace Interaktion {

class Interagierbar;

class SpielerInterakt : public qv::Component {
 public:
  static constexpr const char* inputInteract = "Interact";
  // The mesh that player and crew bodies draw.
  static constexpr const char* kBodyMesh = "body";

  // ---- set in scene data or by the player setup ----
  // Carriers that are not players never drive interaction outside the tutorial.
  bool isBot = false;
  float Reichweite = 3;         // length of the focus ray, metres
  float raycastVersatz = 0.5f;  // how far ahead of the camera the ray starts
  // Handed over by the in-match display when the match starts.
  qv::Ref<qv::ui::Image> InteragierButtonMobileImage;
  bool interagierButtonSichtbar = false;
  // Scene-object name of the chargeable device held most recently.
  std::string LastInteractable;
  bool istSaboteur = false;
  // The body renderer that appearance changes go to; set by the player setup.
  qv::Ref<qv::Renderer> MainRenderer;
  qv::Ref<qv::SceneObject> myCamera;
  qv::Ref<Interagierbar> letztesFocusObj;
  // Cleared at the end of the match: the driver stops.
  bool canInteract = true;
  bool syncData = false;

  float currentData() const { return currentData_; }
  // Stores the carried amount and shows its whole part on the display.
  void setCurrentData(float data);

  // This player's object is the local player's own on this client.
  bool IstEigenerSpieler() const;

  // ---- remote calls ----
  void CmdInteragieren(const std::string& inter, float progress);
  void RpcInteragieren(const std::string& inter, float progress);
  void CmdUpdateLastInteractable(const std::string& lastInteractable);
  void RpcUpdateLastInteractable(const std::string& lastInteractable);
  void RpcUpdateDatenBestand(float data);
  // Tells the other client the carried amount after a download or upload step
  // (nothing in the tutorial).
  void SendDatenBestand();

  void awake() override;
  void update() override;

 private:
  void FindCameraAndBody();
  qv::NetworkView* view() const;
  // The object of the first collider on the focus ray, or null.
  qv::SceneObject* CastFocusRay(const qv::SceneObject& camera) const;
  void Unfocus();
  void MoveFocusTo(Interagierbar& target);
  void ShowTouchButton(Interagierbar& target);
  void HideTouchButton();
  void DriveInteraction(Interagierbar& target);
  // The security, whose object carries this, accused the traitor: this
  // client's own player.
  void TraitorAccusedHere();

  float currentData_ = 0;
  bool warnedNoCamera_ = false;
  bool traitorAccusationReceived_ = false;  // on the traitor's client, by the security's object
};

}  // namespace Interaktion
