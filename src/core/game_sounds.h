#pragma once
// The engine's clips that the game plays for what a person does and learns:
// a press of a button, the match won or lost, an accusation of the wrong
// crew member. Steps and devices name their clips in scene data.
namespace GameSounds {
inline constexpr const char* kClick = "click";
inline constexpr const char* kWin = "success";
inline constexpr const char* kLoss = "failure";
inline constexpr const char* kWrongAccusation = "beepLow";
}  // namespace GameSounds
