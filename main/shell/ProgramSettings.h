// The program's own settings: whether they are kept on exit, the language,
// the user level, the size of the tool bars, the sizes of the graph screen's
// panes and the window's placement (under the program's key), and the two
// choices of the run-data library that the options dialog changes (under
// the library's key, which the library reads itself), and the count of
// starts without a clean exit. Every read and write of these values is here.
#pragma once

#include <QByteArray>
#include <QRect>
#include <QSize>

namespace talmik7::platform {
class Registry;
}

class QWidget;

namespace talmik7::shell {

inline constexpr int kDefaultTreeWidth = 211;   // pixels: the run-file tree beside the graph
inline constexpr int kDefaultListHeight = 101;  // pixels: the run list over the graph
inline constexpr int kDefaultUserLevel = 1;     // Advanced
inline constexpr int kSystemLanguage = -1;      // the language the system's locale names
inline constexpr int kEnglishLanguage = 1033;   // the language id the program falls back to
inline constexpr int kSmallToolBar = 16;        // pixels of a tool bar's icons
inline constexpr int kLargeToolBar = 24;

struct TProgramSettings {
  bool SaveOnExit = true;
  // Engine-speed data cleaned of spikes as runs are calculated (the run-data library's choice).
  bool CleanRpmData = false;
  int Language = kSystemLanguage;  // else a language id (1033 English, ...)
  int UserLevel = kDefaultUserLevel;
  int ToolBarSize = 0;  // kSmallToolBar or kLargeToolBar; 0: never stored (the bars keep theirs)
  // Pixels; 0: the program's key is not there (the window keeps the panes as built).
  int TreeWidth = 0;
  int ListHeight = 0;
  QByteArray Placement;  // the window's geometry as it closed (stored, never read back here)
};

// Reads them; a value that cannot be used gives its default (named in the
// start-up notice). The panes are no larger than `screen`.
TProgramSettings ReadProgramSettings(QSize screen);

// Stages everything of `settings` in `reg`, as part of the caller's commit
// (the window's settings reach the file together).
void StageProgramSettings(platform::Registry& reg, const TProgramSettings& settings);

// The language setting alone (kSystemLanguage when none is stored), for a
// second start that shows a box of its own.
int ReadLanguageSetting();

// Stores one value at once; false when not stored (the operator was told).
bool StoreLanguage(int language);
bool StoreSaveOnExit(bool save);

// The options dialog's choices of the run-data library: the full channel
// list (read each time the dialog opens) and cleaned engine-speed data.
bool ReadFullChannelList();
// Stores the choices that differ from `before` / `fullListBefore`, in one commit.
bool StoreOptionChoices(const TProgramSettings& before, bool fullListBefore, bool saveOnExit, bool fullList,
                        bool cleanRpmData);

// The starts since the last clean exit ("Exception Count"), for the
// crash-recovery question; 0 when none is stored or it cannot be read.
int ReadUncleanStarts();
// Each is one commit; false when not stored (the operator was told).
bool StoreUncleanStarts(int count);
// A clean exit: the count and the settings' state ("RegState") back to 0.
bool StoreCleanExit();

// Gives `window` the placement it had when it closed, brought within
// `area`; false when none is stored or it cannot be used (noted for the
// start-up notice).
bool RestoreWindowPlacement(QWidget& window, QRect area);

// Where a window whose inside is `client` and whose frame (title bar and
// borders) is `frame` goes so that all of its frame lies in `area`: moved
// in first, shrunk only where the frame is larger than the area. The
// result is the inside's new geometry.
QRect FitWindowToArea(const QRect& client, const QRect& frame, const QRect& area);

}  // namespace talmik7::shell
