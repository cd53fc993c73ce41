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

// What a device moves in one frame: whole steps of kQuantum units, the part of
// a step that a frame's time leaves over carried to the next frame. Totals of
// such amounts are exact (a float holds every multiple of the step up to 65536
// units), so a load ends on the same total whatever the frame rate; float sums
// of time x rate drift by hundredths of a unit over a load.
class DataFlow {
 public:
  static constexpr float kQuantum = 1.0f / 256;
  // The amount that unitsPerSecond moves in seconds; 0 for a rate or a time of
  // 0 or less.
  float step(float seconds, float unitsPerSecond);

 private:
  double carried_ = 0;  // below one step
};

}  // namespace Interaktion
