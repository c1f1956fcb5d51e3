#pragma once

#include <orvanta/numbers.h>

namespace orvanta::server {

// Amounts are rounded to hundredths, halves away from zero, at every step;
// the rule lives in the core library so that till and server agree.
using orvanta::round2;

}  // namespace orvanta::server
