/*
 * Hands sealing and writing to the simulator's setup code, turning its zero result into true, and
 * supplies a filled-in record that callers can use as it is or change field by field.
 */
#include "DiveConfigWriter.h"

#include "SimDynoSetup.h"

namespace talmik7::test {

ConfigRecordBytes SealConfigRecord(const DiveConfigRecord& fields) { return sim::SealConfigRecord(fields); }

bool WriteDiveConfigFile(const std::string& path, const DiveConfigRecord& fields) {
  return sim::WriteConfigFile(path, fields) == 0;
}

DiveConfigRecord SampleDiveConfig() {
  DiveConfigRecord d;
  d.serialNumber = 7001;
  d.options = DiveConfigRecord::kOptionOverSpeedStop | DiveConfigRecord::kOptionEBrake;
  d.drumMass = 2300.0f;
  d.drumCircumference = 10.0f;
  d.drumConstant = 1.0f;
  d.designSpeed = 200.0f;
  d.drumFactors = {1.0f, 0.0f, 0.0f, 0.0f};
  d.tabs = 4;
  d.drumDoubles = {0.0, 0.0, 0.0};
  d.model = "248C";
  return d;
}

}  // namespace talmik7::test
