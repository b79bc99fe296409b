/*
 * Keeps the fuel list in memory and converts it to and from a file of fixed-size records.
 * TFuelList holds the fuels together with stored_, the bytes they are compared with to detect
 * changes; Load and a successful Save set it, and Changed encodes the fuels again to compare.
 * Lookups take numbers starting at 1 and go through Fuel. At startup the operator's file is
 * preferred to the shipped one, while saving goes to the operator's file. The built-in fuels must
 * stay first, since DisplayName recognises them by position.
 */
#include "config/FuelTypes.h"

#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "FileOps.h"
#include "Paths.h"
#include "ProgramFolder.h"
#include "Resource.h"
#include "UserPrompt.h"

namespace talmik7 {

namespace {

// PutDouble and GetDouble copy memory as it is, so the machine's byte order becomes the file's.
static_assert(std::endian::native == std::endian::little, "the fuel file keeps little-endian doubles");
// A record is the name and three doubles with no padding: 33 + 3 * 8 = 57 bytes.
static_assert(FuelType::kNameSize + 3 * sizeof(double) == kFuelRecordSize);

constexpr mode_t kFileMode = 0644;

void PutDouble(std::string& out, double v) {
  char bytes[sizeof v];
  std::memcpy(bytes, &v, sizeof v);
  out.append(bytes, sizeof v);
}

// Copies instead of casting the pointer, because the numbers start 33 bytes into a record and need
// not be aligned for a double.
double GetDouble(const char* at) {
  double v = 0.0;
  std::memcpy(&v, at, sizeof v);
  return v;
}

}  // namespace

FuelType FuelType::Make(std::string_view name, double stoic, double min, double max) {
  FuelType f;
  f.SetName(name);
  f.stoic = stoic;
  f.min = min;
  f.max = max;
  return f;
}

// The bounded length keeps the read inside the array even if it holds no NUL.
std::string FuelType::Name() const { return std::string(name.data(), ::strnlen(name.data(), name.size())); }

void FuelType::SetName(std::string_view text) {
  // Clears what a longer old name would leave behind. The whole array goes into the file and into
  // the comparison in Changed, so leftovers would count as a difference.
  name.fill('\0');
  const std::size_t n = std::min(text.size(), kNameMax);
  std::copy_n(text.data(), n, name.data());
}

// The order is fixed, as DisplayName pairs each position with a string number. The limits are
// about 0.7 and 1.25 times the stoic value, rounded: 14.7 gives 10.29 and 18.375, kept as 10.3 and
// 18.4.
std::vector<FuelType> DefaultFuels() {
  return {FuelType::Make("Gasoline", 14.7, 10.3, 18.4), FuelType::Make("Alcohol", 6.4, 4.5, 8.0),
          FuelType::Make("Diesel", 14.5, 10.2, 18.1), FuelType::Make("LPG", 15.5, 10.9, 19.4)};
}

// Writes no header or count, so an empty list gives an empty string. Equal lists give equal bytes,
// on which Changed relies.
std::string FuelFileBytes(const std::vector<FuelType>& fuels) {
  std::string out;
  out.reserve(fuels.size() * kFuelRecordSize);
  for (const FuelType& f : fuels) {
    out.append(f.name.data(), f.name.size());
    PutDouble(out, f.stoic);
    PutDouble(out, f.min);
    PutDouble(out, f.max);
  }
  return out;
}

// Appends to out, so the caller clears it first. A short last record gives false but leaves the
// whole ones in place: 124 bytes yield two fuels, then 10 bytes too few for a third. Empty input
// is valid and yields none.
bool ParseFuelFile(std::string_view bytes, std::vector<FuelType>& out) {
  for (std::size_t at = 0; at < bytes.size(); at += kFuelRecordSize) {
    if (bytes.size() - at < kFuelRecordSize) return false;
    FuelType f;
    // The name is the text up to the first NUL of its 33 bytes.
    f.SetName(std::string_view(bytes.data() + at, ::strnlen(bytes.data() + at, FuelType::kNameSize)));
    const char* numbers = bytes.data() + at + FuelType::kNameSize;
    f.stoic = GetDouble(numbers);
    f.min = GetDouble(numbers + sizeof(double));
    f.max = GetDouble(numbers + 2 * sizeof(double));
    out.push_back(f);
  }
  return true;
}

// Reads the number at the start of the text and ignores what follows: " 14.7 afr" gives 14.7 and
// "1e5" gives 1. Text without a leading number gives 0.0, which callers cannot tell from a real
// zero.
double LeadingNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  const char* first = text.data() + i;
  const char* last = text.data() + text.size();
  bool negative = false;
  if (first != last && (*first == '+' || *first == '-')) {
    negative = *first == '-';
    ++first;
  }
  // Digits and one decimal point only: no "inf", "nan" or exponent tricks.
  if (first == last || !(std::isdigit(static_cast<unsigned char>(*first)) || *first == '.')) return 0.0;
  double v = 0.0;
  // from_chars expects a decimal point whatever the locale. A lone "." or a value out of range
  // ends as 0.0.
  const auto r = std::from_chars(first, last, v, std::chars_format::fixed);
  if (r.ec != std::errc() || !std::isfinite(v)) return 0.0;
  return negative ? -v : v;
}

// ---------------------------------------------------------------------------

TFuelList::TFuelList() : fuels_(DefaultFuels()), stored_(FuelFileBytes(fuels_)) {}

