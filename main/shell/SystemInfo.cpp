/*
 * Builds the system information dialog and turns raw kernel text into the figures it shows. The
 * parsing functions work on text passed to them and touch no files, so the dialog's getters read
 * /proc and os-release through ReadText and hand the content over. The constructor creates the
 * labels first and then runs the getters, which write into those labels. Afterwards only the drive
 * figures change, each time another drive is chosen; memory, processor and system stay as they
 * were when the dialog was built.
 */
#include "SystemInfo.h"

#include <sys/statvfs.h>
#include <sys/utsname.h>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPrinterInfo>
#include <QPushButton>
#include <QVBoxLayout>
#include <charconv>
#include <map>
#include <set>

#include "QtText.h"
#include "Resource.h"
#include "runfiles/FolderListing.h"
#include "vcl/Fonts.h"
#include "vcl/Format.h"

namespace talmik7::shell {

namespace {

// A double, so that the division in GigabytesText keeps its fraction.
constexpr double kBytesPerGigabyte = 1024.0 * 1024.0 * 1024.0;
constexpr int kMegabyteShift = 20;
constexpr std::uint64_t kBytesPerKilobyte = 1024;  // /proc/meminfo counts in kB of 1024 bytes

// Returns a view into the caller's text. A carriage return is stripped at the end only, where a
// CRLF line leaves it.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// "key: value" lines (or "key=value"), in order.
template <typename Each>
void ForEachLine(std::string_view text, char separator, Each each) {
  // The text moves on before the separator is looked for, so skipping a line cannot stall the
  // loop. Only the first separator splits: a value may contain further ones. Lines without one,
  // such as the blank lines between processor blocks, are passed over. The views given to the
  // callback point into the text and must be copied to be kept.
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    const std::size_t sep = line.find(separator);
    if (sep == std::string_view::npos) continue;
    each(Trim(line.substr(0, sep)), Trim(line.substr(sep + 1)));
  }
}

// A file that cannot be opened gives an empty text, which the parsers take as having no entries.
std::string ReadText(const char* path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  // Sized text files of the kernel read to their end; a bound keeps a strange one small.
  return f.read(1 << 20).toStdString();
}

}  // namespace

bool ParseMemInfo(std::string_view text, TMemoryFigures& figures) {
  std::map<std::string, std::uint64_t, std::less<>> kb;
  // from_chars stops at the first character that is no digit, so "16384 kB" gives 16384. Lines
  // whose value does not start with a number are left out, and emplace keeps the first of two
  // equal keys.
  ForEachLine(text, ':', [&](std::string_view key, std::string_view value) {
    std::uint64_t n = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), n);
    if (error == std::errc()) kb.emplace(std::string(key), n);
  });
  // A missing key counts as 0, so a system that lists no swap shows zero swap.
  const auto bytes = [&](const char* key) -> std::uint64_t {
    const auto it = kb.find(key);
    return it == kb.end() ? 0 : it->second * kBytesPerKilobyte;
  };
  // Tested before the figures are reset: on failure the caller's figures stay untouched.
  if (!kb.count("MemTotal")) return false;
  figures = {};
  figures.TotalPhysical = bytes("MemTotal");
  // Kernels before 3.14 have no estimate of their own.
  figures.AvailablePhysical =
      kb.count("MemAvailable") ? bytes("MemAvailable") : bytes("MemFree") + bytes("Buffers") + bytes("Cached");
  figures.TotalSwap = bytes("SwapTotal");
  figures.AvailableSwap = bytes("SwapFree");
  figures.TotalVirtual = figures.TotalPhysical + figures.TotalSwap;
  figures.AvailableVirtual = figures.AvailablePhysical + figures.AvailableSwap;
  return true;
}

TProcessorFigures ParseCpuInfo(std::string_view text, const std::string& machine) {
  TProcessorFigures p;
  std::string vendor, family, model, stepping;
  // Each "processor" line raises the count, and the details are taken while it is at most 1, so
  // they describe the first processor even where others differ. The empty() tests keep the first
  // value found. The last branch has no such limit, because a "Hardware" line can follow all
  // processor blocks.
  ForEachLine(text, ':', [&](std::string_view key, std::string_view value) {
    if (key == "processor")
      ++p.Count;
    else if (p.Count <= 1 && key == "model name" && p.Model.empty())
      p.Model = value;
    else if (p.Count <= 1 && key == "vendor_id" && vendor.empty())
      vendor = value;
    else if (p.Count <= 1 && key == "cpu family" && family.empty())
      family = value;
    else if (p.Count <= 1 && key == "model" && model.empty())
      model = value;
    else if (p.Count <= 1 && key == "stepping" && stepping.empty())
      stepping = value;
    // Processors of other kinds name their model here.
    else if (p.Model.empty() && (key == "Hardware" || key == "cpu model" || key == "uarch"))
      p.Model = value;
  });
  // Parts that were not found are left out with their label: with "x86_64" and family 6 alone the
  // result is "x86_64 Family 6".
  p.Identifier = machine;
  if (!family.empty()) p.Identifier += " Family " + family;
  if (!model.empty()) p.Identifier += " Model " + model;
  if (!stepping.empty()) p.Identifier += " Stepping " + stepping;
  if (!vendor.empty()) p.Identifier += ", " + vendor;
  return p;
}

