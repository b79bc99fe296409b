// How the window answers while the program works: the main window offscreen,
// once on the make-run screen connected to the simulated dyno behind a line
// paced at 57,600 baud (the gauges live, the acquisition at its 250 ms
// tick), once on the graph screen with two runs loaded, in one process.
//
// Reported for each screen over its measuring time:
// - stretch_max_ms: the longest stretch the GUI thread spent away from its
//   event loop (one event it handled, with everything that event did);
// - stretch_cpu_max_ms: the most CPU time the GUI thread spent in one
//   stretch (on a loaded machine a stretch's wall time includes the time the
//   thread waited for a processor);
// - posted_p50_ms, posted_p90_ms, posted_max_ms: the latency of an event
//   posted to the GUI thread every 5 ms from another thread, as a pointer
//   move or a key would wait;
// - busy_percent: the share of the time the GUI thread was not waiting.
// The pointer moves over the screen every 10 ms throughout.
//
// The end of a pull is measured apart: on the same paced line the make-run
// screen records pulls of a few seconds, each ended by the Sample command;
// from that command until the screen has taken the saved run and done all
// it handed on (the tree, the next run's name, the re-arm, the charts drawn
// again with their titles):
// - end_of_pull_stretch_max_ms, end_of_pull_stretch_p50_ms: the longest
//   stretch away from the event loop (its largest and its median over the
//   pulls), against the graph screen's stretch_max_ms in the same process;
// - end_of_pull_stretch_cpu_max_ms, end_of_pull_stretch_cpu_p50_ms: the same
//   in CPU time of the GUI thread;
// - save_s_p50: how long the run took to come off the box and be saved;
// - pulls_saved, links_lost: pulls whose run was saved, and how often the
//   screen found the dyno lost meanwhile.
//
// Apart, the graph screen left idle: what wakes the GUI thread at all
// (timer and notifier events, by receiver); and the graph screen's whole
// repaint, the one a leaving pays.
//
// TALMIK7_STALL_SECONDS sets the measuring time of each screen (default 10);
// TALMIK7_STALL_PULLS the pulls ended (default 5); TALMIK7_STALL_TRACE=1
// prints each stretch and paint of 0.5 ms or more (TALMIK7_STALL_TRACE_US:
// from that many microseconds), to find what one does; TALMIK7_PERF_CTL
// names a profiler's control fifo, enabled only while the leaving is timed.
// Run it on two processors with `taskset -c 0,1`.
#include <benchmark/benchmark.h>
#include <time.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "BenchApp.h"
#include "BenchScratch.h"
#include "ProgramFolder.h"
#include "Registry.h"
#include "SimDyno.h"
#include "UserPrompt.h"
#include "command/Command.h"
#include "gauges/QKTrend.h"
#include "graph/screen/GraphScreen.h"
#include "graph/view/RVGraph.h"
#include "makerun/MakeRunCommands.h"
#include "makerun/MakeRunConnection.h"
#include "makerun/MakeRunGraph.h"
#include "makerun/RunLoopGlue.h"
#include "makerun/SimulatedDynoCommands.h"
#include "runloop/RunLoop.h"
#include "shell/Main.h"

