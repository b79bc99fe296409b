// Bringing a run file into a TRunData: the check, the header pass and the
// data pass of MH70x files, the common time base and the channel list.
// The exported functions of Solmet32.h call these inside their guard.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "Graphinfo.h"
#include "Solmet32.h"
#include "rundata/BlockDecoding.h"

namespace talmik7 {

// A run holds fewer points than this on its common time base.
inline constexpr std::uint32_t kMaxPoints = 16384;
inline constexpr double kBaseTimeStep = 0.02;  // seconds

std::uint16_t CheckRunFile(const char* path);
std::uint16_t LoadRunInfo(const char* path, TRunData& run);
std::uint16_t LoadRunData(const char* path, TRunData& run, TUnitList* units);
// The same with the settings read once for a batch of loads.
std::uint16_t LoadRunData(const char* path, TRunData& run, TUnitList* units, const TLoadSettings& settings);
// What a load reads from the settings, read now.
TLoadSettings ReadLoadSettingsNow();
// Makes ready on the calling thread what its first load would pay for.
void WarmLoadThread(std::size_t heapBytes);

// The passes over a file image of an MH70x run; the run already holds its tag line.
std::uint16_t ReadMH70Header(std::span<const std::uint8_t> image, TRunData& run);
// The data pass, its drum blocks decoded with the load's drum tab window;
// when drumBlocks is given, it receives the position (after the kind byte) of
// each drum block that gave the run a drum, in order.
std::uint16_t ReadMH70Data(std::span<const std::uint8_t> image, TRunData& run, TDrumTabWindow& drumTabWindow,
                           std::vector<std::size_t>* drumBlocks = nullptr);
// Drops the drums that hold no pulses.
void RemoveEmptyDrums(TRunData& run);

// Lays out the common time base: TimeStep = 0.02 s doubled until the longest
// block fits in fewer than kMaxPoints points. False (no points) when the
// time of a point would lie beyond what a channel value can hold: the times
// of the file are absurd.
bool LayOutTimeBase(TRunData& run);
// Rebuilds the channel list from the run's data blocks and the load's options.
void BuildChannelList(TRunData& run, const TSolmetOptions& options);

}  // namespace talmik7
