/*
 * Builds a keyed SQLite file from a shipped SQL text and answers vehicle, parameter and trouble
 * code queries from it. PrepareVehicleDb compares the mark stored in the database with the mark of
 * the source text and rebuilds on a difference; VehicleDb::Open then opens the resulting path
 * read-only. Building, probing and opening all take their key from VehicleDbKey, so a changed key
 * makes an existing file unreadable to all three. The query methods share one connection, and a
 * failure inside them goes through Failure, which closes it, so Open must succeed again before the
 * next query.
 */
#include "vehicle/VehicleDb.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>

#include "FileOps.h"
#include "ProgramFolder.h"
#include "vehicle/ConfigFiles.h"
#include "vehicle/ErrorStore.h"

namespace arvil {

namespace {

constexpr std::size_t kKeyBytes = 32;  // 256 bits of randomness, kept as 64 hexadecimal digits

// Indexed by the position in VehicleTexts, so the order must stay the same as there. These names
// are spliced into the SQL, which is possible because they are constants and not input.
const char* const kFieldNames[5] = {"Year", "Make", "Model", "Type", "Subtype"};

// A prepared statement that finalizes itself.
struct Statement {
  sqlite3_stmt* stmt = nullptr;
  ~Statement() {
    if (stmt) sqlite3_finalize(stmt);
  }
  // Ends the statement early so that its result can be checked. Clearing the pointer keeps the
  // destructor from finalizing it a second time.
  int Finalize() {
    int rc = sqlite3_finalize(stmt);
    stmt = nullptr;
    return rc;
  }
};

// Compiles the SQL and binds the texts in order to its '?' marks, which SQLite numbers from 1.
// SQLITE_TRANSIENT makes SQLite copy each text: CodeDescription passes a temporary list that is
// gone before the first step. On failure the statement may already exist; the caller's Statement
// releases it.
int Prepare(sqlite3* db, const std::string& sql, const std::vector<std::string>& binds, Statement& s) {
  int rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &s.stmt, nullptr);
  for (std::size_t i = 0; rc == SQLITE_OK && i < binds.size(); ++i)
    rc = sqlite3_bind_text(s.stmt, static_cast<int>(i + 1), binds[i].c_str(), -1, SQLITE_TRANSIENT);
  return rc;
}

// Copies the column out, since SQLite's pointer lasts only until the next step or finalize. NULL
// becomes an empty text. The size counts a terminator and must be at least 1: with 20, at most 19
// bytes are kept.
std::string ColumnText(sqlite3_stmt* stmt, int column, std::size_t size) {
  const unsigned char* t = sqlite3_column_text(stmt, column);
  std::string s = t ? reinterpret_cast<const char*>(t) : "";
  if (s.size() > size - 1) s.resize(size - 1);
  return s;
}

// The table a built database keeps the mark of its source in.
constexpr const char* kBuiltFromTable = "BuiltFromSource";

// The mark of a source text: its length and 64-bit FNV-1a hash. It only
// tells one shipped source from another (the database holds nothing of the
// user's, so a rebuild loses nothing).
std::string SourceMark(const std::string& sql) {
  std::uint64_t hash = 0xcbf29ce484222325u;  // FNV-1a offset basis
  for (unsigned char c : sql) {
    hash ^= c;
    hash *= 0x100000001b3u;  // FNV-1a prime
  }
  // The longest mark is 20 digits, a colon and 16 hexadecimal digits, 37 characters, which fits
  // here and within the 64 that BuiltFrom reads back. The source "a" gives "1:af63dc4c8601ec8c".
  char text[48];
  std::snprintf(text, sizeof text, "%zu:%016llx", sql.size(), static_cast<unsigned long long>(hash));
  return text;
}

// What the current key reads from the database at `path`: nothing when it
// does not open it, else the mark of the source it was built from (empty
// for a database built before marks were kept).
std::optional<std::string> BuiltFrom(const std::string& path) {
  std::string key, problem;
  if (!VehicleDbKey(key, problem)) return std::nullopt;
  sqlite3* db = nullptr;
  std::optional<std::string> mark;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
      sqlite3_key(db, key.data(), static_cast<int>(key.size())) == SQLITE_OK &&
      sqlite3_exec(db, "SELECT count(*) FROM sqlite_master;", nullptr, nullptr, nullptr) == SQLITE_OK) {
    // The key has opened the file by now, so the result holds a value even if the mark table is
    // absent and Prepare fails. An empty mark never equals a SourceMark, which always contains a
    // colon, so such a database is rebuilt when the source is there and still used when it is not.
    mark = "";
    Statement s;
    if (Prepare(db, std::string("SELECT Mark FROM ") + kBuiltFromTable + ";", {}, s) == SQLITE_OK &&
        sqlite3_step(s.stmt) == SQLITE_ROW)
      mark = ColumnText(s.stmt, 0, 64);
  }
  // The statement's scope has ended, so it no longer keeps the connection busy. The close is
  // reached after a failed open too, because SQLite can hand out a handle even then.
  sqlite3_close(db);
  return mark;
}

}  // namespace