namespace {

using namespace talmik7;
using Clock = std::chrono::steady_clock;

constexpr int kLineBaud = 57600;          // the dyno's configured line rate
constexpr int kPostEveryMs = 5;           // a posted event every 5 ms
constexpr int kPointerEveryMs = 10;       // the pointer moves every 10 ms
constexpr int kConnectTimeoutMs = 30000;  // a loaded machine may take its time
constexpr int kSimulatedPort = 1;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// CPU time of the calling thread.
double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

int Pulls() {
  const char* s = std::getenv("TALMIK7_STALL_PULLS");
  const int n = s ? std::atoi(s) : 0;
  return n > 0 ? n : 5;
}

constexpr int kPullMs = 3000;        // a pull's length
constexpr int kSaveBoundMs = 30000;  // a save never takes this long

int MeasuringSeconds() {
  const char* s = std::getenv("TALMIK7_STALL_SECONDS");
  const int n = s ? std::atoi(s) : 0;
  return n > 0 ? n : 10;
}

// The application that times every event the GUI thread handles from its
// loop: a stretch is one such event with everything it does (nested events
// included), the time the loop cannot answer anything else.
class TimedApplication : public QApplication {
 public:
  using QApplication::QApplication;
  bool notify(QObject* receiver, QEvent* e) override {
    // What received the event is noted before it is delivered: the event
    // may delete its receiver (a deferred delete), and the trace must not
    // read a deleted object.
    const QPointer<QObject> alive(Tracing() ? receiver : nullptr);
    const int type = static_cast<int>(e->type());
    if (depth_++ > 0) {
      const auto start = Clock::now();
      const bool r = QApplication::notify(receiver, e);
      --depth_;
      if (type == QEvent::Paint) Trace("  paint", Clock::now() - start, -1.0, alive, type);
      return r;
    }
    const auto start = Clock::now();
    const double cpuStart = ThreadCpuMs();
    const bool r = QApplication::notify(receiver, e);
    --depth_;
    const auto took = Clock::now() - start;
    const double cpu = ThreadCpuMs() - cpuStart;
    busy += took;
    maxStretch = std::max(maxStretch, took);
    maxStretchCpuMs = std::max(maxStretchCpuMs, cpu);
    Trace("stretch", took, cpu, alive, type);
    return r;
  }
  void ResetFigures() {
    busy = Clock::duration::zero();
    maxStretch = Clock::duration::zero();
    maxStretchCpuMs = 0.0;
  }
  Clock::duration busy{}, maxStretch{};
  // TALMIK7_STALL_TRACE=1: every stretch and every widget's paint of 0.5 ms
  // or more (TALMIK7_STALL_TRACE_US: from that many microseconds) is printed
  // with what received it (class, event type, name).
  static bool Tracing() {
    static const bool on = std::getenv("TALMIK7_STALL_TRACE") != nullptr;
    return on;
  }
  static void Trace(const char* what, Clock::duration took, double cpuMs, const QObject* receiver, int type) {
    static const long fromUs = [] {
      const char* s = std::getenv("TALMIK7_STALL_TRACE_US");
      return s ? std::atol(s) : 500L;
    }();
    if (!Tracing() || took < std::chrono::microseconds(fromUs)) return;
    char cpu[32] = "";
    if (cpuMs >= 0.0) std::snprintf(cpu, sizeof cpu, " (cpu %.3f ms)", cpuMs);
    if (!receiver) {
      std::fprintf(stderr, "%s %.3f ms%s (deleted) %d\n", what, Ms(took), cpu, type);
      return;
    }
    // A scroll area's viewport is named by its scroll area.
    const QObject* named =
        receiver->objectName() == "qt_scrollarea_viewport" && receiver->parent() ? receiver->parent() : receiver;
    std::fprintf(stderr, "%s %.3f ms%s %s %d %s%s\n", what, Ms(took), cpu, receiver->metaObject()->className(), type,
                 named == receiver ? "" : "viewport of ",
                 (named->objectName().isEmpty() && named != receiver ? QString(named->metaObject()->className())
                                                                     : named->objectName())
                     .toStdString()
                     .c_str());
  }
  // The most CPU time the GUI thread spent in one stretch: the stretch's
  // own work, without the time a loaded machine kept the thread waiting.
  double maxStretchCpuMs = 0.0;

 private:
  int depth_ = 0;
};

TimedApplication& App() { return talmik7::bench::Application<TimedApplication>("bench_gui_stall"); }

using talmik7::bench::BuildsHardwareLibrary;
using talmik7::bench::Scratch;

// Records the GUI thread's stretches away from the event loop and the
// latency of stamped events posted to it.
class Probe : public QObject {
 public:
  static constexpr QEvent::Type kStamp = static_cast<QEvent::Type>(QEvent::User + 71);
  struct Stamp : QEvent {
    explicit Stamp(Clock::time_point t) : QEvent(kStamp), sent(t) {}
    Clock::time_point sent;
  };

