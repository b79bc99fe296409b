/*
 * Turns a module type id into a new module object through a table of constructors and channel
 * counts. ModuleFactory looks the row up with ProfileOf and calls its function pointer. Rows are
 * found by position, not by their type field, so they must stay in type id order.
 */
#include "dyno/modules/ModuleProfiles.h"

#include "dyno/modules/Modules.h"

namespace talmik7 {

namespace {

// A constructor's address cannot be taken; each instance of this template is a plain function
// whose address fits the table's make field.
template <class T>
std::unique_ptr<pModule> Make(Cpu* cpu, std::uint8_t slot) {
  return std::make_unique<T>(cpu, slot);
}

}  // namespace

// clang-format off
const std::array<ModuleProfile, kModuleTypes> kModuleProfiles = {{
    {kModZero,   "ModZero",   "ModZero",      0, 0, 3, &Make<ModZero>},
    {kDrum,      "Drum",      "Drum",         0, 4, 0, &Make<Drum>},
    {kAtmo,      "Atmo",      "Atmo",         1, 0, 0, &Make<Atmo>},
    {kRpm,       "Rpm",       "Rpm",          0, 1, 0, &Make<Rpm>},
    {kPir,       "Pir",       "Pir",          0, 0, 0, &Make<Pir>},
    {kAfr,       "Afr",       "Afr",          1, 0, 0, &Make<Afr>},
    {kTrq,       "Trq",       "Trq",          1, 0, 0, &Make<Trq>},
    {kEtp,       "Etp",       "Etp",          1, 0, 0, &Make<Etp>},
    {kHrTrq,     "HrTrq",     "High Res Trq", 4, 0, 0, &Make<HrTrq>},
    {kAuxiliary, "Auxiliary", "Auxiliary",    4, 0, 0, &Make<Auxiliary>},
}};
// clang-format on

const ModuleProfile& ProfileOf(std::uint8_t typeId) { return kModuleProfiles[typeId < kModuleTypes ? typeId : 0]; }

std::unique_ptr<pModule> ModuleFactory(std::uint8_t typeId, Cpu* cpu, std::uint8_t slot) {
  return ProfileOf(typeId).make(cpu, slot);
}

}  // namespace talmik7
