/*
 * Rounds, prints and checks data amounts, and splits a steady flow into exact steps whose
 * remainder waits for the next frame.
 */
#include "src/interaction/data_amount.h"

#include <cmath>

#include "engine/math/math.h"
#include "engine/platform/float_text.h"

namespace Interaktion {

float SnapToWhole(float value) {
  float whole = qv::roundHalfEven(value);
  return qv::approximately(value, whole) ? whole : value;
}

std::string WholeNumberText(float value) {
  if (!std::isfinite(value)) return std::to_string(qv::roundToInt(value));
  return std::to_string(static_cast<long long>(std::round(value)));
}

std::string FloatText(float value) { return qv::floatText(value); }

bool IsValidAmount(float value, float limit) { return std::isfinite(value) && value >= 0 && value <= limit; }

float DataFlow::step(float seconds, float unitsPerSecond) {
  double moved = double(seconds) * double(unitsPerSecond);
  if (!(moved > 0) || !std::isfinite(moved)) return 0;
  carried_ += moved;
  // At 100 units a second, a frame of 1/60 s moves 426.67 steps: 426 are returned as 1.6640625
  // units and the rest is carried.
  double steps = std::floor(carried_ / kQuantum);
  carried_ -= steps * kQuantum;
  return float(steps * kQuantum);
}

}  // namespace Interaktion