  Probe() {
    poster_ = std::thread([this] {
      while (!stop_) {
        QCoreApplication::postEvent(this, new Stamp(Clock::now()));
        std::this_thread::sleep_for(std::chrono::milliseconds(kPostEveryMs));
      }
    });
  }
  ~Probe() override {
    stop_ = true;
    poster_.join();
    QCoreApplication::removePostedEvents(this, kStamp);
  }

  bool event(QEvent* e) override {
    if (e->type() != kStamp) return QObject::event(e);
    if (measuring_) latencies_.push_back(Ms(Clock::now() - static_cast<Stamp*>(e)->sent));
    return true;
  }

  void Begin() {
    latencies_.clear();
    App().ResetFigures();
    started_ = Clock::now();
    measuring_ = true;
  }
  void Report(benchmark::State& state) {
    measuring_ = false;
    std::vector<double> l = latencies_;
    std::sort(l.begin(), l.end());
    const auto at = [&](double q) { return l.empty() ? 0.0 : l[static_cast<std::size_t>(q * (l.size() - 1))]; };
    state.counters["stretch_max_ms"] = Ms(App().maxStretch);
    state.counters["stretch_cpu_max_ms"] = App().maxStretchCpuMs;
    state.counters["posted_p50_ms"] = at(0.5);
    state.counters["posted_p90_ms"] = at(0.9);
    state.counters["posted_max_ms"] = l.empty() ? 0.0 : l.back();
    state.counters["posted_events"] = static_cast<double>(l.size());
    state.counters["busy_percent"] = 100.0 * Ms(App().busy) / std::max(1.0, Ms(Clock::now() - started_));
  }

