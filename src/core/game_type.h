#pragma once

// What is being played.
// Spectator: watching another pair's match, without a player of its own.
enum class GameType { MultiplayerHost = 0, MultiplayerClient = 1, Tutorial = 2, Spectator = 3 };

inline const char* gameTypeName(GameType type) {
  switch (type) {
    case GameType::MultiplayerHost: return "MultiplayerHost";
    case GameType::MultiplayerClient: return "MultiplayerClient";
    case GameType::Tutorial: return "Tutorial";
    case GameType::Spectator: return "Spectator";
  }
  return "?";
}
