#include "DiveConfigWriter.h"

#include <fstream>

#include "ByteIO.h"

namespace talmik7::test {

ConfigRecordBytes SealConfigRecord(const DiveConfigRecord& fields) {
  ConfigRecordBytes plain = fields.ToPlain();
  PutU32(plain.data() + DiveConfigRecord::kCheckOffset, ConfigRecordCheck(plain));
  CryptData().Encode(plain);
  return plain;
}

bool WriteDiveConfigFile(const std::string& path, const DiveConfigRecord& fields) {
  const ConfigRecordBytes bytes = SealConfigRecord(fields);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  return static_cast<bool>(out);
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