std::string OperatingSystemText(std::string_view osRelease, const std::string& kernel) {
  std::string name;
  // PRETTY_NAME replaces whatever was found before it, while NAME counts only as long as nothing
  // was found, so the order of the two lines does not matter when both have a value.
  ForEachLine(osRelease, '=', [&](std::string_view key, std::string_view value) {
    if (key != "PRETTY_NAME" && !(key == "NAME" && name.empty())) return;
    // The length test keeps a lone quote character from being taken as both the opening and the
    // closing one.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
      value = value.substr(1, value.size() - 2);
    name = value;
  });
  if (name.empty()) name = "Linux";
  return kernel.empty() ? name : name + ", Linux " + kernel;
}

std::string GigabytesText(std::uint64_t bytes) {
  // 1610612736 bytes divided by 1024 three times give 1.500.
  return Format("%.3f", static_cast<double>(bytes) / kBytesPerGigabyte) + StrId(1169, " GB");
}

// The shift divides by 1048576 and drops the remainder: 3145727 bytes, one short of three
// megabytes, show as 2.
std::string MegabytesText(std::uint64_t bytes) { return std::to_string(bytes >> kMegabyteShift) + StrId(1170, " MB"); }

TSysInfoForm::TSysInfoForm(QWidget* owner) : QDialog(owner) {
  setObjectName("SysInfoForm");
  if (QFont font; LanguageFormFont(font, kJapaneseFormFont)) setFont(font);
  setWindowTitle(Q(StrId(770, "System Information")));
  auto* all = new QVBoxLayout(this);
  // Makes an empty label whose text can be selected with the mouse, so that a figure can be copied
  // out of the dialog.
  const auto value = [this] {
    auto* l = new QLabel(this);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return l;
  };
  const auto caption = [](int id, const char* english) { return Q(StrId(id, english)); };

  auto* drive = new QGroupBox(Q(StrId(1150, "Drive Information")), this);
  auto* d = new QFormLayout(drive);
  driveCombo = new QComboBox(drive);
  totalDriveSpaceLbl = value();
  availDriveSpaceLbl = value();
  d->addRow(caption(1152, "Drive"), driveCombo);
  d->addRow(caption(1151, "Total Drive Space"), totalDriveSpaceLbl);
  d->addRow(caption(1153, "Drive Space Available"), availDriveSpaceLbl);
  all->addWidget(drive);

  auto* memory = new QGroupBox(Q(StrId(1154, "Memory Information")), this);
  auto* m = new QFormLayout(memory);
  totalPhysMemLbl = value();
  availPhysMemLbl = value();
  totalPageFileLbl = value();
  availPageFileLbl = value();
  totalVirtualMemLbl = value();
  availVirtualMemLbl = value();
  m->addRow(caption(1155, "Total Physical Memory"), totalPhysMemLbl);
  m->addRow(caption(1156, "Available Physical Memory"), availPhysMemLbl);
  m->addRow(caption(1157, "Total Swap Space"), totalPageFileLbl);
  m->addRow(caption(1158, "Available Swap Space"), availPageFileLbl);
  m->addRow(caption(1159, "Total Virtual Memory"), totalVirtualMemLbl);
  m->addRow(caption(1160, "Available Virtual Memory"), availVirtualMemLbl);
  all->addWidget(memory);

  auto* os = new QGroupBox(Q(StrId(1161, "Operating System and Processor")), this);
  auto* o = new QFormLayout(os);
  cpuLbl = value();
  procIDLbl = value();
  numCPULbl = value();
  OSLbl = value();
  defaultPrinterLbl = value();
  for (QLabel* l : {cpuLbl, procIDLbl, OSLbl}) l->setWordWrap(true);
  o->addRow(caption(1162, "Processor"), cpuLbl);
  o->addRow(caption(1163, "Processor Identifier"), procIDLbl);
  o->addRow(caption(1168, "Processors"), numCPULbl);
  o->addRow(caption(1164, "Operating System"), OSLbl);
  o->addRow(caption(1167, "Default Printer"), defaultPrinterLbl);
  all->addWidget(os);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  buttons->button(QDialogButtonBox::Ok)->setText(Q(StrId(1, "OK")));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  all->addWidget(buttons);
  setMinimumWidth(420);

  // Filling the list sends no change signal, so the first drive's figures need the direct call to
  // getDriveInfo after getAvailDrives.
  connect(driveCombo, &QComboBox::currentIndexChanged, this, [this] { getDriveInfo(); });
  getAvailDrives();
  getDriveInfo();
  getMemInfo();
  getOSInfo();
}

