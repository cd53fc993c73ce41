/*
 * Reads the standard clocks: the steady one for seconds since construction, the system one for UTC
 * milliseconds since 1970.
 */
#include "engine/core/time.h"

namespace qv {

double SystemClock::realSeconds() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

int64_t SystemClock::utcMilliseconds() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace qv