 private:
  std::thread poster_;
  std::atomic<bool> stop_{false};
  bool measuring_ = false;
  Clock::time_point started_{};
  std::vector<double> latencies_;
};

// Runs the event loop for the measuring time while the pointer moves over
// `target` back and forth.
void Measure(benchmark::State& state, QWidget* target) {
  Probe probe;
  QTimer pointer;
  int step = 0;
  QObject::connect(&pointer, &QTimer::timeout, [&] {
    const int w = std::max(1, target->width() - 2), h = std::max(1, target->height() - 2);
    const QPointF at(1 + (step * 7) % w, 1 + (step * 3) % h);
    ++step;
    QMouseEvent move(QEvent::MouseMove, at, at, target->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
  });
  pointer.start(kPointerEveryMs);
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  probe.Begin();
  QEventLoop loop;
  QTimer::singleShot(MeasuringSeconds() * 1000, &loop, &QEventLoop::quit);
  loop.exec();
  probe.Report(state);
}

// The simulated dyno on its paced line, registered as the program's port,
// with the program's default gauges beside it.
bool SetUpDyno(benchmark::State& state, Scratch& scratch, sim::SimDyno& dyno) {
  dyno.Box().SetLineRate(kLineBaud);
  if (dyno.WriteConfigFiles(scratch.dir + "/data/talmik7") != 0 ||
      dyno.Box().RegisterAsComPort(kSimulatedPort) != "com" + std::to_string(kSimulatedPort)) {
    state.SkipWithError("the simulated dyno could not be set up");
    return false;
  }
  // The program's own default layout of gauges, as it ships beside the program.
  std::filesystem::create_directories(scratch.dir + "/bin/Templates");
  std::filesystem::copy_file(std::string(TALMIK7_BIN_DIR) + "/Templates/Default.tem",
                             scratch.dir + "/bin/Templates/Default.tem");
  dyno.Start();
  return true;
}

// The window on the make-run screen, connected to the simulated dyno.
bool ConnectMakeRun(benchmark::State& state, shell::TMain& main) {
  main.resize(1100, 760);
  main.show();
  main.MakeRun().Connection()->libraryFile = BuildsHardwareLibrary();
  main.MakeRun().Connection()->FComPort = kSimulatedPort;
  main.ChangeTabSheet(shell::kMakeRunScreen);
  QElapsedTimer waited;
  waited.start();
  while (!main.MakeRun().Connection()->Connected() && waited.elapsed() < kConnectTimeoutMs)
    QApplication::processEvents(QEventLoop::AllEvents, 50);
  if (main.MakeRun().Connection()->Connected()) return true;
  state.SkipWithError("the program did not connect to the simulated dyno");
  return false;
}

// Runs the event loop until `done` or `boundMs`; true when done.
template <class F>
bool PumpUntil(F done, int boundMs) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < boundMs) QApplication::processEvents(QEventLoop::AllEvents, 5);
  return done();
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void BM_MakeRunScreenOnAPacedLine(benchmark::State& state) {
  App();
  Scratch scratch;
  platform::ScriptedPrompt prompts;  // a box the program raises is answered, never waited for
  sim::SimDyno dyno;
  if (!SetUpDyno(state, scratch, dyno)) return;
  for (auto _ : state) {
    shell::TMain main(std::vector<std::string>{});
    if (!ConnectMakeRun(state, main)) break;
    const std::uint64_t sent = dyno.Box().BytesSent();
    Measure(state, &main);
    state.counters["line_baud"] = dyno.Box().LineFormat().baud;
    state.counters["bytes_from_box_per_s"] = static_cast<double>(dyno.Box().BytesSent() - sent) / MeasuringSeconds();
    main.ProgramSettings().SaveOnExit = false;
  }
  dyno.Stop();
}

// Closes each result window as soon as it is shown, counting them.
class ResultWindowCloser : public QObject {
 public:
  explicit ResultWindowCloser(int& closed) : closed_(closed) {}
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() == QEvent::Show && qobject_cast<makerun::TMakeRunGraph*>(watched) != nullptr) {
      auto* window = static_cast<QWidget*>(watched);
      QTimer::singleShot(0, window, [this, window] {
        window->close();
        ++closed_;
      });
    }
    return false;
  }

 private:
  int& closed_;
};

