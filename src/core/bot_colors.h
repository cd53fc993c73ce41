#pragma once
// The crew colours, shared by appearances, the replay and the display.
enum class BotColors { Blue = 0, Green = 1, Yellow = 2 };
