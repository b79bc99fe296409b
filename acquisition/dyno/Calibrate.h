// Torque-cell calibration: start, status and stop on a torque module's
// control, the zero reading, the span from a known mass, and the stored
// mass. The results live under the local machine's key, where the run
// preparation reads them for the next run.
#pragma once

#include <cstdint>

namespace talmik7 {

namespace calibrate {
enum Operation : std::uint32_t {
  kStart = 0,
  kStatus = 1,
  kStop = 3,
  kSpan = 4,
  kZero = 5,
  kReadMass = 6,
  kStoreMass = 7,
};
}  // namespace calibrate

double CalibrateTorqueCell(std::uint32_t operation, double value, std::uint32_t moduleIndex);

}  // namespace talmik7
