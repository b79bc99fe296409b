// The conditions line the main window composes for each run before the data
// export: weather, correction factor and the selected gear's ratio.
#pragma once

#include <string>

namespace talmik7 {

class TDllData;
class TRunData;

// "<file>: <temperature> <unit> <pressure> <unit> Humidity: <n> % <factor>:
// <CF> Average Gear Ratio: <ratio or N/A>", numbers as the class library
// writes them. `factorName` is the graph's correction-factor name (" " when
// none).
std::string ExportConditionsLine(const TRunData& run, const TDllData& data, const std::string& factorName);

}  // namespace talmik7
