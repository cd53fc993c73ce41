#include "src/interaction/data_amount.h"

#include <charconv>
#include <cmath>

#include "engine/math/math.h"

namespace Interaktion {

float SnapToWhole(float value) {
  float whole = qv::roundHalfEven(value);
  return qv::approximately(value, whole) ? whole : value;
}

std::string WholeNumberText(float value) {
  if (!std::isfinite(value)) return std::to_string(qv::roundToInt(value));
  return std::to_string(static_cast<long long>(std::round(value)));
}

std::string FloatText(float value) {
  char buffer[32];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

bool IsValidAmount(float value, float limit) { return std::isfinite(value) && value >= 0 && value <= limit; }

}  // namespace Interaktion