bool VehicleDbKey(std::string& key, std::string& problem) {
  key.clear();
  // A variable set to an empty text counts as not set. A key from here bypasses the key file,
  // which is then neither read nor made.
  if (const char* k = std::getenv("TALMIK7_VEHICLE_DB_KEY"); k && *k) {
    key = k;
    return true;
  }
  const std::string path = VehicleDbKeyFile();
  struct stat st {};
  // An existing key file is not replaced when reading it fails, since a new key could not open a
  // database built with the old one.
  if (::stat(path.c_str(), &st) == 0) return ReadSecretFile(path, key, problem);
  std::random_device random;
  // Each step writes two digits and a terminator that the next step overwrites: byte 10 becomes
  // "0a". The last terminator lands in the extra element, and the file receives the 64 digits
  // without it.
  char hex[2 * kKeyBytes + 1];
  for (std::size_t i = 0; i < kKeyBytes; ++i)
    std::snprintf(hex + 2 * i, 3, "%02x", static_cast<unsigned>(random() & 0xFF));
  std::error_code ec;
  std::filesystem::create_directories(ConfigFolder(), ec);
  if (int e = talmik7::platform::ReplaceFile(path, hex, 2 * kKeyBytes, S_IRUSR | S_IWUSR)) {
    problem = path + ": " + std::strerror(e);
    return false;
  }
  key = hex;
  return true;
}

