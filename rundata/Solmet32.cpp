// libSolmet32.so: library entry and the exported functions.
#include "Solmet32.h"

#include <memory>

#include "GenericIDList.h"
#include "LoadRun.h"
#include "SolmetOptions.h"
#include "Versioninfo.h"

using namespace talmik7;

namespace {

std::unique_ptr<TGenericIDList>& NameListHolder() {
  static std::unique_ptr<TGenericIDList> list;
  return list;
}

// Runs an export body; nothing thrown inside gets past the library's edge.
template <class F>
auto Guard(std::uint16_t onFailure, F body) noexcept -> std::uint16_t {
  try {
    return body();
  } catch (...) {
    return onFailure;
  }
}

}  // namespace

TGenericIDList& talmik7::LibraryIDList() {
  if (!NameListHolder()) NameListHolder() = std::make_unique<TGenericIDList>();
  IDList = NameListHolder().get();
  return *NameListHolder();
}

extern "C" {

TGenericIDList* IDList = nullptr;

std::int32_t InitSolmet32() {
  try {
    ReadSolmetOptions();
    LibraryIDList();
  } catch (...) {
  }
  return 0;
}

std::int32_t FreeSolmet32() {
  IDList = nullptr;
  NameListHolder().reset();
  return 0;
}

std::int32_t ClearDllData(TDllData* data) {
  if (data) data->ClearRuns();
  return 0;
}

std::int32_t ClearRunData(const char* /*path*/, TRunData* run) {
  if (run) run->Clear();
  return 0;
}

std::uint16_t CheckForRunFile(const char* path) {
  return Guard(SolmetResult::CannotOpen, [&] { return CheckRunFile(path); });
}

std::uint16_t LoadFileInfo(const char* path, TRunData* run) {
  if (!run) return SolmetResult::CannotOpen;
  return Guard(SolmetResult::CannotOpen, [&] { return LoadRunInfo(path, *run); });
}

std::uint16_t LoadFileData(const char* path, TRunData* run, TUnitList* units) {
  if (!run) return SolmetResult::CannotOpen;
  return Guard(SolmetResult::CannotOpen, [&] { return LoadRunData(path, *run, units); });
}

}  // extern "C"

// The version record of this library (Versioninfo.h).
extern "C" TALMIK7_EXPORT const talmik7::TVersionRecord* TalmikFileVersion() { return &talmik7::kBuildVersion; }
