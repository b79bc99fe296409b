// The make-run screen's hold on the acquisition library: bound as the
// screen is entered, let go (its Detach on the acquisition thread) as it is
// left, freed when it is next bound or the connection goes.
#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QTimer>
#include <cstring>
#include <memory>
#include <type_traits>

#include "Makeruninfo.h"
#include "Resource.h"
#include "UserPrompt.h"
#include "makerun/MakeRunConnection.h"
#include "makerun/RunLoopGlue.h"

namespace talmik7::makerun {

acqlib::TAcqExports BindAcqExports(const platform::DynamicLibrary& library) {
  acqlib::TAcqExports e;
  bool all = true;
  // Each slot's type is the library's own (checked in AcqLibrary.h).
  auto take = [&](const char* name, auto& slot) {
    void* found = all ? library.Symbol(name) : nullptr;
    all = found != nullptr;
    slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(found);
  };
#define TALMIK7_TAKE(name) take(#name, e.name)
  TALMIK7_TAKE(UpdateGauges);
  TALMIK7_TAKE(CardCheck);
  TALMIK7_TAKE(ResetRun);
  TALMIK7_TAKE(SaveData);
  TALMIK7_TAKE(EndRun);
  TALMIK7_TAKE(BeginRun);
  TALMIK7_TAKE(Calibrate);
  TALMIK7_TAKE(Detach);
  TALMIK7_TAKE(SetStrCallBack);
#undef TALMIK7_TAKE
  return all ? e : acqlib::TAcqExports{};
}

bool AcqLibraryVersionMatches(const platform::DynamicLibrary& library) {
  auto version = reinterpret_cast<decltype(&::Wersion)>(library.Symbol("Wersion"));
  if (version == nullptr) return false;
  const char* text = version();
  return text != nullptr && std::strcmp(text, kAcqLibraryVersion) == 0;
}

bool TMakeRunConnection::LoadHardwareLibrary() {
  UnloadHardwareLibrary();
  if (!library_.Load(libraryFile)) return false;
  if (!AcqLibraryVersionMatches(library_)) {
    library_.Free();
    return false;
  }
  exports_ = BindAcqExports(library_);
  if (!exports_.Complete()) {
    library_.Free();
    exports_ = {};
    glue_.BindExports(exports_);
    return false;
  }
  bound_ = true;
  glue_.BindExports(exports_);
  glue_.AcqThread().SetStrCallBack(&LoadStringFromDllId);
  return true;
}

void TMakeRunConnection::UnloadHardwareLibrary() {
  // An entry waiting for the line binds nothing once the library is let go.
  ++entry_;
  entryWaits_ = false;
  EndSearch();
  SettleConnectAttempt();
  if (!bound_ && !detached_) return;
  // The run loop's calls end (and every call queued on the acquisition
  // thread has run, a Detach queued when the screen was left among them)
  // before the library is let go.
  glue_.BindExports(acqlib::TAcqExports{});
  // Called on another thread, the library hands its windows and messages to
  // the GUI thread as queued calls whose code and objects are its own: they
  // run now, while both are still there.
  if (QCoreApplication* app = QCoreApplication::instance()) QCoreApplication::sendPostedEvents(app, QEvent::MetaCall);
  if (!detached_) exports_.Detach();
  exports_ = {};
  library_.Free();
  bound_ = false;
  detached_ = false;
}

void TMakeRunConnection::DetachLater() {
  // An attempt still on the line ends before the Detach, on the same thread.
  DropConnectAttempt();
  if (!bound_) return;
  // Detach talks to the dyno (its outputs switched off) and closes the
  // port: the acquisition thread does it after every call before it, while
  // the screen goes on. The library is freed when it is next bound or this
  // object goes, after the work it handed to the GUI thread has run.
  glue_.AcqThread().Later([](acqlib::TAcqLibrary& library) { library.Detach(); });
  bound_ = false;
  detached_ = true;
}

void TMakeRunConnection::ClearChannels() {
  Run().channelIndex.clear();
  Run().ClearHardware();
  Run().ClearHardwareInfo();
}

void TMakeRunConnection::EnterMakeRunScreen() {
  onScreen_ = true;
  glue_.Loop().SetMessageText(clBlack, clBtnFace, "", runloop::kMessageBar);
  glue_.Loop().SetMessageText(clBlack, clBtnFace, "", runloop::kTimerBar);
  BindWhenTheLineIsFree(++entry_, false);
}

void TMakeRunConnection::BindWhenTheLineIsFree(std::uint64_t entry, bool late) {
  // Late, everything queued before the entry has run; nothing is queued
  // while it waits (the library is not bound, no attempt is made).
  entryWaits_ = !late && glue_.AcqThread().Busy();
  if (entryWaits_) {
    // What the last visit left on the line (an attempt at a silent port,
    // the Detach) ends first, on the acquisition thread; the library is let
    // go and bound again after it, the window going on meanwhile. This
    // object may be gone by then.
    glue_.AcqThread().Later([entry, alive = std::weak_ptr(alive_)](acqlib::TAcqLibrary&) {
      QMetaObject::invokeMethod(
          QCoreApplication::instance(),
          [entry, alive] {
            const std::shared_ptr<TMakeRunConnection*> self = alive.lock();
            if (self && entry == (*self)->entry_ && (*self)->onScreen_) (*self)->BindWhenTheLineIsFree(entry, true);
          },
          Qt::QueuedConnection);
    });
    // The last visit ended its link: the screen is not connected.
    glue_.Loop().SetMessageText(clBlack, clBtnFace, StrId(418, "Not Connected"), runloop::kMessageBar);
    RefreshRunCommands();
    return;
  }
  BindOnEntry();
  if (late && !bound_) TellLibraryNotBound();
}

void TMakeRunConnection::BindOnEntry() {
  ClearChannels();
  UnloadHardwareLibrary();
  LoadHardwareLibrary();
  runloop::TRunLoop& loop = glue_.Loop();
  RefreshRunCommands();  // Find Stack, once the library is bound
  if (bound_) {
    if (loop.Connected()) {
      SetConnectedState(true);
      loop.StartRunLoop();
    } else {
      SetConnectedState(false);
      loop.FNoConnectRetry = false;
      ConnectTimer->start();
    }
  } else {
    StopTheLoop();
    SetConnectedState(false);
    loop.FNoConnectRetry = true;
    ConnectTimer->stop();
  }
}

void TMakeRunConnection::StopTheLoop() {
  runloop::TRunLoop& loop = glue_.Loop();
  if (loop.StopRunLoop()) return;
  // A pull still open (a way off the screen that did not go through its
  // owner) is its owner's to end first: without a save unless Enter
  // stopped it.
  loop.End().Abandon();
  loop.StopRunLoop();
}

void TMakeRunConnection::TellLibraryNotBound() {
  platform::MessageBox(StrId(529, "Error loading libKavrin32.so.  Check libKavrin32.so version."),
                       StrId(530, "Dll Error"), platform::MB_OK);
}

void TMakeRunConnection::LeaveMakeRunScreen() {
  onScreen_ = false;
  entryWaits_ = false;  // an entry waiting for the line binds nothing
  // A search that waited for the run's end (another command that waited
  // with it left the screen first) does not begin, and says so.
  if (searchWaits_) SearchDropped(2447, "%s did not run: the make-run screen was left.");
  EndSearch();
  // An attempt still on the line is not waited for: it ends on the
  // acquisition thread, and the record it fills is cleared once its answer
  // is in (the link was down already while it was made).
  DropConnectAttempt();
  // What the update or the re-arm under way reads is not wanted: the loop
  // stops without waiting for either (the calls that follow still run after
  // them).
  glue_.AcqThread().ForgetUpdate();
  glue_.Loop().ForgetRearm();
  StopTheLoop();
  ConnectTimer->stop();
  if (!attempt_) {
    SetConnectedState(false);
    ClearChannels();
  }
  DetachLater();
  RefreshRunCommands();
  FMakeRunReady = false;
}

}  // namespace talmik7::makerun
