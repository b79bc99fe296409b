/*
 * Keeps the settings of the OBD source in an XML file: the enabled channels of a user, the
 * parameter support of a vehicle, the last user and vehicle, and the UID table. ObrixUserFile
 * holds one parsed document: Open comes first, as the searches start at the root it sets, and
 * changes stay in memory until Save replaces the file. LinqorIO maps location ids to paths and
 * runs Open, the operation and, for writes, Save in one call, so a write starts from what the disk
 * holds and keeps the other elements. Failures travel as text in error_, left-out entries in
 * refusals_.
 */
#include "obd/ObrixUserFile.h"

#include <QDateTime>
#include <QFile>
#include <QXmlStreamWriter>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>

#include "FileOps.h"
#include "QtText.h"

namespace talmik7::obd {

namespace {

// Readable by everyone, writable by the owner alone.
constexpr mode_t kUserFileMode = 0644;

// A value stored as a number, its fraction dropped; false when it is none.
bool WholeNumber(const QString& text, double& out) {
  bool ok = false;
  const double d = text.trimmed().toDouble(&ok);
  if (!ok || !std::isfinite(d)) return false;
  out = std::trunc(d);
  return true;
}

// The range of a field a number of the file goes into.
struct FieldRange {
  const char* attribute;
  double low, high;  // both held exactly by a double
};
constexpr FieldRange kParamIdRange{"ParamID", std::numeric_limits<std::int32_t>::min(),
                                   std::numeric_limits<std::int32_t>::max()};
constexpr FieldRange kSupportRange{"Support", 0, std::numeric_limits<std::uint16_t>::max()};
constexpr FieldRange kUidParamRange{"Param", std::numeric_limits<std::int32_t>::min(),
                                    std::numeric_limits<std::int32_t>::max()};

// Only Read sets the output. NotANumber is silent, while OutOfRange also leaves a line in the
// refusals.
enum class Field { Read, NotANumber, OutOfRange };

// The attribute's whole number when the field can hold it. A number outside
// the field is never converted (that would be undefined, and a build without
// checks would keep whatever it came to): it is named in `refusals`.
Field ReadField(const QDomElement& e, const FieldRange& range, const std::string& where, std::int64_t& out,
                std::vector<std::string>& refusals) {
  // With kSupportRange, "1.7" is read as 1, "70000" is refused with the limits "0 to 65535", and
  // "abc" or a missing attribute is NotANumber. The fraction goes before the range test, so
  // "65535.9" still fits.
  double d = 0;
  if (!WholeNumber(e.attribute(range.attribute), d)) return Field::NotANumber;
  if (d < range.low || d > range.high) {
    char limits[64];
    std::snprintf(limits, sizeof limits, "%.0f to %.0f", range.low, range.high);
    refusals.push_back(where + ": " + range.attribute + " " + S(e.attribute(range.attribute).trimmed()) +
                       " is out of range (" + limits + "); the entry is left out");
    return Field::OutOfRange;
  }
  out = static_cast<std::int64_t>(d);
  return Field::Read;
}

// How a refusal names an element: its tag and what tells it from its kind.
std::string ElementName(const QDomElement& e) {
  if (e.tagName() == "User") return "User \"" + S(e.attribute("Name")) + "\"";
  QStringList parts;
  // Empty attributes are skipped, so a vehicle with just a year and a model is named by those two,
  // with one blank between them.
  for (const char* a : {"Year", "Make", "Model", "Type", "Subtype", "VIN"})
    if (!e.attribute(a).isEmpty()) parts << e.attribute(a);
  return S(e.tagName()) + " \"" + S(parts.join(' ')) + "\"";
}

// Asks for the first child anew on each pass, because a removed node no longer leads to its
// siblings. The element's attributes stay.
void RemoveChildren(QDomElement& e) {
  while (!e.firstChild().isNull()) e.removeChild(e.firstChild());
}

void SetVehicleAttributes(QDomElement& e, const Vehicle& v) {
  e.setAttribute("VIN", Q(v.enteredVin));
  e.setAttribute("Year", Q(v.year));
  e.setAttribute("Make", Q(v.make));
  e.setAttribute("Model", Q(v.model));
  e.setAttribute("Type", Q(v.type));
  e.setAttribute("Subtype", Q(v.subtype));
}

// The pointer must be to a std::string, as FindUser passes it; the comparison is case-sensitive.
bool MatchUser(const QDomElement& e, const void* what) {
  return e.attribute("Name") == Q(*static_cast<const std::string*>(what));
}

bool MatchVehicle(const QDomElement& e, const void* what) {
  const Vehicle& v = *static_cast<const Vehicle*>(what);
  // A missing attribute reads as empty and so equals an empty field of the vehicle.
  if (e.attribute("Year") != Q(v.year) || e.attribute("Make") != Q(v.make) || e.attribute("Model") != Q(v.model) ||
      e.attribute("Type") != Q(v.type) || e.attribute("Subtype") != Q(v.subtype))
    return false;
  // Without an entered VIN the five descriptive fields decide, whatever VIN the element carries.
  // With one, the VIN must match too, so an element stored without a VIN is not taken for that
  // vehicle and a writer adds a new one.
  return v.enteredVin.empty() || e.attribute("VIN") == Q(v.enteredVin);
}

// For elements that are found by their tag alone, Last and PIDS.
bool MatchAny(const QDomElement&, const void*) { return true; }

// The attributes of each element in the order the file has them; others
// follow by name.
const QStringList& AttributeOrder() {
  static const QStringList order = {"Type",    "Version", "Name",    "VIN", "Year",  "Make", "Model",
                                    "Subtype", "ParamID", "Support", "ID",  "Param", "Date"};
  return order;
}

void WriteNode(QXmlStreamWriter& w, const QDomNode& node) {
  if (node.isText()) {
    w.writeCharacters(node.nodeValue());
    return;
  }
  if (node.isComment()) {
    w.writeComment(node.nodeValue());
    return;
  }
  // Nodes other than text, comments and elements are not written.
  if (!node.isElement()) return;
  const QDomElement e = node.toElement();
  w.writeStartElement(e.tagName());
  const QDomNamedNodeMap attrs = e.attributes();
  QStringList names;
  for (int i = 0; i < attrs.count(); ++i) names << attrs.item(i).nodeName();
  const QStringList& order = AttributeOrder();
  // QDom hands out attributes in no dependable order, so sorting keeps the saved text the same
  // from one save to the next. Date, ID, Param become ID, Param, Date (positions 10, 11, 12). An
  // unlisted name has index -1 and is ranked as 13, behind the listed ones; two unlisted names tie
  // at -1 and are compared by name.
  std::sort(names.begin(), names.end(), [&](const QString& a, const QString& b) {
    const auto ia = order.indexOf(a), ib = order.indexOf(b);
    if (ia != ib) return (ia < 0 ? order.size() : ia) < (ib < 0 ? order.size() : ib);
    return a < b;
  });
  for (const QString& n : names) w.writeAttribute(n, e.attribute(n));
  for (QDomNode c = e.firstChild(); !c.isNull(); c = c.nextSibling()) WriteNode(w, c);
  w.writeEndElement();
}

// The document as text, indented by two blanks, attributes in their order.
QByteArray Serialize(const QDomElement& root) {
  QByteArray bytes;
  QXmlStreamWriter w(&bytes);
  w.setAutoFormatting(true);
  w.setAutoFormattingIndent(2);
  // The declaration is written here and the walk starts at the root, so the processing instruction
  // that Open gives a new document does not reach the file.
  w.writeStartDocument("1.0");
  WriteNode(w, root);
  w.writeEndDocument();
  return bytes;
}

}  // namespace

void Vehicle::Clear() {
  enteredVin.clear();
  year.clear();
  make.clear();
  model.clear();
  type.clear();
  subtype.clear();
}

double NowAsDays() {
  // Days from 30 December 1899 to the Unix epoch.
  constexpr double kEpochDays = 25569.0;
  constexpr double kMsPerDay = 86400000.0;
  const QDateTime now = QDateTime::currentDateTime();
  // The offset is in seconds and turns UTC into local wall time. Noon local time on the first day
  // of the Unix epoch gives 25569.5.
  const double localMs = double(now.toMSecsSinceEpoch()) + double(now.offsetFromUtc()) * 1000.0;
  return kEpochDays + localMs / kMsPerDay;
}

std::string FormatDays(double days) {
  char text[40];
  // Fifteen significant digits leave ten decimals for a five-digit day count, about 10
  // microseconds. Trailing zeros are dropped, so 25569.5 stays "25569.5" and 0 becomes "0".
  std::snprintf(text, sizeof text, "%.15g", days);
  // snprintf follows the C locale, which the program never changes; make sure.
  for (char* p = text; *p; ++p)
    if (*p == ',') *p = '.';
  return text;
}

bool ParseDays(const std::string& text, double& days) {
  QString t = Q(text).trimmed();
  // A decimal comma is accepted as well: "25569,5" reads as 25569.5.
  t.replace(',', '.');
  bool ok = false;
  // The output is overwritten even when the text is no number, so callers must look at the result
  // first.
  days = t.toDouble(&ok);
  return ok && std::isfinite(days);
}

// Starts from a clean state, so errors, refusals and nodes of a file opened before cannot leak
// into this one. Elements obtained earlier no longer belong to the document that Save writes.
bool ObrixUserFile::Open(const std::string& fileName) {
  fileName_ = fileName;
  error_.clear();
  refusals_.clear();
  doc_ = QDomDocument();
  root_ = QDomElement();
  std::string bytes;
  const int e = platform::ReadWholeFile(fileName, bytes);
  // A file that does not exist yet is no error: an empty document is set up in memory, and nothing
  // reaches the disk before Save.
  if (e == ENOENT) {
    doc_.appendChild(doc_.createProcessingInstruction("xml", "version=\"1.0\" encoding=\"UTF-8\""));
    root_ = doc_.createElement("Header");
    root_.setAttribute("Type", "QK");
    root_.setAttribute("Version", "1.0");
    doc_.appendChild(root_);
    return true;
  }
  if (e != 0) {
    error_ = fileName + ": " + std::strerror(e);
    return false;
  }
  QString message;
  int line = 0, column = 0;
  if (!doc_.setContent(QByteArray::fromStdString(bytes), &message, &line, &column)) {
    error_ = fileName + ": line " + std::to_string(line) + ", column " + std::to_string(column) + ": " + S(message);
    // root_ is still null here, so a Save after a failed parse reports "nothing to save" instead
    // of replacing the file that could not be read.
    doc_ = QDomDocument();
    return false;
  }
  root_ = doc_.documentElement();
  if (root_.isNull()) {
    error_ = fileName + ": no root element";
    return false;
  }
  return true;
}

bool ObrixUserFile::Save() {
  error_.clear();
  if (root_.isNull()) {
    error_ = fileName_ + ": nothing to save";
    return false;
  }
  const QByteArray bytes = Serialize(root_);
  // ReplaceFile returns 0 on success and otherwise an error number, which strerror turns into
  // text.
  if (int e =
          platform::ReplaceFile(fileName_, bytes.constData(), static_cast<std::size_t>(bytes.size()), kUserFileMode)) {
    error_ = fileName_ + ": " + std::strerror(e);
    return false;
  }
  return true;
}

// Looks at the direct children of the root, so the User and Vehicle nested in Last are not
// mistaken for the real entries. The first match wins among duplicates, and the node is left alone
// when there is none. The type behind `what` must be the one the match function casts to.
bool ObrixUserFile::FindChild(const QString& tag, QDomElement& node, bool (*match)(const QDomElement&, const void*),
                              const void* what) const {
  for (QDomElement e = root_.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
    if (e.tagName() == tag && match(e, what)) {
      // A QDomElement is a handle to a shared node, so what the writers change through it changes
      // doc_ itself.
      node = e;
      return true;
    }
  return false;
}

bool ObrixUserFile::FindUser(const std::string& name, QDomElement& node) const {
  return FindChild("User", node, &MatchUser, &name);
}

// Does not look for an existing user of that name; WriteUserChannels calls FindUser first.
QDomElement ObrixUserFile::AddUser(const std::string& name) {
  QDomElement e = doc_.createElement("User");
  e.setAttribute("Name", Q(name));
  root_.appendChild(e);
  return e;
}

void ObrixUserFile::WriteUserChannels(const std::string& name, const std::string& text, const ChannelList& list) {
  QDomElement user;
  if (!FindUser(name, user)) user = AddUser(name);
  // The stored selection is replaced, not merged: a channel that is no longer enabled disappears,
  // and a list without enabled channels leaves the user with none.
  RemoveChildren(user);
  if (!text.empty()) user.appendChild(doc_.createTextNode(Q(text)));
  for (const auto& c : list)
    if (c->enabled) {
      QDomElement chan = doc_.createElement("Chan");
      chan.setAttribute("ParamID", QString::number(c->paramId));
      user.appendChild(chan);
    }
}

bool ObrixUserFile::ReadUserChannels(const std::string& name, ChannelList& list) {
  list.Clear();
  QDomElement user;
  if (!FindUser(name, user)) return false;
  const std::string where = fileName_ + ": " + ElementName(user);
  for (QDomElement e = user.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
    std::int64_t id = 0;
    // The tag is tested first, so a foreign element cannot cause a refusal. An unusable entry is
    // skipped and the rest are still read.
    if (e.tagName() != "Chan" || ReadField(e, kParamIdRange, where, id, refusals_) != Field::Read) continue;
    // Just the parameter id and the enabled flag come from the file; the other fields keep their
    // defaults.
    ChannelBase c;
    c.paramId = static_cast<std::int32_t>(id);
    c.enabled = 1;
    list.Add(c);
  }
  return true;
}

bool ObrixUserFile::FindVehicle(const Vehicle& v, QDomElement& node) const {
  return FindChild("Vehicle", node, &MatchVehicle, &v);
}

QDomElement ObrixUserFile::AddVehicle(const Vehicle& v) {
  QDomElement e = doc_.createElement("Vehicle");
  SetVehicleAttributes(e, v);
  root_.appendChild(e);
  return e;
}

void ObrixUserFile::WriteVehicleSupport(const Vehicle& v, const ChannelList& list) {
  QDomElement vehicle;
  if (!FindVehicle(v, vehicle)) vehicle = AddVehicle(v);
  bool first = true;
  for (const auto& c : list) {
    if (c->supported == kSupportUnknown) continue;
    // The old entries go only once a channel with known support turns up, so a list of unknowns
    // leaves the stored support as it was. From then on the new entries replace the old ones
    // completely.
    if (first) RemoveChildren(vehicle);
    first = false;
    QDomElement chan = doc_.createElement("Chan");
    chan.setAttribute("ParamID", QString::number(c->paramId));
    chan.setAttribute("Support", QString::number(c->supported));
    vehicle.appendChild(chan);
  }
}

bool ObrixUserFile::ReadVehicleSupport(const Vehicle& v, ChannelList& list) {
  list.Clear();
  QDomElement vehicle;
  if (!FindVehicle(v, vehicle)) return false;
  const std::string where = fileName_ + ": " + ElementName(vehicle);
  for (QDomElement e = vehicle.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
    std::int64_t id = 0, support = 0;
    // Support is not read once ParamID has failed, so an entry adds at most one refusal.
    if (e.tagName() != "Chan" || ReadField(e, kParamIdRange, where, id, refusals_) != Field::Read ||
        ReadField(e, kSupportRange, where, support, refusals_) != Field::Read)
      continue;
    ChannelBase c;
    c.paramId = static_cast<std::int32_t>(id);
    c.supported = static_cast<std::uint16_t>(support);
    list.Add(c);
  }
  return true;
}

bool ObrixUserFile::FindLast(QDomElement& node) const { return FindChild("Last", node, &MatchAny, nullptr); }

QDomElement ObrixUserFile::AddLast() {
  QDomElement e = doc_.createElement("Last");
  root_.appendChild(e);
  return e;
}

// There is one Last element, and its content is replaced on each call. The user and vehicle are
// stored as copies, independent of the entries under the root.
void ObrixUserFile::WriteLast(const std::string& name, const Vehicle& v) {
  QDomElement last;
  if (!FindLast(last)) last = AddLast();
  RemoveChildren(last);
  QDomElement user = doc_.createElement("User");
  user.setAttribute("Name", Q(name));
  last.appendChild(user);
  QDomElement vehicle = doc_.createElement("Vehicle");
  SetVehicleAttributes(vehicle, v);
  last.appendChild(vehicle);
}

// Gives an empty vehicle when the file has no Last or no Vehicle in it. The user name stored
// beside it is not returned.
Vehicle ObrixUserFile::ReadLastVehicle() const {
  Vehicle v;
  QDomElement last;
  if (!FindLast(last)) return v;
  const QDomElement e = last.firstChildElement("Vehicle");
  if (e.isNull()) return v;
  v.enteredVin = S(e.attribute("VIN"));
  v.year = S(e.attribute("Year"));
  v.make = S(e.attribute("Make"));
  v.model = S(e.attribute("Model"));
  v.type = S(e.attribute("Type"));
  v.subtype = S(e.attribute("Subtype"));
  return v;
}

bool ObrixUserFile::FindPIDS(QDomElement& node) const { return FindChild("PIDS", node, &MatchAny, nullptr); }

QDomElement ObrixUserFile::AddPIDS() {
  QDomElement pids = doc_.createElement("PIDS");
  // IDs run from 1 to 255: 0 means "no UID" in a channel, and 255 is the largest value the 8-bit
  // id can hold. The zeros mark an entry as free and never used.
  for (int id = 1; id <= kUIDCount; ++id) {
    QDomElement e = doc_.createElement("UID");
    e.setAttribute("ID", QString::number(id));
    e.setAttribute("Param", "0");
    e.setAttribute("Date", "0");
    pids.appendChild(e);
  }
  root_.appendChild(pids);
  return pids;
}

void ObrixUserFile::WriteUIDs(const UIDTable& list) {
  QDomElement pids;
  if (!FindPIDS(pids)) pids = AddPIDS();
  // Also drops the rows AddPIDS has just made, so the table passed in alone decides what is
  // stored.
  RemoveChildren(pids);
  for (const UIDStruct& u : list) {
    QDomElement e = doc_.createElement("UID");
    e.setAttribute("ID", QString::number(u.id));
    e.setAttribute("Param", QString::number(u.param));
    e.setAttribute("Date", Q(FormatDays(u.date)));
    pids.appendChild(e);
  }
}

// Appends to the table, so the caller passes an empty one. Unlike the channel readers, it stops at
// the first bad entry: PinUIDs works by position, and a skipped row would shift those behind it.
// Rows read before the failure stay in the table.
bool ObrixUserFile::ReadUIDs(UIDTable& list) {
  QDomElement pids;
  // A missing table is created in memory and read back as 255 free entries; LoadUIDs does not
  // save, so the file stays unchanged.
  if (!FindPIDS(pids)) pids = AddPIDS();
  for (QDomElement e = pids.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
    if (e.tagName() != "UID") continue;
    bool okId = false, okParam = false;
    const uint id = e.attribute("ID").trimmed().toUInt(&okId);
    const qlonglong param = e.attribute("Param").trimmed().toLongLong(&okParam);
    double date = 0;
    if (!okId || !okParam || !ParseDays(S(e.attribute("Date")), date)) {
      error_ = fileName_ + ": UID entry " + S(e.attribute("ID")) + " is not a number";
      return false;
    }
    // Checked while the numbers are still in wider types: an ID of 300 would become 44 in the
    // 8-bit field.
    if (id > std::numeric_limits<std::uint8_t>::max() || param < kUidParamRange.low || param > kUidParamRange.high) {
      error_ = fileName_ + ": UID entry " + S(e.attribute("ID")) + ": ID " + std::to_string(id) + " or " +
               kUidParamRange.attribute + " " + std::to_string(param) + " is out of range";
      return false;
    }
    list.push_back({static_cast<std::uint8_t>(id), static_cast<std::int32_t>(param), date});
  }
  return true;
}

// Does not check for a duplicate id; FindLocation would return the earlier entry.
void LinqorIO::AddLocation(int id, const std::string& path, const std::string& name) {
  locations_.push_back({id, path, name});
}

const IOLocation* LinqorIO::FindLocation(int id) const {
  for (const IOLocation& l : locations_)
    if (l.id == id) return &l;
  return nullptr;
}

// An unknown id is silently ignored unless addIfMissing is set.
void LinqorIO::SetLocation(bool addIfMissing, int id, const std::string& path, const std::string& name) {
  for (IOLocation& l : locations_)
    if (l.id == id) {
      l.path = path;
      l.name = name;
      return;
    }
  if (addIfMissing) AddLocation(id, path, name);
}

template <class Op>
int LinqorIO::Run(int loc, bool write, Op op) {
  error_.clear();
  const IOLocation* l = FindLocation(loc);
  // An unknown location counts as success: the operation is not run and no error text is set.
  if (!l) return 0;
  // The order matters: the operation needs the opened document, and Save is reached only if both
  // went well, so a failed operation leaves the file untouched.
  if (!file_.Open(l->path) || !op() || (write && !file_.Save())) {
    error_ = file_.error();
    return 1;
  }
  // Entries the file holds with numbers their fields cannot hold were left
  // out; everything else was read.
  if (!file_.Refusals().empty()) {
    for (const std::string& r : file_.Refusals()) error_ += (error_.empty() ? "" : "\n") + r;
    // Reports 1 although the operation has run, so after a load with refusals the caller's list
    // still holds the entries that could be read.
    return 1;
  }
  return 0;
}

int LinqorIO::SaveUIDs(const UIDTable& list, int loc) {
  return Run(loc, true, [&] {
    file_.WriteUIDs(list);
    return true;
  });
}

int LinqorIO::LoadUIDs(UIDTable& list, int loc) {
  // The reader's result is passed on, so one bad entry makes the whole load return 1.
  return Run(loc, false, [&] { return file_.ReadUIDs(list); });
}

int LinqorIO::SaveVehicleSupport(const Vehicle& v, const ChannelList& channels, int loc) {
  return Run(loc, true, [&] {
    file_.WriteVehicleSupport(v, channels);
    return true;
  });
}

int LinqorIO::LoadVehicleSupport(const Vehicle& v, ChannelList& channels, int loc) {
  // Cleared before Run, since neither an unknown location nor a failed Open gets as far as the
  // reader; old channels would otherwise look like loaded ones.
  channels.Clear();
  return Run(loc, false, [&] {
    file_.ReadVehicleSupport(v, channels);
    // A vehicle the file does not know is no error: the list stays empty and the result is 0.
    return true;
  });
}

int LinqorIO::SaveUserChannels(const std::string& name, const ChannelList& channels, int loc) {
  return Run(loc, true, [&] {
    file_.WriteUserChannels(name, "", channels);
    return true;
  });
}

int LinqorIO::LoadUserChannels(const std::string& name, ChannelList& channels, int loc) {
  channels.Clear();
  return Run(loc, false, [&] {
    file_.ReadUserChannels(name, channels);
    return true;
  });
}

int LinqorIO::LoadLastVehicle(Vehicle& v, int loc) {
  // Reset up front for the same reason, so the caller gets an empty vehicle when nothing could be
  // loaded.
  v = Vehicle{};
  return Run(loc, false, [&] {
    v = file_.ReadLastVehicle();
    return true;
  });
}

int LinqorIO::SaveLastVehicle(const std::string& name, const Vehicle& v, int loc) {
  return Run(loc, true, [&] {
    file_.WriteLast(name, v);
    return true;
  });
}

}  // namespace talmik7::obd
