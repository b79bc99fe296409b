// The make-run screen's link to the dyno: binding the acquisition library by
// name when the screen is entered, the choice of serial port, the connection
// attempt under the system-wide hardware lock, the once-a-second polling
// until the electronics answer, the switch between connected and not
// connected, and the set-up that follows a connection (run folder and next
// run name, channel names in the current language, air/fuel type).
//
// The run loop (TRunLoopGlue) keeps the connected flag and the record; this
// class drives them. Routines of neighbouring screens (set points, PID gains,
// gauge ranges and titles, the folder tree) are reached through
// TMakeRunNeighbours.
#pragma once

#include <QObject>
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DynamicLibrary.h"
#include "NamedMutex.h"
#include "acqlib/AcqLibrary.h"
#include "command/CommandTable.h"
#include "gaugeedit/GaugeFontSettings.h"
#include "gaugepanel/GaugeDisplay.h"
#include "makerun/MakeRunNeighbours.h"
#include "makerun/MakeRunSettings.h"
#include "makerun/RunConfigSetup.h"
#include "runfiles/Prnutils.h"
#include "vcl/Colors.h"

class QAction;
class QMenu;
class QSpinBox;
class QTimer;

namespace talmik7 {
class AcqSystem;
class TMakeRun;
}  // namespace talmik7

namespace talmik7::makerun {

class TRunLoopGlue;

// What a connection attempt gives: look at the status the electronics
// answered, CardCheck threw, or the hardware lock is taken.
inline constexpr int kConnectLookAtStatus = 0;
inline constexpr int kConnectException = 1;
inline constexpr int kConnectMutexTaken = 2;
// The name of the system-wide hardware lock.
inline constexpr const char* kHardwareMutexName = "Velmoran";
inline constexpr int kFirstComPort = 1;
inline constexpr int kLastComPort = 9;
inline constexpr int kComActions = 8;
inline constexpr int kConnectIntervalMs = 1000;

// Why a connection attempt that answered `status` (not 0) failed, first
// matching: the text's id and English form, and whether the polling shows
// it in a box as well as on the bar.
struct TConnectFailure {
  int id;
  const char* english;
  bool box;
};
const TConnectFailure& ConnectFailureOf(std::uint16_t status);

// Looks the nine run exports up in a loaded library, in the order UpdateGauges,
// CardCheck, ResetRun, SaveData, EndRun, BeginRun, Calibrate, Detach,
// SetStrCallBack: all of them, or an empty table when any one is missing.
acqlib::TAcqExports BindAcqExports(const platform::DynamicLibrary& library);
// True when the library reports the version this program was built against
// (its Wersion export); a library without the export is of another version.
bool AcqLibraryVersionMatches(const platform::DynamicLibrary& library);

class TMakeRunConnection : public QObject {
  Q_OBJECT

 public:
  // Binds the port, Find Stack commands of `commands`.
  TMakeRunConnection(TRunLoopGlue& glue, TCommandTable& commands, TMakeRunNeighbours& neighbours,
                     QObject* owner = nullptr);
  ~TMakeRunConnection() override;

  // Binding. The file defaults to libKavrin32.so beside the program; a
  // library of another version, or one without every run export, is not
  // bound (the caller shows the 529 box).
  bool LoadHardwareLibrary();
  // Lets the library go: its Detach (the dyno's outputs switched off over
  // the line, the port closed) runs on the acquisition thread after every
  // call before it. Waits for it, then frees the library.
  void UnloadHardwareLibrary();
  bool Bound() const { return bound_; }
  std::string libraryFile;
  // The 529 box: the library could not be bound.
  void TellLibraryNotBound();

  // The screen switch. The screen shows at once: while what the last visit
  // left (a connection attempt waiting for its time-outs, the Detach) is
  // still on the acquisition thread, the library is bound once it is done
  // (EntryWaits until then), and a library that cannot be bound is told
  // then.
  void EnterMakeRunScreen();
  bool EntryWaits() const { return entryWaits_; }
  void LeaveMakeRunScreen();

