// Tools > System Information: the machine's figures as /proc and statvfs give them.
#include <sys/statvfs.h>

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>

#include "CommandWalk.h"
#include "MainTestSupport.h"
#include "shell/SystemInfo.h"

namespace talmik7::shell {
namespace {

// Works on fixed texts, so the expected figures can be checked by hand and don't depend on the
// machine running the test.
TEST(SystemInfoFigures, MemoryProcessorAndSystemTexts) {
  TMemoryFigures m;
  // Swap figures alone are not enough for success, while the later text without swap lines is
  // accepted.
  EXPECT_FALSE(ParseMemInfo("SwapTotal: 10 kB\n", m));
  ASSERT_TRUE(
      ParseMemInfo("MemTotal:       16384000 kB\nMemFree:  1000 kB\nMemAvailable:    8192000 kB\n"
                   "SwapTotal:       2097152 kB\nSwapFree:        1048576 kB\n",
                   m));
  // The kB figures are divided by 1024: 16384000 / 1024 = 16000.
  EXPECT_EQ(MegabytesText(m.TotalPhysical), "16000 MB");
  EXPECT_EQ(MegabytesText(m.AvailablePhysical), "8000 MB");
  EXPECT_EQ(MegabytesText(m.TotalSwap), "2048 MB");
  EXPECT_EQ(MegabytesText(m.AvailableSwap), "1024 MB");
  // Virtual memory is physical plus swap: 16000 + 2048 = 18048 in total, 8000 + 1024 = 9024
  // available.
  EXPECT_EQ(MegabytesText(m.TotalVirtual), "18048 MB");
  EXPECT_EQ(MegabytesText(m.AvailableVirtual), "9024 MB");
  // An old kernel without its own estimate: free, buffers and cache.
  ASSERT_TRUE(ParseMemInfo("MemTotal: 2048 kB\nMemFree: 512 kB\nBuffers: 256 kB\nCached: 256 kB\n", m));
  // 512 + 256 + 256 = 1024 kB, held in bytes. As m is reused, this also shows that the earlier
  // 8192000 kB does not linger.
  EXPECT_EQ(m.AvailablePhysical, 1024u * 1024u);

  const TProcessorFigures p = ParseCpuInfo(
      "processor\t: 0\nvendor_id\t: GenuineIntel\ncpu family\t: 6\nmodel\t\t: 85\n"
      "model name\t: Intel(R) Xeon(R) Gold 6130\nstepping\t: 4\n\nprocessor\t: 1\nvendor_id\t: Other\n"
      "model name\t: Second\n",
      "x86_64");
  // Model and identifier come from the first processor's block; the second block only raises the
  // count.
  EXPECT_EQ(p.Model, "Intel(R) Xeon(R) Gold 6130");
  EXPECT_EQ(p.Identifier, "x86_64 Family 6 Model 85 Stepping 4, GenuineIntel");
  EXPECT_EQ(p.Count, 2);

  // PRETTY_NAME wins over NAME and loses its quotes. Below, NAME serves when it is alone, an empty
  // release drops the suffix, and a missing name becomes "Linux".
  EXPECT_EQ(OperatingSystemText("NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 13 (trixie)\"\n", "6.1.0"),
            "Debian GNU/Linux 13 (trixie), Linux 6.1.0");
  EXPECT_EQ(OperatingSystemText("NAME=Alpine\n", ""), "Alpine");
  EXPECT_EQ(OperatingSystemText("", "6.1.0"), "Linux, Linux 6.1.0");

  EXPECT_EQ(GigabytesText(0), "0.000 GB");
  EXPECT_EQ(GigabytesText(1536ull * 1024 * 1024), "1.500 GB");
}

// Matches both the command's own action and a path starting with Tools, so an entry under another
// menu does not count; nullptr if there is none.
QAction* ReachInTools(TMain& main, TCommand command) {
  for (const TReachedItem& r : ReachableItems(main))
    if (r.action == main.Action(command) && r.path.startsWith("Tools")) return r.action;
  return nullptr;
}

// Reads the figure without ParseMemInfo, so that the form is checked against a separate reading.
// "MemTotal:  2048 kB" gives 2048; an unreadable file or absent key gives 0.
std::uint64_t MemInfoKb(const char* key) {
  QFile f("/proc/meminfo");
  if (!f.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith(key)) return line.mid(line.indexOf(':') + 1).trimmed().split(' ').front().toULongLong();
  return 0;
}

TEST_F(MainRunsTest, SystemInformationShowsThisMachinesFigures) {
  QAction* item = ReachInTools(Main(), TCommand::systemInfo);
  ASSERT_NE(item, nullptr);
  ASSERT_TRUE(item->isEnabled());
  bool seen = false;
  // Set up before the trigger below, which opens the form; seen proves that the checks in here
  // ran.
  WhenModalShows([&](QWidget* w) {
    auto* form = qobject_cast<TSysInfoForm*>(w);
    ASSERT_NE(form, nullptr);
    seen = true;
    // The home folder is chosen first, as the system drive would be.
    ASSERT_GE(form->driveCombo->currentIndex(), 0);
    const std::string home = form->driveCombo->currentData().toString().toStdString();
    EXPECT_EQ(home, QDir::homePath().toStdString());
    struct statvfs fs {};
    ASSERT_EQ(::statvfs(home.c_str(), &fs), 0);
    // f_blocks counts units of f_frsize, not f_bsize; the cast makes the product 64 bits wide.
    EXPECT_EQ(form->totalDriveSpaceLbl->text().toStdString(),
              GigabytesText(static_cast<std::uint64_t>(fs.f_blocks) * fs.f_frsize));
    // Totals are compared, not available amounts, which can change between the form's reading and
    // this one. The shift divides by 1024, rounding down.
    EXPECT_EQ(form->totalPhysMemLbl->text().toStdString(), std::to_string(MemInfoKb("MemTotal") >> 10) + " MB");
    EXPECT_EQ(form->totalPageFileLbl->text().toStdString(), std::to_string(MemInfoKb("SwapTotal") >> 10) + " MB");
    QFile cpu("/proc/cpuinfo");
    ASSERT_TRUE(cpu.open(QIODevice::ReadOnly));
    EXPECT_EQ(form->numCPULbl->text().toInt(), cpu.readAll().count("processor\t:"));
    EXPECT_FALSE(form->OSLbl->text().isEmpty());
    EXPECT_FALSE(form->defaultPrinterLbl->text().isEmpty());
    // A file system that cannot be asked shows nothing free rather than old figures.
    form->driveCombo->addItem("gone", "/nonexistent/folder");
    form->driveCombo->setCurrentIndex(form->driveCombo->count() - 1);
    EXPECT_EQ(form->totalDriveSpaceLbl->text(), "0.000 GB");
    EXPECT_EQ(form->availDriveSpaceLbl->text(), "0.000 GB");
    // Leaves the "gone" entry, so the picture saved below shows a listed drive.
    form->driveCombo->setCurrentIndex(0);
    const QString shots = QString(TALMIK7_TEST_BIN_DIR) + "/screens";
    QDir().mkpath(shots);
    form->grab().save(shots + "/SystemInformation.png");
    form->accept();
  });
  item->trigger();
  EXPECT_TRUE(seen);
}

}  // namespace
}  // namespace talmik7::shell
