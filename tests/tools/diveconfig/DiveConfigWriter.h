// Makes valid dyno configuration files: the plain record with its check
// value, scrambled.
#pragma once

#include <string>

#include "CryptData.h"

namespace talmik7::test {

// The file bytes of a valid record with these fields (the check field is set).
ConfigRecordBytes SealConfigRecord(const DiveConfigRecord& fields);
// Writes them; false when the file cannot be written.
bool WriteDiveConfigFile(const std::string& path, const DiveConfigRecord& fields);

// A typical dyno: serial 7001, over-speed stop and emergency brake, drum
// mass 2300 lb, circumference 10.0 ft, 4 tabs, design speed 200, model "248C".
DiveConfigRecord SampleDiveConfig();

}  // namespace talmik7::test
