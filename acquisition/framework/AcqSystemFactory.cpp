// The factory of acquisition systems: a table of the rows the sources add;
// a code without a row gets the null system.
#include "framework/AcqSystemFactory.h"

#include "framework/AcqSystemList.h"
#include "framework/NullAcqSysType.h"

namespace talmik7 {

namespace {

struct SourceRow {
  std::uint32_t typeCode;
  AcqSourceMaker make;
};

// Filled while the library's units are constructed, read after.
std::vector<SourceRow>& Rows() {
  static std::vector<SourceRow> rows;
  return rows;
}

AcqSourceMaker MakerOf(std::uint32_t typeCode) {
  for (const SourceRow& row : Rows())
    if (row.typeCode == typeCode) return row.make;
  return nullptr;
}

}  // namespace

AcqSourceRegistration::AcqSourceRegistration(std::uint32_t typeCode, AcqSourceMaker make) {
  if (make != nullptr) Rows().push_back({typeCode, make});
}

std::unique_ptr<AcqSysType> MakeAcqSystem(AcqRunFile* owner, const AcqSystemEntry* entry) {
  if (entry != nullptr)
    if (AcqSourceMaker make = MakerOf(entry->typeCode)) return make(owner, *entry);
  return std::make_unique<NullAcqSysType>(owner);
}

bool HasAcqSystemClass(std::uint32_t typeCode) { return MakerOf(typeCode) != nullptr; }

std::vector<std::uint32_t> RegisteredAcqSources() {
  std::vector<std::uint32_t> codes;
  for (const SourceRow& row : Rows()) codes.push_back(row.typeCode);
  return codes;
}

}  // namespace talmik7
