/*
 * Gives acquisition systems the default answers for the virtual operations they do not override,
 * keeps the channels they own, and builds the registry path of their settings.
 */
#include "AcqSysType.h"

#include "ProgramFolder.h"

namespace talmik7 {

std::uint8_t AcqSysType::IsConnected() { return connected; }
std::uint8_t AcqSysType::IsReady() { return ready; }
std::uint8_t AcqSysType::GetTypeCode() { return typeCode; }
std::int16_t AcqSysType::GetStatus() { return status; }
std::int32_t AcqSysType::UpdateFromRun(TMakeRun*) { return 0; }
std::int32_t AcqSysType::Configure(QWidget*) { return 0; }
std::int32_t AcqSysType::Shutdown() { return 0; }

AcqSysType::~AcqSysType() { ClearChannels(); }

void AcqSysType::ClearChannels() {
  channels.clear();
  // clear() alone would keep the vector's capacity.
  channels.shrink_to_fit();
}

std::int32_t AcqSysType::AddChannel(const THWChannel* channel) { return AppendNumberedChannel(channels, channel); }

std::string AcqSysType::GetRegistryKey() const {
  const std::string program = platform::ProgramName();
  // Both names are path components, so a missing one gives no path at all.
  if (program.empty() || name.empty()) return {};
  return "\\Software\\Quendal Research Inc.\\" + program + "\\Acq Systems\\" + name;
}

}  // namespace talmik7
