// The readout of the bar gauges and trend charts: the same readout as the
// round gauge's under the names those gauges use.
#pragma once

#include "gauges/G7SegDisp.h"

namespace talmik7 {

using DigitalDisp = TG7SegDisp;
using SingleDigit = Digit7Seg;

}  // namespace talmik7