TFuelList::LoadResult TFuelList::Load(const std::string& path, std::string* error) {
  fuels_.clear();
  std::string bytes;
  const int err = platform::ReadWholeFile(path, bytes);
  // A missing file is a normal first start, so it has its own result and no error text.
  if (err == ENOENT) {
    LoadDefaultFuels();
    stored_ = FuelFileBytes(fuels_);
    return LoadResult::NoFile;
  }
  if (err != 0) {
    if (error != nullptr) *error = std::strerror(err);
    LoadDefaultFuels();
    // Nothing is stored over a file that could not be read unless the
    // operator changes the list.
    stored_ = FuelFileBytes(fuels_);
    return LoadResult::OpenError;
  }
  const bool whole = ParseFuelFile(bytes, fuels_);
  // The built-in fuels are expected at the front, so a list too short to hold them is not used. A
  // whole but short file still returns Loaded, with the defaults in place.
  const bool used = whole && fuels_.size() >= kBuiltInFuelCount;
  if (!used) LoadDefaultFuels();
  // Keeps the file's own bytes, not a new encoding. If a name field holds other bytes after its
  // NUL, the list therefore counts as changed right after loading.
  stored_ = used ? bytes : FuelFileBytes(fuels_);
  return whole ? LoadResult::Loaded : LoadResult::ReadError;
}

int TFuelList::Save(const std::string& path) {
  const std::string bytes = FuelFileBytes(fuels_);
  std::error_code ec;
  // The folder may not exist before the first save. The error code is not examined; the result
  // comes from ReplaceFile.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  const int err = platform::ReplaceFile(path, bytes.data(), bytes.size(), kFileMode);
  // Updated only on success, so after a failed save Changed still reports the difference.
  if (err == 0) stored_ = bytes;
  return err;
}

// Compares contents, not edits: a stoic value changed from 14.7 to 14.8 and back counts as
// unchanged.
bool TFuelList::Changed() const { return FuelFileBytes(fuels_) != stored_; }

std::string TFuelList::UserFile() { return platform::UserDataFolder() + "/" + kFuelFileName; }

std::string TFuelList::StartupFile() {
  const std::string user = UserFile();
  struct stat st {};
  if (::stat(user.c_str(), &st) == 0) return user;
  return platform::ShippedFile(kFuelFileName);
}

// With five fuels, 5 gives the last one, 6 falls back to the first and 0 gives nullptr. The
// pointer refers into fuels_, so adding or removing fuels can invalidate it.
const FuelType* TFuelList::Fuel(int number) const {
  if (number < 1 || fuels_.empty()) return nullptr;
  if (static_cast<std::size_t>(number) > fuels_.size()) number = 1;
  return &fuels_[static_cast<std::size_t>(number - 1)];
}

// Gives the stored name, also for built-in fuels, unlike DisplayName.
std::optional<std::string> TFuelList::GetAFRName(int number) const {
  const FuelType* f = Fuel(number);
  return f ? std::optional<std::string>(f->Name()) : std::nullopt;
}

std::optional<std::string> TFuelList::DisplayName(int number) const {
  // The built-in fuels, first in every list, have their names in the string table.
  constexpr int kFirstBuiltInText = 1622;  // "Gasoline", "Alcohol", "Diesel", "LPG"
  const FuelType* f = Fuel(number);
  if (f == nullptr) return std::nullopt;
  // The position comes from the pointer, not from number, because Fuel may have fallen back to the
  // first fuel. With five fuels, number 9 gives index 0 and so text 1622.
  const auto index = f - fuels_.data();
  if (index < static_cast<std::ptrdiff_t>(DefaultFuels().size()))
    return LoadStringFromDll(kFirstBuiltInText + static_cast<int>(index));
  return f->Name();
}

std::optional<double> TFuelList::GetStoic(int number) const {
  const FuelType* f = Fuel(number);
  return f ? std::optional<double>(f->stoic) : std::nullopt;
}

std::optional<double> TFuelList::GetAFRMin(int number) const {
  const FuelType* f = Fuel(number);
  return f ? std::optional<double>(f->min) : std::nullopt;
}

std::optional<double> TFuelList::GetAFRMax(int number) const {
  const FuelType* f = Fuel(number);
  return f ? std::optional<double>(f->max) : std::nullopt;
}

// ---------------------------------------------------------------------------

TFuelList& TheFuelList() {
  // Created on the first call with the default fuels and then shared by all callers.
  static TFuelList list;
  return list;
}

void LoadFuelTypesAtStartup() {
  TFuelList& list = TheFuelList();
  const std::string path = TFuelList::StartupFile();
  std::string error;
  switch (list.Load(path, &error)) {
    case TFuelList::LoadResult::Loaded:
    case TFuelList::LoadResult::NoFile:
      return;
    case TFuelList::LoadResult::ReadError:
      platform::ShowMessage(StrId(1670, "Error reading from file") + "\n" + path);
      break;
    case TFuelList::LoadResult::OpenError:
      platform::ShowMessage(StrId(1670, "Error reading from file") + "\n" + path + ": " + error);
      break;
  }
  // Reached after both error results, so the operator first sees which file failed and then that
  // the defaults are in use.
  platform::ShowMessage(StrId(1668, "Error: Could not load fuel file, restoring default fuels"));
}

// Writes to the operator's file even if the list was loaded from the shipped one. StartupFile then
// finds that file at the next start.
bool SaveFuelTypes(TFuelList& list) {
  const std::string path = TFuelList::UserFile();
  const int err = list.Save(path);
  if (err == 0) return true;
  platform::ShowMessage(StrId(1669, "Error: Fuel list was not saved correctly") + "\n" + path + ": " +
                        std::strerror(err));
  return false;
}

}  // namespace talmik7
