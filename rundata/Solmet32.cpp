// libSolmet32.so: library entry and the exported functions.
#include "Solmet32.h"

#include <memory>
#include <mutex>

#include "ExportGuard.h"
#include "Versioninfo.h"
#include "rundata/GenericIDList.h"
#include "rundata/LoadRun.h"
#include "rundata/SolmetOptions.h"

using namespace talmik7;

namespace {

// A local static is built on first use, so code that runs while other globals are still being
// initialised can already ask for it. The holder is read and changed only under NameListLock.
std::unique_ptr<TGenericIDList>& NameListHolder() {
  static std::unique_ptr<TGenericIDList> list;
  return list;
}

std::mutex& NameListLock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

// Builds the list on the first call, and again on the first call after FreeSolmet32, pointing
// IDList at the same object. The lock is released on return, so the reference must not be used
// once FreeSolmet32 has destroyed the list.
TGenericIDList& talmik7::LibraryIDList() {
  std::lock_guard g(NameListLock());
  if (!NameListHolder()) {
    NameListHolder() = std::make_unique<TGenericIDList>();
    IDList = NameListHolder().get();
  }
  return *NameListHolder();
}

extern "C" {

TGenericIDList* IDList = nullptr;

std::int32_t InitSolmet32() {
  GuardExport([] {
    // Seeding comes before reading, so that a first start finds the defaults it has just written.
    SeedSolmetDefaults();
    ReadSolmetOptions();
    LibraryIDList();
  });
  return 0;
}

std::int32_t FreeSolmet32() {
  GuardExport([] {
    std::lock_guard g(NameListLock());
    // Cleared before the list is destroyed, so that the exported pointer is not left on freed
    // memory.
    IDList = nullptr;
    NameListHolder().reset();
  });
  return 0;
}

std::int32_t ClearDllData(TDllData* data) {
  GuardExport([&] {
    if (data) data->ClearRuns();
  });
  return 0;
}

std::int32_t ClearRunData(const char* /*path*/, TRunData* run) {
  GuardExport([&] {
    if (run) run->Clear();
  });
  return 0;
}

std::uint16_t CheckForRunFile(const char* path) {
  return GuardExport(SolmetResult::CannotOpen, [&] { return CheckRunFile(path); });
}

std::uint16_t LoadFileInfo(const char* path, TRunData* run) {
  // The lambda dereferences run, so null has to be turned away first.
  if (!run) return SolmetResult::CannotOpen;
  return GuardExport(SolmetResult::CannotOpen, [&] { return LoadRunInfo(path, *run); });
}

std::uint16_t LoadFileData(const char* path, TRunData* run, TUnitList* units) {
  if (!run) return SolmetResult::CannotOpen;
  return GuardExport(SolmetResult::CannotOpen, [&] { return LoadRunData(path, *run, units); });
}

std::int32_t ReadLoadSettings(TLoadSettings* settings) {
  if (!settings) return 1;
  return GuardExport(1, [&] {
    *settings = ReadLoadSettingsNow();
    return 0;
  });
}

std::uint16_t LoadFileDataWith(const char* path, TRunData* run, TUnitList* units, const TLoadSettings* settings) {
  if (!run) return SolmetResult::CannotOpen;
  return GuardExport(SolmetResult::CannotOpen, [&] {
    // Null settings make this the same call as in LoadFileData.
    return settings ? LoadRunData(path, *run, units, *settings) : LoadRunData(path, *run, units);
  });
}

std::int32_t WarmLoadingThread(std::size_t heapBytes) {
  return GuardExport(1, [&] {
    WarmLoadThread(heapBytes);
    return 0;
  });
}

}  // extern "C"

// The version record of this library (Versioninfo.h).
extern "C" TALMIK7_EXPORT const talmik7::TVersionRecord* TalmikFileVersion() { return &talmik7::kBuildVersion; }
