#include "dyno/modules/Module.h"

#include <string>

#include "ByteIO.h"
#include "Clock.h"
#include "RunFileFormat.h"
#include "UserPrompt.h"
#include "dyno/Cpu.h"
#include "dyno/modules/ModuleProfiles.h"

namespace talmik7 {

namespace {

constexpr int kIdentityTries = 3;
constexpr std::uint32_t kIdentityWaitMs = 1;
// The run-data library finds the weather module among the identities of
// the run file's trailer by these types.
static_assert(kAtmo == runfile::ModuleIdentity::kAtmoType && kEtp == runfile::ModuleIdentity::kEtpType);

}  // namespace

void pModule::QueryIdentity() {
  identityAnswered_ = true;
  if (slot_ == 0 || cpu_ == nullptr) {
    typeId_ = 0;
    revision_ = 0;
    return;
  }
  for (int i = 0; i < kIdentityTries; ++i) {
    // A reply that did not come is no identity (type 0 is one): the query
    // is asked again on a cleared line, and a module that never answers
    // leaves the slot unknown.
    const std::optional<std::uint16_t> reply = cpu_->AskModule(slot_, Cpu::kModuleQuery);
    if (!reply) {
      identityAnswered_ = false;
      typeId_ = 0;
      revision_ = 0;
      return;
    }
    typeId_ = static_cast<std::uint8_t>(*reply);
    revision_ = static_cast<std::uint8_t>(*reply >> 8);
    platform::Sleep(kIdentityWaitMs);
    if (typeId_ < kModuleTypes) return;
  }
  // Still unknown: the slot counts as the box's own (the revision stays).
  typeId_ = 0;
}

Module::Module(Cpu* cpu, std::uint8_t slot, std::uint8_t classTypeId) : pModule(cpu, slot) {
  QueryIdentity();
  const ModuleProfile& profile = ProfileOf(classTypeId);
  // A module that did not answer is not told to mismatch: the connection
  // fails as one the box did not answer.
  if (identityAnswered_ && typeId_ != classTypeId)
    platform::MessageBox("DLL Error @ID: " + std::string(profile.displayName), "Quendal Reaserch", platform::MB_OK);
  if (cpu_) cpu_->AddSlotChannels(slot_, profile.analog, profile.timer, profile.bus);
}

bool Module::WriteIdentity() {
  ByteWriter w(runfile::ModuleIdentity::kSize);
  runfile::ModuleIdentity{slot_, typeId_, revision_}.Write(w);
  return WriteBytes(w.Size(), w.Buffer().data());
}

bool Module::WriteBytes(std::size_t count, const void* bytes) {
  return cpu_ != nullptr && cpu_->RunFile().Write(bytes, count);
}

bool Module::ReadBytes(std::size_t count, void* buffer) {
  return cpu_ != nullptr && cpu_->RunFile().ReadConfig(buffer, count);
}

std::uint32_t Module::BusCommand(int slot, const bus::Call& call) {
  return cpu_ ? bus::Send(*cpu_, slot_, slot, call) : 0;
}

}  // namespace talmik7
