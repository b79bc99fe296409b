// TSysInfoForm, "System Information": the machine the dyno is run from, for
// the shop's support calls: the mounted file systems with their size and free
// space, memory and swap, the processor, the operating system and the default
// printer. The figures are read from /proc, statvfs and uname.
#pragma once

#include <QDialog>
#include <cstdint>
#include <string>
#include <string_view>

class QComboBox;
class QLabel;

namespace talmik7::shell {

// Memory figures in bytes.
struct TMemoryFigures {
  std::uint64_t TotalPhysical = 0;
  std::uint64_t AvailablePhysical = 0;
  std::uint64_t TotalSwap = 0;
  std::uint64_t AvailableSwap = 0;
  // Memory and swap together: what programs can be given in all.
  std::uint64_t TotalVirtual = 0;
  std::uint64_t AvailableVirtual = 0;
};
// From the text of /proc/meminfo; false when it names no total memory.
bool ParseMemInfo(std::string_view text, TMemoryFigures& figures);

struct TProcessorFigures {
  std::string Model;       // "Intel(R) Xeon(R) ..."
  std::string Identifier;  // "x86_64 Family 6 Model 85 Stepping 7, GenuineIntel"
  int Count = 0;           // logical processors
};
// From the text of /proc/cpuinfo and the machine name of uname.
TProcessorFigures ParseCpuInfo(std::string_view text, const std::string& machine);

// "Debian GNU/Linux 13 (trixie), Linux 6.1.0-18-amd64" from os-release's
// text and the kernel's release.
std::string OperatingSystemText(std::string_view osRelease, const std::string& kernel);

// Bytes as gigabytes with three decimals: "12.345 GB".
std::string GigabytesText(std::uint64_t bytes);
// Bytes as whole megabytes: "2048 MB".
std::string MegabytesText(std::uint64_t bytes);

class TSysInfoForm : public QDialog {
  Q_OBJECT

 public:
  explicit TSysInfoForm(QWidget* owner);

  // The drive list's change: the figures of the chosen file system, or
  // nothing when none is chosen (0.000 GB twice when it cannot be asked).
  void getDriveInfo();

  QComboBox* driveCombo;
  QLabel* totalDriveSpaceLbl;
  QLabel* availDriveSpaceLbl;
  QLabel* totalPhysMemLbl;
  QLabel* availPhysMemLbl;
  QLabel* totalPageFileLbl;
  QLabel* availPageFileLbl;
  QLabel* totalVirtualMemLbl;
  QLabel* availVirtualMemLbl;
  QLabel* cpuLbl;
  QLabel* procIDLbl;
  QLabel* numCPULbl;
  QLabel* OSLbl;
  QLabel* defaultPrinterLbl;

 private:
  void getAvailDrives();
  void getMemInfo();
  void getOSInfo();
};

}  // namespace talmik7::shell
