// The encrypted vehicle database: the vehicles by year, make, model, type and
// subtype, the parameters each can log with the scaling of their raw bytes,
// and the texts of trouble codes. Every text from outside reaches the SQL
// only as a bound parameter; the matching rules are the search's own (an
// empty field of a vehicle row matches any chosen value).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct sqlite3;

namespace arvil {

constexpr std::size_t kVehicleTextSize = 100;  // vehicle texts and list entries, with the terminator
constexpr std::size_t kAcronymSize = 20;
constexpr std::size_t kDescriptionSize = 200;

// year, make, model, type, subtype
using VehicleTexts = std::array<std::string, 5>;

enum ParamType : std::int32_t { PARAM_OBD = 1, PARAM_FORD = 2, PARAM_GM = 3 };

// One parameter the chosen vehicle can log.
struct ParamNode {
  std::int32_t ParameterID = 0;
  std::int32_t UnitID = 0;
  std::uint8_t Enhanced = 0;
  char acronym[kAcronymSize] = "";
  char name[kDescriptionSize] = "";
  std::uint16_t Address = 0;  // mode $01 PID, or a two-byte enhanced identifier
  std::int32_t ParamType = 0;
  std::int32_t Size = 0;  // raw bytes in the answer: 1, 2 or 4
  std::uint8_t Shift = 0;
  std::uint32_t Mask = 0;
  std::int32_t Mnum = 0, Mden = 1, Bnum = 0, Bden = 1;
};
using ParamList = std::vector<std::unique_ptr<ParamNode>>;

// The key of the vehicle database: $TALMIK7_VEHICLE_DB_KEY when set, else
// the key file in the user's config folder, made with a random key at first
// use and readable only by the user. False with the reason when neither can
// be had. The key is never logged.
bool VehicleDbKey(std::string& key, std::string& problem);

// The vehicle database in the user's data folder, built from the SQL source
// beside the program ("arvildb.sql") when it is missing or older than the
// source. 0 with its path, or 23 with the reason in the error store.
int PrepareVehicleDb(std::string& path);
// Builds an encrypted database from SQL text (tests build their own).
int BuildVehicleDb(const std::string& sql, const std::string& dbPath);

class VehicleDb {
 public:
  ~VehicleDb();

  // The failures below store "Database Error: '...'", close the database and
  // answer 23; a closed database answers every call so.
  int Open(const std::string& path);
  void Close();
  bool IsOpen() const { return db_ != nullptr; }

  // The distinct values of one vehicle field (0 year .. 4 subtype) under the
  // search texts, at most `capacity` of them.
  int DistinctYears(const VehicleTexts& search, int capacity, std::vector<int>& out);
  int DistinctTexts(int field, const VehicleTexts& search, int capacity, std::vector<std::string>& out);
  // The parameters of the chosen vehicle, in the database's order. `out` is
  // replaced only when the query could be prepared; rows read before a
  // failure stay.
  int LoadParameterList(const VehicleTexts& chosen, ParamList& out);
  // The text of a trouble code ("Unknown" when the table lacks it).
  int CodeDescription(std::uint16_t code, std::string& out);

  // The condition texts, with '?' for each bound search text (tests read them).
  static std::string VehicleWhere(const VehicleTexts& search, std::vector<std::string>& binds);
  static std::string ParameterWhere(const VehicleTexts& chosen, std::vector<std::string>& binds);

 private:
  int Failure();
  sqlite3* db_ = nullptr;
};

}  // namespace arvil