void BM_MakeRunScreenEndingPulls(benchmark::State& state) {
  App();
  Scratch scratch;
  platform::ScriptedPrompt prompts;
  sim::SimDyno dyno;
  if (!SetUpDyno(state, scratch, dyno)) return;
  for (auto _ : state) {
    shell::TMain main(std::vector<std::string>{});
    if (!ConnectMakeRun(state, main)) break;
    runloop::TRunLoop& loop = main.MakeRun().RunLoopGlue()->Loop();
    QAction* sample = main.Action(TCommand::SampleAction);
    // The result window each pull opens is read and closed, as the operator
    // would; the end of a pull is measured through it.
    // The window is closed as soon as it shows, so the stretch that shows
    // it holds what making it cost, not the time it was open.
    const bool resultWindow = makerun::ReadMakeRunGraphSettings().GraphData;
    int closed = 0;
    ResultWindowCloser closer(closed);
    App().installEventFilter(&closer);
    // Links lost: the screen found disconnected after it was connected.
    int lost = 0;
    bool connected = true;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
      const bool now = main.MakeRun().Connection()->Connected();
      if (connected && !now) ++lost;
      connected = now;
    });
    watch.start(10);
    std::vector<double> stretches, stretchesCpu, saves;
    int saved = 0;
    for (int pull = 0; pull < Pulls(); ++pull) {
      if (!PumpUntil([&] { return loop.FRunState == runloop::Armed; }, kSaveBoundMs)) break;
      sample->trigger();
      if (!PumpUntil([&] { return loop.FRunState == runloop::Sampling; }, kSaveBoundMs)) break;
      PumpUntil([] { return false; }, kPullMs);
      const std::string before = loop.FLastRunPath;
      App().ResetFigures();
      if (std::getenv("TALMIK7_STALL_TRACE")) std::fprintf(stderr, "end of pull %d\n", pull);
      const auto stopped = Clock::now();
      const int closedBefore = closed;
      sample->trigger();
      const bool over = PumpUntil(
          [&] {
            if (loop.FRunState == runloop::Sampling || loop.FRunState == runloop::Saving || !loop.ScreenSettled())
              return false;
            if (resultWindow && (closed == closedBefore || loop.FRunState != runloop::Armed)) return false;
            for (const TQKTrend* t : main.findChildren<TQKTrend*>())
              if (t->isVisible() && t->DrawPending()) return false;
            return true;
          },
          kSaveBoundMs);
      const double took = Ms(Clock::now() - stopped) / 1000.0;
      stretches.push_back(Ms(App().maxStretch));
      stretchesCpu.push_back(App().maxStretchCpuMs);
      if (!over) break;
      saves.push_back(took);
      if (loop.FLastRunPath != before) ++saved;
    }
    state.counters["end_of_pull_stretch_max_ms"] =
        stretches.empty() ? 0.0 : *std::max_element(stretches.begin(), stretches.end());
    state.counters["end_of_pull_stretch_p50_ms"] = Median(stretches);
    state.counters["end_of_pull_stretch_cpu_max_ms"] =
        stretchesCpu.empty() ? 0.0 : *std::max_element(stretchesCpu.begin(), stretchesCpu.end());
    state.counters["end_of_pull_stretch_cpu_p50_ms"] = Median(stretchesCpu);
    state.counters["save_s_p50"] = Median(saves);
    state.counters["pulls_saved"] = saved;
    state.counters["links_lost"] = lost;
    if (saved < Pulls()) state.SkipWithError("not every pull was saved");
    main.ProgramSettings().SaveOnExit = false;
  }
  dyno.Stop();
}

// Runs `step` inside the event loop (as the operator's key or command
// arrives), so its stretch is timed with the rest.
void Post(const std::function<void()>& step) { QTimer::singleShot(0, &App(), step); }

