// Unit and channel names of a run data set in the current language.
#include "ExportGuard.h"
#include "Resource.h"

namespace talmik7 {

namespace {

// The name of the first float block of the loaded runs (runs in order, blocks
// in order) that carries the channel id; empty when none does.
std::string FloatChannelName(const TDllData& data, ChannelId id) {
  for (const auto& run : data.Runs) {
    if (!run) continue;
    for (const auto& block : run->Floats) {
      if (block && block->Id == id) return block->Name;
    }
  }
  return {};
}

}  // namespace

bool LoadUnitsStrings(TDllData* data) noexcept {
  if (data == nullptr) return false;
  return GuardExport(false, [&] {
    for (const auto& unit : data->Units) {
      if (!unit) continue;
      unit->longName = GetUnitString(unit->id, 0);
      unit->shortName = GetUnitString(unit->id, 1);
    }
    return !data->Units.empty();
  });
}

bool LoadChannelStrings(TDllData* data) noexcept {
  if (data == nullptr) return false;
  return GuardExport(false, [&] {
    const std::size_t count = data->DistinctIds.size();
    const TUnit* noneUnit = data->Units.empty() ? nullptr : data->Units[0].get();
    std::vector<std::string> names(count), withUnit(count), labels(count);

    for (std::size_t i = 0; i < count; ++i) {
      const ChannelId id = data->DistinctIds[i];
      const TUnit* unit = i < data->DistinctUnits.size() ? data->DistinctUnits[i] : nullptr;
      std::string plain;
      std::string shown;  // the name used together with a unit
      if (ChannelType::IsFloat(id)) {
        plain = FloatChannelName(*data, id);
        shown = plain;
        labels[i] = plain;
      } else {
        plain = GetChannelString(id, 0);
        shown = GetChannelString(id, 1);
        labels[i] = unit ? unit->shortName : std::string();
      }
      names[i] = std::move(plain);
      if (unit == nullptr || unit == noneUnit || unit->shortName == " ") {
        withUnit[i] = std::move(shown);
      } else {
        withUnit[i] = shown + " (" + unit->shortName + ")";
      }
    }

    data->ChannelNames = std::move(names);
    data->ChannelUnitNames = std::move(withUnit);
    data->ChannelShortNames = std::move(labels);
    return count > 0;
  });
}

}  // namespace talmik7
