// The fuel types the air/fuel channel is read against: four built-in fuels
// and the operator's own, each with a stoichiometric ratio and the lowest
// and highest ratio of its display range.
//
// The list is kept in "fuels.afr": no header, one 57-byte record per fuel in
// list order (33 name bytes, NUL-padded, then the stoichiometric, minimum
// and maximum ratio as little-endian doubles). The user data folder holds the
// operator's copy; the program folder's copy is read while there is none.
//
// One list lives in the process (the fuel editor's), reached through
// TheFuelList(); the run configuration dialog and the make-run screen read
// it through its 1-based getters.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace talmik7 {

struct FuelType {
  static constexpr std::size_t kNameSize = 33;  // NUL-terminated
  static constexpr std::size_t kNameMax = 31;   // characters kept
  std::array<char, kNameSize> name{};
  double stoic = 0.0;
  double min = 0.0;
  double max = 0.0;

  // The name is cut to 31 characters and NUL-padded.
  static FuelType Make(std::string_view name, double stoic, double min, double max);
  std::string Name() const;
  void SetName(std::string_view text);
  bool operator==(const FuelType&) const = default;
};

inline constexpr std::size_t kFuelRecordSize = 57;
inline constexpr std::size_t kBuiltInFuelCount = 4;
inline constexpr const char* kFuelFileName = "fuels.afr";
// An operator's fuel gets a display range from its stoichiometric ratio.
inline constexpr double kFuelMinShare = 0.7;
inline constexpr double kFuelMaxShare = 1.25;

// Gasoline, Alcohol, Diesel and LPG.
std::vector<FuelType> DefaultFuels();

// The file's bytes of a list.
std::string FuelFileBytes(const std::vector<FuelType>& fuels);
// Reads records up to the end of the bytes into `out`; false when the last
// record is cut short (the complete ones before it are kept).
bool ParseFuelFile(std::string_view bytes, std::vector<FuelType>& out);

// The leading decimal number of a text ('.' as decimal point whatever the
// locale, leading blanks skipped, what follows ignored); 0 without one.
double LeadingNumber(std::string_view text);

class TFuelList {
 public:
  enum class LoadResult {
    Loaded,     // the file's fuels, or the built-in ones for a short file
    NoFile,     // no file: the built-in fuels
    ReadError,  // cut short inside a record: the built-in fuels
    OpenError,  // there but unreadable: the built-in fuels
  };

  TFuelList();

  // Reads `path`. Whatever happens the list holds at least the built-in
  // fuels afterwards; `error` names the failing call for OpenError.
  LoadResult Load(const std::string& path, std::string* error = nullptr);
  // Replaces `path` in one step (a new file renamed over the old): the old
  // file stays whole when any write fails. 0, or the failing call's errno.
  int Save(const std::string& path);
  // The list differs from what was last loaded or saved.
  bool Changed() const;

  // Where the operator's list is kept, and the file read at start-up.
  static std::string UserFile();
  static std::string StartupFile();

  const std::vector<FuelType>& Fuels() const { return fuels_; }
  std::vector<FuelType>& Fuels() { return fuels_; }
  void SetFuels(std::vector<FuelType> fuels) { fuels_ = std::move(fuels); }
  void LoadDefaultFuels() { fuels_ = DefaultFuels(); }

  // Getters by 1-based fuel number: a number above the count reads fuel 1;
  // a number below 1 has no fuel.
  std::int32_t GetAFTypeCount() const { return static_cast<std::int32_t>(fuels_.size()); }
  const FuelType* Fuel(int number) const;
  std::optional<std::string> GetAFRName(int number) const;
  // The name the operator reads: a built-in fuel's in the language in use
  // ("Benzin"), an own fuel's as it was typed. Stored choices keep GetAFRName.
  std::optional<std::string> DisplayName(int number) const;
  std::optional<double> GetStoic(int number) const;
  std::optional<double> GetAFRMin(int number) const;
  std::optional<double> GetAFRMax(int number) const;

 private:
  std::vector<FuelType> fuels_;
  std::string stored_;  // the bytes last read or written
};

// The process's fuel list.
TFuelList& TheFuelList();
// Start-up: loads the list from StartupFile() and tells the operator of a
// damaged file (then the built-in fuels are used).
void LoadFuelTypesAtStartup();
// Saves a list to UserFile(); a failure is shown naming the file. True
// when the file holds the list.
bool SaveFuelTypes(TFuelList& list);

}  // namespace talmik7