// A key pressed and released on the main window, as the operator types it.
void PressKey(shell::TMain& main, Qt::Key key) {
  Post([&main, key] {
    main.activateWindow();
    QApplication::setActiveWindow(&main);
    main.setFocus();
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(&main, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(&main, &release);
  });
}

// TALMIK7_PERF_CTL=<fifo>: a profiler's control fifo (perf record
// --control fifo:<fifo> -D -1), enabled only around the step profiled.
void PerfCtl(const char* what) {
  static std::FILE* ctl = [] {
    const char* p = std::getenv("TALMIK7_PERF_CTL");
    return p ? std::fopen(p, "w") : nullptr;
  }();
  if (!ctl) return;
  std::fprintf(ctl, "%s\n", what);
  std::fflush(ctl);
}

// The steps of the make-run screen that talk to the box, each from the
// moment it is asked until the screen has done all it follows with, on the
// paced line: connecting (the make-run screen entered from the graph
// screen; from the screen shown until connected, set up and re-armed), F5
// (the box re-armed), a run ended without a save (Escape while sampling),
// and leaving the screen for the graph screen. Each reported as the longest
// stretch away from the event loop over the rounds (`<step>_stretch_max_ms`,
// and its CPU time), against the make-run screen's ordinary live tick
// measured in the same process (`live_stretch_max_ms`).
void BM_MakeRunScreenSteps(benchmark::State& state) {
  App();
  Scratch scratch;
  platform::ScriptedPrompt prompts;
  sim::SimDyno dyno;
  if (!SetUpDyno(state, scratch, dyno)) return;
  constexpr int kRounds = 5;
  for (auto _ : state) {
    shell::TMain main(std::vector<std::string>{});
    main.resize(1100, 760);
    main.show();
    main.MakeRun().Connection()->libraryFile = BuildsHardwareLibrary();
    main.MakeRun().Connection()->FComPort = kSimulatedPort;
    runloop::TRunLoop* loop = &main.MakeRun().RunLoopGlue()->Loop();
    // The program starts on the graph screen, shown, active (as the desktop
    // makes a window it shows) and painted, before the operator enters the
    // make-run screen: so the first leaving repaints a screen painted once,
    // as in the program, not one never painted or painted inactive.
    main.activateWindow();
    PumpUntil([] { return false; }, 500);
    std::map<std::string, double> worst, worstCpu;
    const auto keep = [&](const std::string& step) {
      worst[step] = std::max(worst[step], Ms(App().maxStretch));
      worstCpu[step] = std::max(worstCpu[step], App().maxStretchCpuMs);
      // Traced, the stretches above this line belong to the step.
      if (std::getenv("TALMIK7_STALL_TRACE"))
        std::fprintf(stderr, "step %s: %.3f ms (cpu %.3f ms)\n", step.c_str(), Ms(App().maxStretch),
                     App().maxStretchCpuMs);
    };
    const auto settled = [&] { return loop->FRunState == runloop::Armed && loop->ScreenSettled(); };
    bool ok = true;
    for (int round = 0; round < kRounds && ok; ++round) {
      // Connecting: the screen is entered (the library bound, the gauges
      // laid out), then measured from there until connected and armed.
      Post([&main] { main.ChangeTabSheet(shell::kMakeRunScreen); });
      PumpUntil([&] { return main.ActiveScreen() == shell::kMakeRunScreen; }, kConnectTimeoutMs);
      App().ResetFigures();
      ok = PumpUntil([&] { return main.MakeRun().Connection()->Connected() && settled(); }, kConnectTimeoutMs);
      keep("connect");
      if (!ok) break;
      if (round == 0) {
        // The ordinary live tick, for comparison.
        PumpUntil([] { return false; }, 500);
        App().ResetFigures();
        PumpUntil([] { return false; }, 3000);
        keep("live");
      }
      // F5: the box re-armed.
      App().ResetFigures();
      PressKey(main, Qt::Key_F5);
      PumpUntil([&] { return loop->Rearming(); }, 2000);
      ok = PumpUntil(settled, kSaveBoundMs);
      PumpUntil([] { return false; }, 300);
      keep("reset");
      // A run ended without a save.
      Post([&main] { main.Action(TCommand::SampleAction)->trigger(); });
      ok = ok && PumpUntil([&] { return loop->FRunState == runloop::Sampling; }, kSaveBoundMs);
      PumpUntil([] { return false; }, 1500);
      App().ResetFigures();
      PressKey(main, Qt::Key_Escape);
      ok = ok && PumpUntil([&] { return loop->FRunState != runloop::Sampling; }, kSaveBoundMs);
      ok = ok && PumpUntil(
                     [&] {
                       return loop->FRunState != runloop::Saving && !loop->Rearming() && loop->ScreenSettled() &&
                              QApplication::activeModalWidget() == nullptr;
                     },
                     kSaveBoundMs);
      PumpUntil([] { return false; }, 300);
      keep("end_unsaved");
      // Leaving for the graph screen.
      App().ResetFigures();
      PerfCtl("enable");
      Post([&main] { main.ChangeTabSheet(shell::kGraphScreen); });
      PumpUntil([&] { return main.ActiveScreen() == shell::kGraphScreen; }, kConnectTimeoutMs);
      PumpUntil([] { return false; }, 100);
      PerfCtl("disable");
      PumpUntil([] { return false; }, 200);
      keep("leave");
    }
    if (!ok) state.SkipWithError("a step did not complete");
    for (const auto& [step, ms] : worst) {
      state.counters[step + "_stretch_max_ms"] = ms;
      state.counters[step + "_stretch_cpu_max_ms"] = worstCpu[step];
    }
    main.ProgramSettings().SaveOnExit = false;
  }
  dyno.Stop();
}

// The main window started with two sample pulls, on the graph screen.
void ShowGraphScreenWithTwoRuns(shell::TMain& main) {
  main.resize(1100, 760);
  main.show();
  main.ChangeTabSheet(shell::kGraphScreen);
}
std::vector<std::string> TwoSamplePulls() {
  const std::string samples = std::string(TALMIK7_BIN_DIR) + "/Samples/";
  return {samples + "Sample_Pull_3rd.drf", samples + "Sample_Pull_4th.drf"};
}

void BM_GraphScreenWithTwoRuns(benchmark::State& state) {
  App();
  Scratch scratch;
  platform::ScriptedPrompt prompts;
  for (auto _ : state) {
    shell::TMain main(TwoSamplePulls());
    ShowGraphScreenWithTwoRuns(main);
    Measure(state, main.GraphView().Screen().Graph);
    main.ProgramSettings().SaveOnExit = false;
  }
}

// The graph screen repainted whole, every widget of it, opaque ones too,
// as after leaving the make-run screen (the page changed, every widget
// drawn again), and the folder tree's rows alone, with the window as the
// steps leave it (no runs open). Reports the median and longest of
// `kRepaints` repaints, wall and the GUI thread's CPU.
void BM_GraphScreenWholeRepaint(benchmark::State& state) {
  App();
  Scratch scratch;
  platform::ScriptedPrompt prompts;
  constexpr int kRepaints = 200;
  for (auto _ : state) {
    shell::TMain main(std::vector<std::string>{});
    ShowGraphScreenWithTwoRuns(main);
    main.activateWindow();
    PumpUntil([] { return false; }, 500);
    QWidget* tree = main.findChild<QWidget*>("QKTreeView1")->findChild<QWidget*>("qt_scrollarea_viewport");
    for (const auto& [name, widget] : {std::pair<const char*, QWidget*>{"window", &main}, {"tree", tree}}) {
      std::vector<double> wall, cpu;
      for (int i = 0; i < kRepaints; ++i) {
        const auto start = Clock::now();
        const double cpuStart = ThreadCpuMs();
        // A widget's repaint leaves out its opaque children (their pixels
        // stand), so every widget is marked first, as a page change does.
        for (QWidget* child : widget->findChildren<QWidget*>())
          if (child->isVisible()) child->update();
        widget->repaint();
        cpu.push_back(ThreadCpuMs() - cpuStart);
        wall.push_back(Ms(Clock::now() - start));
        QApplication::processEvents();
      }
      state.counters[std::string(name) + "_p50_ms"] = Median(wall);
      state.counters[std::string(name) + "_max_ms"] = *std::max_element(wall.begin(), wall.end());
      state.counters[std::string(name) + "_cpu_p50_ms"] = Median(cpu);
    }
    main.ProgramSettings().SaveOnExit = false;
  }
}

// Counts what wakes the GUI thread while nothing happens: timer events and
// socket and file notifiers, by the class and name of what received them.
class WakeUpCounter : public QObject {
 public:
  bool eventFilter(QObject* receiver, QEvent* e) override {
    if (e->type() == QEvent::Timer || e->type() == QEvent::SockAct || e->type() == QEvent::SockClose) {
      ++total;
      const QString name = receiver->objectName();
      ++byReceiver[QString::fromLatin1(receiver->metaObject()->className()) +
                   (name.isEmpty() ? QString() : " " + name)];
    }
    return false;
  }
  int total = 0;
  std::map<QString, int> byReceiver;
};

// The graph screen with two runs, left alone: no pointer, no posted events.
// `wake_ups` counts timer and notifier events over the measuring time (an
// idle screen should have none); each receiver is printed with its count.
void BM_IdleGraphScreenWakeUps(benchmark::State& state) {
  App();
  Scratch scratch;
  platform::ScriptedPrompt prompts;
  for (auto _ : state) {
    shell::TMain main(TwoSamplePulls());
    ShowGraphScreenWithTwoRuns(main);
    // What the start-up itself left to do is done first.
    PumpUntil([] { return false; }, 2000);
    WakeUpCounter counter;
    App().installEventFilter(&counter);
    PumpUntil([] { return false; }, MeasuringSeconds() * 1000);
    App().removeEventFilter(&counter);
    state.counters["wake_ups"] = counter.total;
    state.counters["wake_ups_per_s"] = static_cast<double>(counter.total) / MeasuringSeconds();
    for (const auto& [receiver, count] : counter.byReceiver)
      std::fprintf(stderr, "idle wake-up: %s x %d\n", receiver.toStdString().c_str(), count);
    main.ProgramSettings().SaveOnExit = false;
  }
}

// CPU time of the whole process (every thread), in milliseconds.
double ProcessCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Context switches of every thread of the process so far: each time a
// thread went to sleep and woke up again, or was made to give way.
double ProcessSwitches() {
  double total = 0.0;
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
    std::FILE* f = std::fopen((task.path() / "status").c_str(), "r");
    if (!f) continue;
    char line[256];
    while (std::fgets(line, sizeof line, f)) {
      unsigned long long n = 0;
      if (std::sscanf(line, "voluntary_ctxt_switches: %llu", &n) == 1 ||
          std::sscanf(line, "nonvoluntary_ctxt_switches: %llu", &n) == 1)
        total += static_cast<double>(n);
    }
    std::fclose(f);
  }
  return total;
}

