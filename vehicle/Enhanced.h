// The maker-enhanced parameters of the two maker families: per ECU type the
// set-up at Connect, halting, defining and starting the dynamically defined
// data packets (DPIDs), the mode $22 support check and request, the trouble
// codes, and the GM Class 2 VIN. Each operation dispatches on the current
// ECU type; the generic type does nothing.
#pragma once

#include <cstdint>

#include "vehicle/VehicleDb.h"

namespace arvil {

// Filters and periodic tester messages of FORD_CAN and GM_GMLAN (results not used).
int EnhancedConnectSetup();
int HaltDpids();
// Binds enhanced request groups to DPIDs (they are then no longer polled) and starts them.
void SetUpDpids();
int EnhancedSupportCheck(const ParamNode& p, std::uint32_t& count, std::uint8_t* responders);
int EnhancedRequest(const ParamNode& p);
int ReadCodesEnhanced(std::uint16_t* codes, std::uint8_t* count);
int ReadVinClass2(char* vin);
// One GM Class 2 data block by mode $3C; `capacity` in: room, out: bytes read.
int ReadBlockClass2(std::uint8_t block, std::uint8_t* buffer, std::uint32_t* capacity);

}  // namespace arvil