  // The lock, or null when another holder has it.
  std::unique_ptr<platform::NamedMutex> TakeHardwareMutex(const std::string& name);
  // One polling tick: the attempt is made on a thread of its own, so a dyno
  // that does not answer never holds up the screen; its answer is acted on
  // here, on the screen's thread, when it arrives. A tick while an attempt
  // is out does nothing.
  void ConnectTimerTimer();
  // Acts on the attempt that is out, waiting for its answer first; nothing
  // when none is out.
  void WaitForConnectAttempt();
  // Search > Find Stack: the serial ports are asked one after the other on
  // the acquisition thread while the screen goes on, the message bar naming
  // the one asked; the first whose electronics answer is connected. A run
  // under way is dealt with first, as by every command that ends the
  // connection: a recording is asked about, and the search begins once the
  // run's end (its save) is over; what became of the run is told with the
  // search.
  void FindStackExecute();
  // A search is under way, or waits for the end of the run under way.
  bool Searching() const { return search_.has_value() || searchWaits_; }
  // Escape: the search ends at once. The port being asked is not waited
  // for (its answer is dropped when it comes) and the screen polls its own
  // port again. False when no search is under way.
  bool EndPortSearch();
  // A search of the ports is under way (not only waiting for a run's end).
  bool SearchUnderWay() const { return search_.has_value(); }
  // What became of the run the search waited for (or ended), told ahead of
  // what the search finds: on its bar now and in its last box.
  void TellOutcomeInSearch(const std::string& outcome);
  void ComSelectClick(int port);
  void SetConnectedState(bool connected);
  // Stops the run loop (the screen left, the window going); a pull still
  // open is ended by its owner first.
  void StopTheLoop();
  // The run set-up that follows a connection: the run folder (the tree's
  // last one) is read on a folder thread, and a later turn of the event
  // loop seeds the record from its newest run, names the next run and
  // re-arms the box; the run loop counts as re-arming meanwhile.
  void AfterConnect();
  // The run folder is being read for the set-up that follows a connection.
  bool ReadingRunFolder() const { return folderHold_ != 0; }
  // The box answered: connected; the run is set up and the box re-armed
  // by jobs on the acquisition thread that later ticks take (the screen
  // never waits for them). The run's commands come on, and the loop arms,
  // once the last of them is taken.
  void ConnectedNow();
  // Connected, and the set-up that follows a connection done: the run's
  // commands are available.
  bool RunCommandsReady() const { return Connected() && !setUpPending_; }
  void LocalizeChannelNames();
  // Re-arms the box and waits for it (the set-up dialogs: what follows
  // reads what the library re-read); the connection's own re-arms go to
  // the acquisition thread without waiting.
  void ResetRunState();
  // The rest of re-arming after the library's ResetRun (the run loop's hook).
  void AfterResetRun();
  void LoadAirFuelType();
  void SaveAirFuelType();

  // Start-up: the run record's defaults and the make-run settings.
  void LoadMakeRunSettings(const TMakeRunSettings& settings);
  // The port the connection is made on, checked in the menu (Com 1 for one
  // the menu does not offer).
  void SelectComPort(int port);
  // The gauge title settings, kept and written (GaugeDefaultTitles, GaugeDisplayUnits, GaugeAlignUnits).
  void SaveGaugeTitleOptions(const gaugepanel::TGaugeTitleOptions& options);
  // The "&Run Config" command: the run configuration dialog on the live
  // record, which Cancel puts back as it was. Available while connected and
  // not sampling.
  void ConfigRunClick();
  // The dialog the command opens (not owned); binding it makes the command
  // available.
  void SetRunConfigDialog(TRunConfigDialog& dialog);
  // "Turn Off Load Control When Run Starts": the check mark, kept in the
  // settings.
  void SetLoadControlOff(bool on);

