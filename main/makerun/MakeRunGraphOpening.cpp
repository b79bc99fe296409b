#include "makerun/MakeRunGraphOpening.h"

#include <QPointer>
#include <filesystem>
#include <thread>

#include "Solmet32.h"
#include "graph/model/GphData.h"
#include "graph/model/RunLoading.h"
#include "graph/screen/GraphScreen.h"
#include "graph/view/RVGraph.h"
#include "makerun/MakeRunGraph.h"

namespace talmik7::makerun {

namespace {

class TRunFilesGraphLoader final : public TMakeRunGraphLoader {
 public:
  std::vector<std::uint16_t> Load(const std::vector<std::string>& paths, std::vector<std::unique_ptr<TRunData>>& runs,
                                  TDllData& set) override {
    std::vector<std::uint16_t> results = LoadRunFiles(paths, runs, &set.Units);
    // The loaded runs are calculated in the copy, then handed back.
    std::vector<std::size_t> loaded;
    for (std::size_t k = 0; k < results.size(); ++k) {
      if ((results[k] & 0xFF) != 0) continue;
      loaded.push_back(k);
      set.Runs.push_back(std::move(runs[k]));
    }
    if (!set.Runs.empty()) CalculateData(&set);
    for (std::size_t i = 0; i < loaded.size(); ++i) runs[loaded[i]] = std::move(set.Runs[i]);
    set.Runs.clear();
    return results;
  }
};

class TMakeRunGraphOpening final : public QObject, public TResultWindow {
 public:
  TMakeRunGraphOpening(const TMakeRunGraphSettings& settings, TMakeRunGraphRuns runs, QWidget* owner,
                       TGraphScreen& screen, TMakeRunGraphLoader& loader, std::function<void()> onClosed,
                       bool showWindow)
      : settings_(settings), order_(std::move(runs)), owner_(owner), screen_(screen), onClosed_(std::move(onClosed)) {
    // A window not to be shown is one closed before it showed.
    if (!showWindow) state_ = TState::Dropped;
    // What the loading thread reads is copied here, on the GUI thread.
    auto set = std::shared_ptr<TDllData>(screen.Model().CalculationCopy());
    const std::uint8_t clean = screen.CleanRpmFlag();
    for (std::size_t k = 0; k < order_.shown.size(); ++k) {
      runs_.push_back(std::make_unique<TRunData>());
      runs_.back()->CleanRPM = clean;
    }
    thread_ = std::thread([this, set, &loader] {
      results_ = loader.Load(order_.shown, runs_, *set);
      QMetaObject::invokeMethod(
          this, [this] { Loaded(); }, Qt::QueuedConnection);
    });
  }

  ~TMakeRunGraphOpening() override {
    if (thread_.joinable()) {
      thread_.join();
      // Closed before its runs were loaded, and freed before they were
      // taken: they still go into the graph.
      if (state_ == TState::Dropped) Deliver();
    }
    delete window_;  // freed without closing: its view goes with it
  }

  bool Open() const override { return state_ == TState::Loading || state_ == TState::Shown; }
  bool Active() const override { return window_ && window_->isActiveWindow(); }
  QWidget* Window() const override { return window_; }

  void Close() override {
    if (state_ == TState::Loading) {
      // Never shown; the runs still go into the main graph when loaded.
      state_ = TState::Dropped;
      Closed();
    } else if (window_) {
      window_->close();
    }
  }

 private:
  enum class TState { Loading, Dropped, Shown, Closed };

  void Loaded() {
    thread_.join();
    Deliver();
  }

  // The runs loaded go into the main graph; the window shows them, unless
  // it was closed before.
  void Deliver() {
    TGraphScreen& screen = screen_;
    for (int i = screen.Model().NumRuns() - 1; i >= 0; --i) screen.Model().DeleteRun(i);
    screen.AddLoadedRunsToGraph(order_.shown, std::move(runs_), results_);
    if (state_ == TState::Dropped) {
      state_ = TState::Closed;
      screen.AddRunsToGraph(order_.after);
      screen.RefreshGraph();
      return;
    }
    screen.RefreshGraph();
    window_ = new TMakeRunGraph(owner_, settings_, MakeRunGraphSettingsFile());
    const TGraphScreen::TView view = screen.MakeView(window_->ListViewPanel, window_->GraphPanel);
    window_->Hold(view.list, view.graph);
    window_->onClosed = [this] {
      screen_.AddRunsToGraph(order_.after);
      screen_.RefreshGraph();
      window_->deleteLater();
      Closed();
    };
    state_ = TState::Shown;
    // Modal to the program, as the window always was, without a loop of its own.
    window_->setWindowModality(Qt::ApplicationModal);
    window_->show();
  }

  void Closed() {
    if (state_ == TState::Shown) state_ = TState::Closed;
    if (onClosed_) {
      const auto closed = std::move(onClosed_);
      onClosed_ = nullptr;
      closed();
    }
  }

  TState state_ = TState::Loading;
  const TMakeRunGraphSettings settings_;
  const TMakeRunGraphRuns order_;
  QWidget* owner_;
  TGraphScreen& screen_;
  std::function<void()> onClosed_;
  std::vector<std::unique_ptr<TRunData>> runs_;  // the loading thread's until Loaded
  std::vector<std::uint16_t> results_;           // likewise
  std::thread thread_;
  QPointer<TMakeRunGraph> window_;
};

}  // namespace

TMakeRunGraphLoader& RunFilesGraphLoader() {
  static TRunFilesGraphLoader loader;
  return loader;
}

std::unique_ptr<TResultWindow> OpenMakeRunGraph(const std::string& newPath, QWidget* owner, TGraphScreen& screen,
                                                TMakeRunGraphLoader& loader, std::function<void()> onClosed,
                                                bool showWindow) {
  const TMakeRunGraphSettings settings = ReadMakeRunGraphSettings();
  if (!settings.GraphData) return nullptr;
  std::vector<std::string> loaded;
  for (const auto& run : screen.Model().Runs) loaded.push_back(run->Path);
  const auto exists = [](const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
  };
  TMakeRunGraphRuns runs = OrderMakeRunGraphRuns(loaded, newPath, settings, exists);
  return std::make_unique<TMakeRunGraphOpening>(settings, std::move(runs), owner, screen, loader, std::move(onClosed),
                                                showWindow);
}

}  // namespace talmik7::makerun
