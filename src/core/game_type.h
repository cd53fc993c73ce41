/*
 * Gives each kind of game its own name as text; a value outside the enum gives "?".
 */
#pragma once

// What is being played.
enum class GameType { MultiplayerHost = 0, MultiplayerClient = 1, Tutorial = 2 };

inline const char* gameTypeName(GameType type) {
  switch (type) {
    case GameType::MultiplayerHost: return "MultiplayerHost";
    case GameType::MultiplayerClient: return "MultiplayerClient";
    case GameType::Tutorial: return "Tutorial";
  }
  return "?";
}