int BuildVehicleDb(const std::string& sql, const std::string& dbPath) {
  std::string key, problem;
  if (!VehicleDbKey(key, problem)) {
    SetErrorText("Database Error: '%s'", problem.c_str());
    return 23;
  }
  // Built beside the target and put in its place whole, so a failed build
  // leaves no half database.
  const std::string temp = dbPath + ".new";
  ::unlink(temp.c_str());
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(temp.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_key(db, key.data(), static_cast<int>(key.size()));
  // Runs every statement of the source in turn and stops at the first that fails.
  if (rc == SQLITE_OK) rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
  if (rc == SQLITE_OK) {
    // The mark is written last, so a database carries it only after the whole source has run. It
    // consists of digits, a colon and hexadecimal letters, so it needs no quoting inside the SQL
    // text.
    const std::string mark = std::string("CREATE TABLE ") + kBuiltFromTable + " (Mark TEXT); INSERT INTO " +
                             kBuiltFromTable + " VALUES ('" + SourceMark(sql) + "');";
    rc = sqlite3_exec(db, mark.c_str(), nullptr, nullptr, nullptr);
  }
  // The message belongs to the connection, so it is copied before the close. SQLite leaves the
  // handle null when it had no memory for one.
  std::string text = db ? sqlite3_errmsg(db) : "out of memory";
  // The close comes before the rename and its failure counts as a failed build, so a file still
  // held open is not put in place.
  if (sqlite3_close(db) != SQLITE_OK && rc == SQLITE_OK) rc = SQLITE_ERROR;
  if (rc == SQLITE_OK && ::rename(temp.c_str(), dbPath.c_str()) != 0) {
    text = dbPath + ": " + std::strerror(errno);
    rc = SQLITE_ERROR;
  }
  if (rc != SQLITE_OK) {
    ::unlink(temp.c_str());
    SetErrorText("Database Error: '%s'", text.c_str());
    return 23;
  }
  return 0;
}

int PrepareVehicleDb(std::string& path) {
  const std::string source = talmik7::platform::ShippedFile("arvildb.sql");
  path = DataFolder() + "/arvildb.db";
  std::error_code ec;
  const bool exists = std::filesystem::exists(path, ec);
  std::string sql;
  if (int e = talmik7::platform::ReadWholeFile(source, sql)) {
    // No source to build from: the database there is used, if the key opens it.
    if (exists && BuiltFrom(path)) return 0;
    const std::string what = exists
                                 ? path + " cannot be read with the key in " + VehicleDbKeyFile() +
                                       "; restore that key file, or " + source + " so the database can be built again"
                                 : source + ": " + std::strerror(e);
    SetErrorText("Database Error: '%s'", what.c_str());
    return 23;
  }
  // The database is built again whenever it was not built from this very
  // source (an update ships its source with the package's own file time,
  // which may be older than the database), and when the key does not open it
  // (the key file was lost and made anew): it holds nothing but what the
  // source gives it.
  if (exists && BuiltFrom(path) == SourceMark(sql)) return 0;
  // An error here is not checked; without the folder, opening the new file in BuildVehicleDb fails
  // and reports it.
  std::filesystem::create_directories(DataFolder(), ec);
  return BuildVehicleDb(sql, path);
}

VehicleDb::~VehicleDb() { Close(); }

void VehicleDb::Close() {
  // A statement still open is finalized by its owner later; the connection
  // goes with it.
  if (db_) sqlite3_close_v2(db_);
  db_ = nullptr;
}

// The error text must be stored before Close, because it is read from the connection that Close
// gives up.
int VehicleDb::Failure() {
  const char* text = db_ ? sqlite3_errmsg(db_) : "The vehicle database is not open";
  SetErrorText("Database Error: '%s'", text && *text ? text : "No Description");
  Close();
  return 23;
}

int VehicleDb::Open(const std::string& path) {
  // Drops any earlier connection first, so after a failed Open the object is closed and not still
  // on the old database.
  Close();
  std::string key, problem;
  if (!VehicleDbKey(key, problem)) {
    SetErrorText("Database Error: '%s'", problem.c_str());
    return 23;
  }
  if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return Failure();
  if (sqlite3_key(db_, key.data(), static_cast<int>(key.size())) != SQLITE_OK) return Failure();
  // The key is checked by the first read: a wrong one makes the file unreadable.
  if (sqlite3_exec(db_, "SELECT count(*) FROM sqlite_master;", nullptr, nullptr, nullptr) != SQLITE_OK)
    return Failure();
  return 0;
}

// Empty search fields are left out, so they do not narrow the result. With only the year "2005"
// set, the text is "WHERE (((Vehicles.Year)=? Or (Vehicles.Year)='')) " with one bind; with
// nothing set it is empty and all vehicles match. For the subtype, index 4, the row that fits any
// search is the one holding NULL instead of an empty text.
std::string VehicleDb::VehicleWhere(const VehicleTexts& search, std::vector<std::string>& binds) {
  binds.clear();
  std::string where;
  for (int f = 0; f < 5; ++f) {
    if (search[f].empty()) continue;
    where += where.empty() ? "WHERE (" : " AND ";
    std::string col = std::string("(Vehicles.") + kFieldNames[f] + ")";
    where += f == 4 ? "(" + col + "=? Or " + col + " Is Null)" : "(" + col + "=? Or " + col + "='')";
    binds.push_back(search[f]);
  }
  if (!where.empty()) where += ") ";
  return where;
}

// Unlike in VehicleWhere, an empty chosen field still adds a condition: it accepts only rows where
// that field is empty too. A chosen "2005" accepts rows of 2005 and rows without a year. Binds are
// added only for the fields that put a '?' in the text, which keeps both in step.
std::string VehicleDb::ParameterWhere(const VehicleTexts& chosen, std::vector<std::string>& binds) {
  binds.clear();
  std::string where = "WHERE ((NewParameterList.ConverterID != '')";
  for (int f = 0; f < 5; ++f) {
    std::string col = std::string("(Vehicles.") + kFieldNames[f] + ")";
    if (chosen[f].empty()) {
      where += " AND (" + col + "='')";
    } else {
      where += " AND (" + col + "=? Or " + col + "='')";
      binds.push_back(chosen[f]);
    }
  }
  return where + ") ";
}

int VehicleDb::DistinctYears(const VehicleTexts& search, int capacity, std::vector<int>& out) {
  out.clear();
  if (!db_) return Failure();
  std::vector<std::string> binds;
  std::string sql =
      "SELECT DISTINCT Vehicles.Year FROM Vehicles " + VehicleWhere(search, binds) + "ORDER BY Vehicles.Year;";
  Statement s;
  if (Prepare(db_, sql, binds, s) != SQLITE_OK) return Failure();
  // Reaching the capacity ends the list without an error, and a capacity of 0 gives an empty list
  // and success.
  for (int i = 0; i < capacity; ++i) {
    int rc = sqlite3_step(s.stmt);
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) return Failure();
    // A row whose year is empty or NULL comes out as 0.
    out.push_back(sqlite3_column_int(s.stmt, 0));
  }
  if (s.Finalize() != SQLITE_OK) return Failure();
  return 0;
}

