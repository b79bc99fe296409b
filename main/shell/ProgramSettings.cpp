/*
 * Moves the program's settings between the settings store and plain values. Each read function
 * sets its result to a default first and lets a callback given to platform::ReadSettings overwrite
 * it, so the default stands when the callback does not run. The Store functions make their changes
 * inside one platform::WriteSettings callback and return its result, while StageProgramSettings
 * writes to a registry its caller already has open for changes. The window's placement is written
 * with the other settings but read back separately by RestoreWindowPlacement, which uses
 * FitWindowToArea to bring it on the screen.
 */
#include "ProgramSettings.h"

#include <QWidget>
#include <algorithm>
#include <cstdint>
#include <vector>

#include "Registry.h"
#include "SettingsKeys.h"
#include "SettingsWrite.h"

namespace talmik7::shell {

using platform::Registry;
using settingskeys::kProgramKey;
using settingskeys::kShowCompleteListValue;
using settingskeys::kSolmetKey;

namespace {

// The names of the values: part of the stored settings, never rename one.
constexpr const char* kSaveOnExit = "SaveOnExit";
constexpr const char* kLanguage = "Language";
constexpr const char* kUserLevel = "UserLevel";
constexpr const char* kToolBarSize = "ToolBarSize";
constexpr const char* kTreeWidth = "TreeView Width";
constexpr const char* kListHeight = "ListView Height";
constexpr const char* kPlacement = "WP";
constexpr const char* kUncleanStarts = "Exception Count";
constexpr const char* kSettingsState = "RegState";
// Under the run-data library's key (the library reads them itself).
constexpr const char* kCleanRpmData = "Clean RPM Data";

constexpr int kLastUserLevel = 1;        // Novice 0, Advanced 1
constexpr int kLastLanguageId = 0xFFFF;  // language ids are 16 bits

}  // namespace

TProgramSettings ReadProgramSettings(QSize screen) {
  TProgramSettings s;
  platform::ReadSettings(kSolmetKey,
                         [&s](const Registry& reg) { s.CleanRpmData = reg.ReadBool(kCleanRpmData, false); });
  platform::ReadSettings(kProgramKey, [&](const Registry& reg) {
    s.SaveOnExit = reg.ReadBool(kSaveOnExit, true);
    // The existence test keeps "never stored" (0) apart from a stored size. A stored number inside
    // the range that is neither size, such as 20, becomes kLargeToolBar.
    if (reg.ValueExists(kToolBarSize)) {
      s.ToolBarSize = reg.ReadIntegerIn(kToolBarSize, kLargeToolBar, kSmallToolBar, kLargeToolBar) == kSmallToolBar
                          ? kSmallToolBar
                          : kLargeToolBar;
    }
    // The upper bound is held at 1 or more, so a screen size of 0 or less cannot turn the range
    // upside down.
    s.TreeWidth = reg.ReadIntegerIn(kTreeWidth, kDefaultTreeWidth, 1, std::max(1, screen.width()));
    s.ListHeight = reg.ReadIntegerIn(kListHeight, kDefaultListHeight, 1, std::max(1, screen.height()));
    // The range starts at kSystemLanguage (-1), so the marker for the system's language passes the
    // check along with the 16-bit ids.
    s.Language = reg.ReadIntegerIn(kLanguage, kSystemLanguage, kSystemLanguage, kLastLanguageId);
    s.UserLevel = reg.ReadIntegerIn(kUserLevel, kDefaultUserLevel, 0, kLastUserLevel);
  });
  return s;
}

void StageProgramSettings(Registry& reg, const TProgramSettings& s) {
  if (!reg.OpenKey(kProgramKey, true)) return;
  reg.WriteBool(kSaveOnExit, s.SaveOnExit);
  reg.WriteInteger(kUserLevel, s.UserLevel);
  reg.WriteInteger(kLanguage, s.Language);
  // Stored as binary data, the only type RestoreWindowPlacement accepts.
  reg.WriteBinaryData(kPlacement, s.Placement.constData(), static_cast<std::size_t>(s.Placement.size()));
  // A size of 0 means none is known; skipping the write leaves a value already stored as it is.
  // The same holds for the two sizes below.
  if (s.TreeWidth > 0) reg.WriteInteger(kTreeWidth, s.TreeWidth);
  if (s.ListHeight > 0) reg.WriteInteger(kListHeight, s.ListHeight);
  if (s.ToolBarSize != 0) reg.WriteInteger(kToolBarSize, s.ToolBarSize);
}

int ReadLanguageSetting() {
  int language = kSystemLanguage;
  platform::ReadSettings(kProgramKey, [&language](const Registry& reg) {
    language = reg.ReadIntegerIn(kLanguage, kSystemLanguage, kSystemLanguage, kLastLanguageId);
  });
  return language;
}

bool StoreLanguage(int language) {
  return platform::WriteSettings([language](Registry& reg) {
    if (reg.OpenKey(kProgramKey, true)) reg.WriteInteger(kLanguage, language);
  });
}

bool StoreSaveOnExit(bool save) {
  return platform::WriteSettings([save](Registry& reg) {
    if (reg.OpenKey(kProgramKey, true)) reg.WriteBool(kSaveOnExit, save);
  });
}

bool ReadFullChannelList() {
  bool full = false;
  platform::ReadSettings(kSolmetKey,
                         [&full](const Registry& reg) { full = reg.ReadBool(kShowCompleteListValue, false); });
  return full;
}

bool StoreOptionChoices(const TProgramSettings& before, bool fullListBefore, bool saveOnExit, bool fullList,
                        bool cleanRpmData) {
  return platform::WriteSettings([&](Registry& reg) {
    // Writes go to the key opened last, so the program's value must be written before the
    // library's key is opened. The key is not opened here when the choice is unchanged.
    if (saveOnExit != before.SaveOnExit && reg.OpenKey(kProgramKey, true)) reg.WriteBool(kSaveOnExit, saveOnExit);
    if (reg.OpenKey(kSolmetKey, true)) {
      if (fullList != fullListBefore) reg.WriteBool(kShowCompleteListValue, fullList);
      if (cleanRpmData != before.CleanRpmData) reg.WriteBool(kCleanRpmData, cleanRpmData);
    }
  });
}

int ReadUncleanStarts() {
  int count = 0;
  platform::ReadSettings(kProgramKey, [&count](const Registry& reg) { count = reg.ReadInteger(kUncleanStarts, 0); });
  return count;
}

bool StoreUncleanStarts(int count) {
  return platform::WriteSettings([count](Registry& reg) {
    if (reg.OpenKey(kProgramKey, true)) reg.WriteInteger(kUncleanStarts, count);
  });
}

bool StoreCleanExit() {
  return platform::WriteSettings([](Registry& reg) {
    if (!reg.OpenKey(kProgramKey, true)) return;
    reg.WriteInteger(kSettingsState, 0);
    reg.WriteInteger(kUncleanStarts, 0);
  });
}

bool RestoreWindowPlacement(QWidget& window, QRect area) {
  bool placed = false;
  platform::ReadSettings(kProgramKey, [&](const Registry& reg) {
    // Three outcomes: binary data is tried, a value of another type is noted as unusable, and a
    // missing value returns false without a note, as on a first start.
    if (reg.GetDataType(kPlacement) == platform::RegDataType::Binary) {
      const std::vector<std::uint8_t> bytes = reg.ReadBinary(kPlacement);
      // restoreGeometry checks the bytes itself and returns false for data it does not recognise,
      // which is then noted below.
      placed = window.restoreGeometry(
          QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())));
      // A placement larger than the screen is brought within it; the frame
      // is fitted again once the window manager has put one round it.
      if (placed) window.setGeometry(FitWindowToArea(window.geometry(), window.frameGeometry(), area));
      if (!placed) reg.NoteUnusable(kPlacement);
    } else if (reg.ValueExists(kPlacement)) {
      reg.NoteUnusable(kPlacement);
    }
  });
  return placed;
}