  // What the settings hand to the gauges (the run defaults go to the
  // process-wide ones of the run naming).
  bool GaugeDefaultTitles = true;
  bool GaugeDisplayUnits = true;
  std::int32_t GaugeAlignUnits = 1;
  // The font new gauges take, and the folder the template open and save
  // dialogs start in.
  gaugeedit::TGaugeFont DefaultGaugeFont;
  std::string TemplateDialogFolder;
  // The logo frame's menu: two exclusive items, logo and flag.
  QMenu* LogoMenu() const { return logoMenu_.get(); }

  QTimer* ConnectTimer;
  int FComPort = 1;
  bool FMakeRunReady = false;
  bool FConfigGauges = true;
  bool HardwareMutexHeld() const { return FHardwareMutex != nullptr; }
  TMakeRun& Run();
  bool Connected() const;
  bool NoConnectRetry() const;

  // The set-point arrows of the status area (0..20, starting at 10).
  QSpinBox* SetPointUpDown = nullptr;

 private:
  void Box(int id, const char* english);
  QAction* ActionOf(TCommand c) const;
  void CheckComAction(int port);
  // The screen's actions, bars and channels for a link that is up or down.
  void ApplyConnectedState(bool connected);
  void ClearChannels();
  // The link or the dyno found changed: the rows of the commands whose
  // conditions read them are evaluated again.
  void RefreshRunCommands();
  void SetLinkConditions();
  // The steps of a connection attempt before and after the electronics are
  // asked. BeginConnect gives kConnectMutexTaken when the lock is held.
  struct CardAnswer {
    std::uint16_t answer = 0;
    bool threw = false;
  };
  // Queues the library's Detach on the acquisition thread without waiting
  // for it (leaving the screen); the library stays loaded until
  // UnloadHardwareLibrary frees it.
  void DetachLater();
  // Binds the library for `entry` of the screen once the acquisition thread
  // is free; `late`: the screen shows already (a library not bound is told).
  void BindWhenTheLineIsFree(std::uint64_t entry, bool late);
  void BindOnEntry();
  int BeginConnect(int port);
  // Asks the library on the acquisition thread, the one caller of the
  // library.
  static CardAnswer AskCard(acqlib::TAcqLibrary& library, TMakeRun* run);
  int EndConnect(const CardAnswer& card, std::uint16_t& status);
  void ActOnPollResult(int result, std::uint16_t status);
  // Who acts on the answer of the attempt out: the polling, the search, or
  // nobody (the search it was made for has ended).
  enum class TAttemptFor { Polling, Search, Nobody };
  // Asks the electronics on the port BeginConnect set, on the acquisition
  // thread; the answer comes back to WaitForConnectAttempt through the
  // event loop.
  void StartAttempt(TAttemptFor what);
  // The search (MakeRunPortSearch.cpp).
  struct TPortSearch {
    int port = 0;                       // the port being asked; 0 before the first
    std::uint16_t status = 0;           // one status for every port, as they are asked
    std::string outcome;                // what became of the run the search ended
    std::vector<std::string> failures;  // "comN: why", a line for each port asked
  };
  // The search once the run under way has ended: the loop stops, the link
  // goes and the first port is asked. A search that can no longer begin
  // (the screen was left, the program closes) says so with the run's end.
  void SearchOnceTheRunEnded();
  // The search the operator chose did not begin, for `why`.
  void SearchDropped(int id, const char* why);
  // A port chosen while the run's end was under way, once it is over: the
  // simulated dyno makes way as when chosen now, else the port is kept for
  // the dyno.
  void ComChosenOnceTheRunEnded(int port);
  void SearchPort(int port);
  void SearchAnswered(const CardAnswer& card);
  // The search is over; the port commands come back.
  void EndSearch();
  // The message bar during and after the search: `text` after what became
  // of the run the search ended (`outcome`, empty when none).
  void SetSearchBar(const std::string& outcome, const std::string& text, TColor back);
  // The rows of Find Stack and of the port commands, evaluated again
  // (without touching the record, which an attempt out may still hold).
  void RefreshPortCommands();
  // The attempt that is out is not acted on: its answer is dropped when it
  // comes, without waiting for it (the screen is left).
  void DropConnectAttempt();
  // Waits for the attempt that is out and drops its answer (the library is
  // about to be unbound, or another attempt takes its place).
  void SettleConnectAttempt();
  // The answer of a dropped attempt is in: the record it filled is cleared.
  void ForgetDroppedAttempt();
  // AfterConnect's second half, on the GUI thread, with what the folder
  // thread read.
  void RunFolderRead(std::uint64_t hold, const TRunFolderSeed& seed);
  // The gauges' titles from `from` on, a stretch at a time, unless a later
  // round (`titleRound_`) has started them over.
  void StepGaugeTitles(int from, std::uint64_t round);
  // The dials still deferred from `from` on, a stretch at a time.
  void StepDialDrawing(int from);

