// The hardware check: connects to the dyno on the record's port, reads the
// dyno configuration files, finds the bus modules a run needs and fills the
// record with the channel table, the acquisition systems and the module
// information.
#pragma once

#include <cstdint>
#include <string>

#include "AcqContract.h"
#include "ChannelId.h"
#include "CryptData.h"

namespace talmik7 {

class Dive;
class THardware;
class TMakeRun;
struct AcqSystemList;

// The check's status bits are the export's (AcqContract.h).
namespace cardcheck {
inline constexpr std::uint8_t kDrumRevision = 2;
// Design speeds in this band read as this one.
inline constexpr float kDesignSpeedBandLow = 290.0f;
inline constexpr float kDesignSpeedBandHigh = 295.0f;
inline constexpr float kDesignSpeedInBand = 294.0f;
}  // namespace cardcheck

// The check itself; may throw (the export catches).
std::uint16_t CheckHardware(TMakeRun* run);

// Reads a dyno configuration file into the record (kept when the file
// cannot be opened) and tells whether it is valid. A design speed of 290
// to 295 reads as 294.
bool ReadDiveConfig(const std::string& path, ConfigRecordBytes& record);

// The acquisition systems the dyno object makes.
void BuildAcqSystemList(AcqSystemList& list);
void FreeAcqSystemList(AcqSystemList& list);

// The operator's choice of systems and analog channels, from the options.
void ApplyCheckedSystems();
void ApplyAnalogChecks(THardware* hardware);
bool ReadChannelChecked(ChannelId id);

bool BuildHardwareInfo(TMakeRun* run, const ConfigRecordBytes& config);
// Days since 30 December 1899; 0 when the box's clock text is not valid.
double ReadHardwareClock(Dive* dive);
// The same from a 14-character clock text ("00YYMMDDhhmmss").
double ClockTextToDateTime(std::string text);

}  // namespace talmik7
