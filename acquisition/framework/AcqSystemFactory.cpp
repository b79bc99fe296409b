// The factory of acquisition systems. Each type adds one row to the table as
// its class is built; a code without a row gets the null system.
#include "framework/AcqSystemFactory.h"

#include <array>

#include "breakout/ThetaAcqSysType.h"
#include "framework/AcqSystemList.h"
#include "framework/GenericAcqSysType.h"
#include "framework/NullAcqSysType.h"
#include "ftadc/FTAcqSysType.h"
#include "harley/HarleyScnrAcqSysType.h"
#include "obd/LinqordvAcqSysType.h"
#include "tuner/DPAcqSysType.h"
#include "tunevex/TunevexAcqSysType.h"
#include "wideband/WBAcqSysType.h"

namespace talmik7 {

namespace {

// A system of a class made from the owner alone.
template <class T>
std::unique_ptr<AcqSysType> Make(Cpu* owner, const AcqSystemEntry&) {
  return std::make_unique<T>(owner);
}

// A system that takes its whole entry.
template <class T>
std::unique_ptr<AcqSysType> MakeWithEntry(Cpu* owner, const AcqSystemEntry& entry) {
  return std::make_unique<T>(owner, &entry);
}

// A system on a port of its own, named in its entry.
template <class T>
std::unique_ptr<AcqSysType> MakeOnPort(Cpu* owner, const AcqSystemEntry& entry) {
  return std::make_unique<T>(owner, entry.Port());
}

struct SystemMaker {
  std::uint32_t code;
  std::unique_ptr<AcqSysType> (*make)(Cpu* owner, const AcqSystemEntry& entry);
};

constexpr std::array kSystemMakers = {
    SystemMaker{kAcqGeneric, &Make<GenericAcqSysType>},
    SystemMaker{kAcqFT, &MakeOnPort<FTAcqSysType>},
    SystemMaker{kAcqTheta, &MakeWithEntry<ThetaAcqSysType>},
    SystemMaker{kAcqTunevex3Usb, &Make<Tunevex3UsbAcqSysType>},
    SystemMaker{kAcqTunevexBMW, &Make<TunevexBMWAcqSysType>},
    SystemMaker{kAcqLinqordv, &Make<obd::LinqordvAcqSysType>},
    SystemMaker{kAcqWB, &Make<WBAcqSysType>},
    SystemMaker{kAcqDP, &Make<DPAcqSysType>},
    SystemMaker{kAcqHarleyScnr, &Make<HarleyScnrAcqSysType>},
};

}  // namespace

std::unique_ptr<AcqSysType> MakeAcqSystem(Cpu* owner, const AcqSystemEntry* entry) {
  if (entry != nullptr)
    for (const SystemMaker& maker : kSystemMakers)
      if (maker.code == entry->typeCode) return maker.make(owner, *entry);
  return std::make_unique<NullAcqSysType>(owner);
}

bool HasAcqSystemClass(std::uint32_t typeCode) {
  for (const SystemMaker& maker : kSystemMakers)
    if (maker.code == typeCode) return true;
  return false;
}

}  // namespace talmik7