  TRunLoopGlue& glue_;
  TCommandTable& commands_;
  TMakeRunNeighbours& neighbours_;
  TRunConfigDialog* runConfigDialog_ = nullptr;
  platform::DynamicLibrary library_;
  acqlib::TAcqExports exports_;
  bool bound_ = false;
  bool onScreen_ = false;  // between entering the make-run screen and leaving it
  // What the run's commands' conditions read of the dyno found, as the
  // link's last change left it: a torque cell among the active channels,
  // and a brake that offers load control (not the digital air brake alone).
  bool torqueCell_ = false;
  bool loadControlOffered_ = true;
  bool linkUp_ = false;  // the link's state last told as news
  // The library's Detach is queued or done; the library is still loaded.
  bool detached_ = false;
  // The screen's last entry, and whether it waits for the acquisition
  // thread to be free before it binds the library.
  std::uint64_t entry_ = 0;
  bool entryWaits_ = false;
  // From the box's answer until the re-arm after the run set-up is taken.
  bool setUpPending_ = false;
  // The run loop's hold while the run folder is read off the GUI thread
  // after a connection (0: none out).
  std::uint64_t folderHold_ = 0;
  std::uint64_t titleRound_ = 0;
  // Gauges retitled in one stretch: about the live tick's own work (a dial
  // drawn anew with its title takes 0.5-1 ms).
  static constexpr std::chrono::microseconds kTitleStep{1500};
  // Lives with this object: a result handed back from another thread is
  // acted on only while it does.
  std::shared_ptr<TMakeRunConnection*> alive_ = std::make_shared<TMakeRunConnection*>(this);
  std::unique_ptr<platform::NamedMutex> FHardwareMutex;
  std::unique_ptr<QMenu> logoMenu_;
  // The polling attempt being made on the acquisition thread.
  // The answer of the connection attempt under way. A standard future, whose
  // hand-over the thread checker sees (Qt's keeps its count out of sight).
  std::optional<std::future<CardAnswer>> attempt_;
  // The operator left while it was out: its answer is not acted on.
  bool attemptDropped_ = false;
  // The number of the last attempt made.
  std::uint64_t attemptSerial_ = 0;
  TAttemptFor attemptFor_ = TAttemptFor::Polling;
  // The search under way; whether one waits for the end of the run (and
  // which: a wait ended by Escape or the screen's leave is not taken up).
  std::optional<TPortSearch> search_;
  bool searchWaits_ = false;
  std::uint64_t searchWait_ = 0;
};

// Puts the run set-up of `backup` back into `live` field by field: the
// record the library was polled with stays the same object, and channels
// keep their identity (a channel of a hardware group present in both takes
// the backup's settings).
void RestoreRunSetup(TMakeRun& live, const TMakeRun& backup);

}  // namespace talmik7::makerun
