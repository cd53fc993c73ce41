#pragma once
// The rules of a match as the custom properties of its room: written once by
// the host when it creates the room, read back by every client on entry.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/net/protocol/value.h"
#include "src/core/gameplay_settings.h"

namespace RoomProperties {

inline constexpr const char* AllowedAccusations = "allowedAccusations";
inline constexpr const char* CarryLimit = "carryLimit";
inline constexpr const char* TimeLimit = "timeLimit";
inline constexpr const char* UploadGoal = "uploadGoal";
inline constexpr const char* BlueAmount = "blueAmount";
inline constexpr const char* GreenAmount = "greenAmount";
inline constexpr const char* YellowAmount = "yellowAmount";
inline constexpr const char* AllowHeadTurn = "allowHeadTurn";
inline constexpr const char* UploadWarnings = "uploadWarnings";
inline constexpr const char* PresetName = "presetName";
inline constexpr const char* TraitorOutfitIndex = "traitorOutfitIndex";
// Read by the service too: whether it seats spectators, and their delay.
inline constexpr const char* AllowSpectators = "allowSpectators";
inline constexpr const char* SpectatorDelay = "spectatorDelay";

// The number of traitor outfits, one per crew colour.
inline constexpr int32_t kOutfitCount = 3;

qv::net::Properties Build(const GameplaySettings& settings, int32_t traitorOutfitIndex);

struct Read {
  std::shared_ptr<GameplaySettings> settings;  // without roomName
  int32_t traitorOutfitIndex = 0;
  std::vector<std::string> errors;  // one per missing or mistyped property
  bool ok() const { return errors.empty(); }
};
// The record the properties describe. "uploadWarnings", "presetName",
// "allowSpectators" and "spectatorDelay" may be absent (the record's
// construction values stay); every other key must be there.
Read Parse(const qv::net::Properties& properties);

}  // namespace RoomProperties