void TSysInfoForm::getAvailDrives() {
  // Adding the first item to an empty combo box makes it current and would signal a change in the
  // middle of filling.
  const QSignalBlocker quiet(driveCombo);
  // Stays -1 when no drive is marked as home; the list then ends up with nothing chosen and the
  // figures blank. Of several marked drives the first is taken.
  int home = -1;
  for (const DriveInfo& d : MountedDrives()) {
    const std::string kind = d.Removable ? StrId(1121, " [Floppy] ") : StrId(1122, " [Hard Disk] ");
    if (d.IsHome && home < 0) home = driveCombo->count();
    // The shown text carries the kind of drive, while the item data holds the bare path that
    // getDriveInfo passes to statvfs.
    driveCombo->addItem(Q(d.Path + kind), Q(d.Path));
  }
  // The home folder stands where the system drive would.
  driveCombo->setCurrentIndex(home);
}

void TSysInfoForm::getDriveInfo() {
  if (driveCombo->currentIndex() < 0) {
    totalDriveSpaceLbl->clear();
    availDriveSpaceLbl->clear();
    return;
  }
  const std::string path = driveCombo->currentData().toString().toStdString();
  struct statvfs fs {};
  std::uint64_t total = 0, available = 0;
  if (::statvfs(path.c_str(), &fs) == 0) {
    // Block counts are in units of f_frsize: 262144 blocks of 4096 bytes are 1.000 GB. The count
    // is widened to 64 bits before the multiplication, so that a narrower type cannot overflow.
    total = static_cast<std::uint64_t>(fs.f_blocks) * fs.f_frsize;
    // f_bavail counts the blocks open to ordinary users and leaves out those reserved for root, so
    // used and available space need not add up to the total.
    available = static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize;
  }
  totalDriveSpaceLbl->setText(Q(GigabytesText(total)));
  availDriveSpaceLbl->setText(Q(GigabytesText(available)));
}

void TSysInfoForm::getMemInfo() {
  TMemoryFigures m;
  // The result can be ignored: when parsing fails, the figures keep their initial zeros and the
  // labels show 0.
  ParseMemInfo(ReadText("/proc/meminfo"), m);
  totalPhysMemLbl->setText(Q(MegabytesText(m.TotalPhysical)));
  availPhysMemLbl->setText(Q(MegabytesText(m.AvailablePhysical)));
  totalPageFileLbl->setText(Q(MegabytesText(m.TotalSwap)));
  availPageFileLbl->setText(Q(MegabytesText(m.AvailableSwap)));
  totalVirtualMemLbl->setText(Q(MegabytesText(m.TotalVirtual)));
  availVirtualMemLbl->setText(Q(MegabytesText(m.AvailableVirtual)));
}

void TSysInfoForm::getOSInfo() {
  struct utsname u {};
  // When uname fails, empty texts stand in: the identifier then lacks the machine name and the
  // system text its kernel part.
  const bool named = ::uname(&u) == 0;
  const TProcessorFigures p = ParseCpuInfo(ReadText("/proc/cpuinfo"), named ? u.machine : "");
  cpuLbl->setText(Q(p.Model));
  procIDLbl->setText(Q(p.Identifier));
  numCPULbl->setText(QString::number(p.Count));
  std::string release = ReadText("/etc/os-release");
  // /etc/os-release comes first; the copy under /usr/lib is the standard fallback when the first
  // is absent or empty.
  if (release.empty()) release = ReadText("/usr/lib/os-release");
  OSLbl->setText(Q(OperatingSystemText(release, named ? u.release : "")));
  const QString printer = QPrinterInfo::defaultPrinterName();
  defaultPrinterLbl->setText(printer.isEmpty() ? Q(StrId(655, "No Default Printer")) : printer);
}

}  // namespace talmik7::shell