// With an area of 1000 x 700 at (0, 0), an inside of 400 x 300 at (900, 650) and borders of 5 with
// a title bar of 30, the outer size is 410 x 335. The outer corner moves from (895, 620) to (590,
// 365), and the result is 400 x 300 at (595, 395).
QRect FitWindowToArea(const QRect& client, const QRect& frame, const QRect& area) {
  if (area.isEmpty() || client.isEmpty()) return client;
  // The frame's parts outside the inside (never negative: a frame not yet
  // known is the inside itself).
  const int left = std::max(0, client.left() - frame.left()), top = std::max(0, client.top() - frame.top());
  const int right = std::max(0, frame.right() - client.right()), bottom = std::max(0, frame.bottom() - client.bottom());
  // At least one pixel remains even where the borders alone are wider than the area.
  const int w = std::min(client.width(), std::max(1, area.width() - left - right));
  const int h = std::min(client.height(), std::max(1, area.height() - top - bottom));
  // The outer size, then the outer corner moved in: right and bottom edges
  // first, so the title bar ends inside when it cannot all fit.
  const int outerW = w + left + right, outerH = h + top + bottom;
  // QRect::right() is left + width - 1, so the 1 is added back to get the true edge; bottom()
  // works the same way.
  int x = std::min(client.left() - left, area.right() + 1 - outerW);
  int y = std::min(client.top() - top, area.bottom() + 1 - outerH);
  x = std::max(x, area.left());
  y = std::max(y, area.top());
  // Turns the outer corner back into the inside's corner, which is what setGeometry expects.
  return {x + left, y + top, w, h};
}

}  // namespace talmik7::shell