int VehicleDb::DistinctTexts(int field, const VehicleTexts& search, int capacity, std::vector<std::string>& out) {
  out.clear();
  if (!db_) return Failure();
  std::vector<std::string> binds;
  // The field number is used as an index unchecked here, so the caller must keep it within 0 to 4.
  const std::string col = std::string("Vehicles.") + kFieldNames[field];
  std::string sql =
      "SELECT DISTINCT " + col + " FROM Vehicles " + VehicleWhere(search, binds) + "ORDER BY " + col + ";";
  Statement s;
  if (Prepare(db_, sql, binds, s) != SQLITE_OK) return Failure();
  for (int i = 0; i < capacity; ++i) {
    int rc = sqlite3_step(s.stmt);
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) return Failure();
    out.push_back(ColumnText(s.stmt, 0, kVehicleTextSize));
  }
  if (s.Finalize() != SQLITE_OK) return Failure();
  return 0;
}

int VehicleDb::LoadParameterList(const VehicleTexts& chosen, ParamList& out) {
  if (!db_) return Failure();
  std::vector<std::string> binds;
  std::string sql =
      "SELECT NewParameterList.ParameterID, NewParameterList.UnitID, NewParameterList.Acronym, "
      "NewParameterList.Description, NewParameterList.Address, NewParameterList.ParamType, NewParameterList.Size, "
      "NewParameterList.Shift, NewParameterList.Mask, NewParameterList.Mnum, NewParameterList.Mden, "
      "NewParameterList.Bnum, NewParameterList.Bden FROM (NewParameterList INNER JOIN Converters ON "
      "NewParameterList.ConverterID = Converters.ConverterID) NewParameterList INNER JOIN Vehicles Vehicles ON "
      "NewParameterList.VehicleID = Vehicles.VehicleID " +
      ParameterWhere(chosen, binds) + " ORDER BY NewParameterList.ParamType, NewParameterList.Description;";
  Statement s;
  if (Prepare(db_, sql, binds, s) != SQLITE_OK) return Failure();
  out.clear();
  for (;;) {
    int rc = sqlite3_step(s.stmt);
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) return Failure();
    auto p = std::make_unique<ParamNode>();
    p->ParameterID = sqlite3_column_int(s.stmt, 0);
    p->UnitID = sqlite3_column_int(s.stmt, 1);
    std::snprintf(p->acronym, sizeof p->acronym, "%s", ColumnText(s.stmt, 2, kAcronymSize).c_str());
    std::snprintf(p->name, sizeof p->name, "%s", ColumnText(s.stmt, 3, kDescriptionSize).c_str());
    // Only the low 16 bits are kept: 65537 would become 1.
    p->Address = static_cast<std::uint16_t>(sqlite3_column_int(s.stmt, 4));
    p->ParamType = sqlite3_column_int(s.stmt, 5);
    p->Size = sqlite3_column_int(s.stmt, 6);
    p->Shift = static_cast<std::uint8_t>(sqlite3_column_int(s.stmt, 7));
    // Read as 64 bits because a mask with its top bit set, such as 4294967295, exceeds a signed
    // 32-bit integer.
    p->Mask = static_cast<std::uint32_t>(sqlite3_column_int64(s.stmt, 8));
    p->Mnum = sqlite3_column_int(s.stmt, 9);
    p->Mden = sqlite3_column_int(s.stmt, 10);
    p->Bnum = sqlite3_column_int(s.stmt, 11);
    p->Bden = sqlite3_column_int(s.stmt, 12);
    out.push_back(std::move(p));
  }
  if (s.Finalize() != SQLITE_OK) return Failure();
  return 0;
}

// The code is looked up by its decimal text, so 0x0420 is searched as "1056". A code without a row
// is a success with "Unknown", and the connection stays open.
int VehicleDb::CodeDescription(std::uint16_t code, std::string& out) {
  if (!db_) return Failure();
  Statement s;
  if (Prepare(db_, "SELECT Description FROM TroubleCodes WHERE TroubleCode = ?", {std::to_string(code)}, s) !=
      SQLITE_OK)
    return Failure();
  int rc = sqlite3_step(s.stmt);
  if (rc == SQLITE_ROW)
    out = ColumnText(s.stmt, 0, 65536);
  else if (rc == SQLITE_DONE)
    out = "Unknown";
  else
    return Failure();
  return 0;
}

}  // namespace arvil
