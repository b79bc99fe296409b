// The Obrix user file "Obrix-OBDII.xml": the operator's channel selections
// per user name, the support each vehicle's channels showed, the last used
// user and vehicle, and the UID table. LinqorIO holds the file's two
// locations (0 "Default" beside the vehicle library's database, 1 "Active"
// in the run folder) and opens the file anew for every operation.
#pragma once

#include <QDomDocument>
#include <QDomElement>
#include <cstdint>
#include <string>
#include <vector>

#include "obd/ObdChannel.h"

namespace talmik7::obd {

inline constexpr const char* kUserFileName = "Obrix-OBDII.xml";

// The vehicle of the vehicle selection.
struct Vehicle {
  std::string readVin;     // read from the engine controller
  std::string enteredVin;  // typed by the operator
  std::string year, make, model, type, subtype;

  // Empties the six fields after the read VIN.
  void Clear();
  bool VinMatches() const { return enteredVin == readVin; }
  bool operator==(const Vehicle&) const = default;
};

// A day count since 30 December 1899 with the time of day as its fraction
// (local time).
double NowAsDays();
// The "Date" attribute of the user file: up to 15 significant digits, a
// period as the decimal separator, whatever the user's locale.
std::string FormatDays(double days);
// Reads a period or a comma as the decimal separator; false when the text is
// not a number.
bool ParseDays(const std::string& text, double& days);

class ObrixUserFile {
 public:
  // Loads the file, or starts a new document when there is none. False with
  // error() set when the file cannot be read or is not well-formed; the file
  // is not touched.
  bool Open(const std::string& fileName);
  // Stores the document (replacing the file whole); false with error() set.
  bool Save();
  const std::string& error() const { return error_; }
  const std::string& fileName() const { return fileName_; }
  // The entries the reads since Open left out because a number in them lies
  // outside its field (a parameter id beyond 32 bits, a support value beyond
  // 16): one line each, naming the file, the element and the value.
  const std::vector<std::string>& Refusals() const { return refusals_; }

  bool FindUser(const std::string& name, QDomElement& node) const;
  QDomElement AddUser(const std::string& name);
  void WriteUserChannels(const std::string& name, const std::string& text, const ChannelList& list);
  // The user's channels; an entry whose ParamID is no number is skipped, one
  // beyond 32 bits is left out and named in Refusals().
  bool ReadUserChannels(const std::string& name, ChannelList& list);

  bool FindVehicle(const Vehicle& v, QDomElement& node) const;
  QDomElement AddVehicle(const Vehicle& v);
  void WriteVehicleSupport(const Vehicle& v, const ChannelList& list);
  // As ReadUserChannels, with the Support value (16 bits) checked too.
  bool ReadVehicleSupport(const Vehicle& v, ChannelList& list);

  bool FindLast(QDomElement& node) const;
  QDomElement AddLast();
  void WriteLast(const std::string& name, const Vehicle& v);
  Vehicle ReadLastVehicle() const;

  bool FindPIDS(QDomElement& node) const;
  QDomElement AddPIDS();
  void WriteUIDs(const UIDTable& list);
  // Appends the table's entries; false (error() set) when a value of an
  // entry is not a number.
  bool ReadUIDs(UIDTable& list);

  QString Text() const { return doc_.toString(2); }

 private:
  bool FindChild(const QString& tag, QDomElement& node, bool (*match)(const QDomElement&, const void*),
                 const void* what) const;

  QDomDocument doc_;
  QDomElement root_;
  std::string fileName_;
  std::string error_;
  std::vector<std::string> refusals_;
};

struct IOLocation {
  int id = 0;
  std::string path;
  std::string name;
};

enum LocationId : int { kDefaultLocation = 0, kActiveLocation = 1 };

class LinqorIO {
 public:
  void AddLocation(int id, const std::string& path, const std::string& name);
  const IOLocation* FindLocation(int id) const;
  void SetLocation(bool addIfMissing, int id, const std::string& path, const std::string& name);
  void ClearLocations() { locations_.clear(); }

  // Each opens the location's file, runs one operation and saves after a
  // write. 0 done (also: no such location); 1 with error() naming the file
  // when it cannot be read or stored, or when a read left out entries whose
  // numbers their fields cannot hold (the other entries are read).
  int SaveUIDs(const UIDTable& list, int loc);
  int LoadUIDs(UIDTable& list, int loc);
  int SaveVehicleSupport(const Vehicle& v, const ChannelList& channels, int loc);
  int LoadVehicleSupport(const Vehicle& v, ChannelList& channels, int loc);
  int SaveUserChannels(const std::string& name, const ChannelList& channels, int loc);
  int LoadUserChannels(const std::string& name, ChannelList& channels, int loc);
  int LoadLastVehicle(Vehicle& v, int loc);
  int SaveLastVehicle(const std::string& name, const Vehicle& v, int loc);

  const std::string& error() const { return error_; }
  const std::vector<IOLocation>& Locations() const { return locations_; }

 private:
  template <class Op>
  int Run(int loc, bool write, Op op);

  std::vector<IOLocation> locations_;
  ObrixUserFile file_;
  std::string error_;
};

}  // namespace talmik7::obd