// Runs the event loop, asleep while nothing happens, for `ms`.
void Idle(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// The program at rest: the main window on the graph screen with two runs,
// left alone, first by itself, then with the simulated dyno running in the
// process as the program starts it where no dyno is set up (nobody reads
// it: the make-run screen is not shown). Reported for each: the share of a
// core the whole process used and its threads' wake-ups a second
// (context switches of every thread). Then the make-run screen with the
// simulated dyno: what the live gauges cost while shown.
void BM_IdleWithTheSimulatedDyno(benchmark::State& state) {
  App();
  Scratch scratch;
  platform::ScriptedPrompt prompts;
  for (auto _ : state) {
    shell::TMain main(TwoSamplePulls());
    ShowGraphScreenWithTwoRuns(main);
    Idle(2000);
    const int ms = MeasuringSeconds() * 1000;
    const auto rest = [&](const char* name) {
      Idle(1500);  // what the last step left to do, and the dyno's rest to begin
      const double cpu = ProcessCpuMs(), switches = ProcessSwitches();
      const auto from = Clock::now();
      Idle(ms);
      const double wall = Ms(Clock::now() - from);
      state.counters[std::string(name) + "_core_percent"] = 100.0 * (ProcessCpuMs() - cpu) / wall;
      state.counters[std::string(name) + "_wake_ups_per_s"] = (ProcessSwitches() - switches) * 1000.0 / wall;
    };
    rest("alone");
    if (!main.MakeRun().SimulatedDyno()->StartFromCommandLine()) {
      state.SkipWithError("the simulated dyno did not start");
      break;
    }
    main.ChangeTabSheet(shell::kGraphScreen);
    rest("dyno_idle");
    // The make-run screen reads the simulated dyno four times a second.
    main.MakeRun().Connection()->libraryFile = BuildsHardwareLibrary();
    main.ChangeTabSheet(shell::kMakeRunScreen);
    if (!PumpUntil([&] { return main.MakeRun().Connection()->Connected(); }, kConnectTimeoutMs)) {
      state.SkipWithError("the program did not connect to the simulated dyno");
      break;
    }
    rest("makerun");
    main.ChangeTabSheet(shell::kGraphScreen);
    main.MakeRun().SimulatedDyno()->Stop();
    main.ProgramSettings().SaveOnExit = false;
  }
}

}  // namespace

BENCHMARK(BM_IdleWithTheSimulatedDyno)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_IdleGraphScreenWakeUps)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_GraphScreenWholeRepaint)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_GraphScreenWithTwoRuns)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_MakeRunScreenOnAPacedLine)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_MakeRunScreenSteps)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_MakeRunScreenEndingPulls)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
