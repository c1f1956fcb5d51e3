#pragma once

#include <cmath>

namespace orvanta::server {

// Rounds an amount to hundredths, halves away from zero. The small nudge
// absorbs binary representation error (1.005 is stored as 1.00499999...).
inline double round2(double value) {
  const double scaled = value * 100.0;
  const double nudged = scaled + (scaled >= 0 ? 1e-7 : -1e-7);
  return std::round(nudged) / 100.0;
}

}  // namespace orvanta::server
