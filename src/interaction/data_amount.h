#pragma once
// Data amounts as the devices count and show them: floats that snap to whole
// numbers when a step lands next to one, written without decimals.
#include <string>

namespace Interaktion {

// The nearest whole number (halves to the even one) when value is
// approximately equal to it, else value itself. Keeps full loads exact.
float SnapToWhole(float value);
// The amount rounded to a whole number, halves away from zero: "734".
std::string WholeNumberText(float value);
// The shortest text that reads back as the same float: "50", "12.5".
std::string FloatText(float value);
// A received amount that a device or a player may hold: finite and within 0..limit.
bool IsValidAmount(float value, float limit);

}  // namespace Interaktion
