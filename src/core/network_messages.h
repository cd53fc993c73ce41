#pragma once
// Every message the two clients of a match exchange: the seven remote calls
// (method name on the wire, value types in order, delivery), the one state
// stream, and the names that networked creation and scene loading use. The
// senders and handlers of the Parts that own each call go through these.
#include <cstdint>
#include <functional>
#include <string>

#include "engine/net/objects/network_view.h"
#include "engine/net/objects/typed_call.h"

namespace NetworkMessages {

using qv::Delivery;
using qv::RemoteCallKind;

// Carried by the PlayerMessages scene object; sent by the master client.
inline constexpr RemoteCallKind<double> RpcStartSecurityCountdown{"RpcStartSecurityCountdown", Delivery::All};
// Carried by the sender's own player object.
inline constexpr RemoteCallKind<bool, std::string> RpcEndGame{"RpcEndGame", Delivery::All};
// Carried by the object whose head turns (the traitor or a crew member).
inline constexpr RemoteCallKind<bool> RpcSetHeadDir{"RpcSetHeadDir", Delivery::All};
// Carried by the traitor's player object.
inline constexpr RemoteCallKind<float> RpcUpdateDatenBestand{"RpcUpdateDatenBestand", Delivery::Others};
// Carried by the sender's own player object: terminal name, data left.
inline constexpr RemoteCallKind<std::string, float> RpcSyncAvailableData{"RpcSyncAvailableData", Delivery::All};
// Carried by the sender's own player object: device name.
inline constexpr RemoteCallKind<std::string> RpcUpdateLastInteractable{"RpcUpdateLastInteractable", Delivery::All};
// Carried by the sender's own player object: interactable name, progress.
inline constexpr RemoteCallKind<std::string, float> RpcInteragieren{"RpcInteragieren", Delivery::All};

// The state stream of the PlayerMessages scene object: SaboteurProgress, one
// 32-bit float, written only on the master client and read on the others.
// The object's NetworkView should carry "masterOnly": true.
void BindSaboteurProgressStream(qv::NetworkView& view, qv::Component* owner, std::function<float()> current,
                                std::function<void(float)> apply);

// Networked creation and scene loading.
inline constexpr const char* PlayerTemplate = "PlayerMultiplayer";
inline constexpr const char* PlayerCloneName = "PlayerMultiplayer(Clone)";
inline constexpr const char* StationScene = "SpaceStation";
inline constexpr const char* ReplayScene = "Replay";
inline constexpr int MainMenuSceneIndex = 0;
inline constexpr int StationSceneIndex = 2;

}  // namespace NetworkMessages
