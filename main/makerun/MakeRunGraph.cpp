/*
 * Shows previous runs together with a new one in a dialog that holds a run list above a graph, and
 * remembers the window's layout between openings. One function orders the runs into those drawn at
 * once and those kept after them; it needs no window. The dialog takes its settings when built,
 * places itself from them in FormShow, and hands a changed copy to its sink in FormClose. The list
 * and graph widgets come in through Hold and are deleted when the dialog is done, or with the
 * dialog if it is destroyed first.
 */
#include "makerun/MakeRunGraph.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QSplitter>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>

#include "Registry.h"
#include "Resource.h"
#include "SettingsKeys.h"
#include "SettingsWrite.h"

namespace talmik7::makerun {

namespace {

using settingskeys::kMakeRunKey;
constexpr int kMinWindowSide = 100;

// The whole screen, with an origin that need not be 0,0 when there are several screens. The fixed
// rectangle keeps the placement sums working when there is no screen at all.
QRect ScreenArea(const QWidget* w) {
  QScreen* screen = w != nullptr && w->screen() != nullptr ? w->screen() : QGuiApplication::primaryScreen();
  return screen != nullptr ? screen->geometry() : QRect(0, 0, 1024, 768);
}

// The window's size and place in their stored names, each with what a
// value of another type reads as.
struct TPlaceValue {
  const char* name;
  std::optional<int> TMakeRunGraphSettings::*value;
  int unusable;
};
using S = TMakeRunGraphSettings;
// Reading and writing both walk this table, so a value is stored under the name it is read from. A
// name that is absent leaves its optional empty, which lets FormShow tell "not stored" from a
// number and centre the window.
constexpr TPlaceValue kPlaceValues[] = {{"GraphFormHeight", &S::Height, S::kHeight},
                                        {"GraphFormWidth", &S::Width, S::kWidth},
                                        {"GraphFormTop", &S::Top, S::kTop},
                                        {"GraphFormLeft", &S::Left, S::kLeft},
                                        {"ListViewHeight", &S::ListHeight, S::kListHeight}};

class TSettingsFileSink final : public TMakeRunGraphSink {
 public:
  void StoreMakeRunGraphWindow(const TMakeRunGraphSettings& settings) override { WriteMakeRunGraphWindow(settings); }
};

}  // namespace

TMakeRunGraphSettings ReadMakeRunGraphSettings() {
  TMakeRunGraphSettings s;
  platform::ReadSettings(kMakeRunKey, [&s](const platform::Registry& reg) {
    s.GraphData = reg.ReadBool("GraphData", s.GraphData);
    s.HoldBaseLine = reg.ReadBool("HoldBaseLine", s.HoldBaseLine);
    // A count of another type shows the new run alone.
    if (reg.ValueExists("MaxRuns")) s.MaxRuns = reg.ReadInteger("MaxRuns", 1);
    for (const TPlaceValue& v : kPlaceValues)
      if (reg.ValueExists(v.name)) s.*v.value = reg.ReadInteger(v.name, v.unusable);
    s.Maximize = reg.ReadBool("Maximize", false);
    s.MaximizeGraph = reg.ReadBool("MaximizeGraph", false);
  });
  // A stored 0 or negative count becomes 1.
  s.MaxRuns = std::max(1, s.MaxRuns);
  return s;
}

// Writes the window's part only; GraphData, HoldBaseLine and MaxRuns are read from the same key
// but not written here.
bool WriteMakeRunGraphWindow(const TMakeRunGraphSettings& settings) {
  return platform::WriteSettings([&settings](platform::Registry& reg) {
    if (!reg.OpenKey(kMakeRunKey, true)) return;
    reg.WriteBool("Maximize", settings.Maximize);
    // An empty optional is skipped, so what was stored under that name before stays. FormClose
    // relies on this for a maximised window.
    for (const TPlaceValue& v : kPlaceValues)
      if (const auto& value = settings.*v.value) reg.WriteInteger(v.name, *value);
    reg.WriteBool("MaximizeGraph", settings.MaximizeGraph);
  });
}

// One sink for the whole program, made on the first call, so the reference stays good while
// dialogs come and go.
TMakeRunGraphSink& MakeRunGraphSettingsFile() {
  static TSettingsFileSink file;
  return file;
}

// With A, B, C loaded, N new and MaxRuns 2, a held base line gives the order A, N, B, C: A and N
// are shown, B and C come after. Without the hold it is N, A, B, C, and N and A are shown. With
// nothing loaded the new run stands first either way.
TMakeRunGraphRuns OrderMakeRunGraphRuns(const std::vector<std::string>& loaded, const std::string& newPath,
                                        const TMakeRunGraphSettings& settings,
                                        const std::function<bool(const std::string&)>& exists) {
  std::vector<std::string> entries;
  for (std::size_t i = 0; i < loaded.size() && i < static_cast<std::size_t>(kMakeRunGraphMaxRuns); ++i) {
    // The new run is left out here because it is put in below; otherwise a run already loaded
    // would appear twice.
    if (loaded[i] != newPath && exists(loaded[i])) entries.push_back(loaded[i]);
  }
  const std::size_t count = std::min<std::size_t>(entries.size() + 1, kMakeRunGraphMaxRuns);
  // The base line (the first previous run) keeps its place when held; the
  // new run goes right after it, or first. A twelfth previous run no longer
  // fits and drops off the end.
  const std::size_t at = settings.HoldBaseLine && count > 1 ? 1 : 0;
  entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(at), newPath);
  entries.resize(count);

  TMakeRunGraphRuns runs;
  const std::size_t shown = std::min<std::size_t>(static_cast<std::size_t>(std::max(1, settings.MaxRuns)), count);
  for (std::size_t i = 0; i < count; ++i) {
    // The previous runs were checked above, so this mainly concerns a new run whose file is not
    // there. It is left out, but its place still counts towards the number shown.
    if (!exists(entries[i])) continue;
    (i < shown ? runs.shown : runs.after).push_back(entries[i]);
  }
  return runs;
}

TMakeRunGraph::TMakeRunGraph(QWidget* owner, const TMakeRunGraphSettings& settings, TMakeRunGraphSink& sink)
    : QDialog(owner), settings_(settings), sink_(sink) {
  setObjectName(QStringLiteral("MakeRunGraph"));
  setWindowTitle(QStringLiteral("Makerun Graph"));
  setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
  resize(689, 522);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  ListGraphSplitter = new QSplitter(Qt::Vertical, this);
  ListGraphSplitter->setObjectName(QStringLiteral("ListGraphSplitter"));
  ListGraphSplitter->setHandleWidth(10);
  ListGraphSplitter->setChildrenCollapsible(false);
  ListViewPanel = new QWidget(ListGraphSplitter);
  ListViewPanel->setObjectName(QStringLiteral("ListViewPanel"));
  new QVBoxLayout(ListViewPanel);
  ListViewPanel->layout()->setContentsMargins(0, 0, 0, 0);
  GraphPanel = new QWidget(ListGraphSplitter);
  GraphPanel->setObjectName(QStringLiteral("GraphPanel"));
  new QVBoxLayout(GraphPanel);
  GraphPanel->layout()->setContentsMargins(0, 0, 0, 0);
  ListGraphSplitter->addWidget(ListViewPanel);
  ListGraphSplitter->addWidget(GraphPanel);
  // Height gained or lost by resizing the window goes to the graph; the list keeps its own.
  ListGraphSplitter->setStretchFactor(0, 0);
  ListGraphSplitter->setStretchFactor(1, 1);
  ListGraphSplitter->setSizes({97, 400});
  layout->addWidget(ListGraphSplitter, 1);

  ButtonPanel = new QWidget(this);
  ButtonPanel->setObjectName(QStringLiteral("ButtonPanel"));
  ButtonPanel->setFixedHeight(31);
  MaxGraphCheckBox = new QCheckBox(QStringLiteral("Maximize Graph"), ButtonPanel);
  MaxGraphCheckBox->setObjectName(QStringLiteral("MaxGraphCheckBox"));
  MaxGraphCheckBox->move(16, 8);
  MaxGraphCheckBox->adjustSize();
  OKBitBtn = new QPushButton(QStringLiteral("OK"), ButtonPanel);
  OKBitBtn->setObjectName(QStringLiteral("OKBitBtn"));
  OKBitBtn->setDefault(true);
  OKBitBtn->resize(75, 25);
  OKBitBtn->move(300, 3);
  layout->addWidget(ButtonPanel);

  connect(MaxGraphCheckBox, &QCheckBox::clicked, this, [this] { MaxGraphCheckBoxClick(); });
  connect(OKBitBtn, &QPushButton::clicked, this, [this] { OKBitBtnClick(); });
}

TMakeRunGraph::~TMakeRunGraph() { DropView(); }

// Adding a widget to a panel's layout makes the panel its parent. Either pointer may be null, and
// that panel then stays empty.
void TMakeRunGraph::Hold(QWidget* list, QWidget* graph) {
  list_ = list;
  graph_ = graph;
  if (list_) ListViewPanel->layout()->addWidget(list_);
  if (graph_) GraphPanel->layout()->addWidget(graph_);
}

// Runs from done and again from the destructor, so the two holders must read null once their
// widgets are gone; deleting null does nothing.
void TMakeRunGraph::DropView() {
  // The graph first: it lets go of its run list as it goes.
  delete graph_.data();
  delete list_.data();
}

void TMakeRunGraph::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // Spontaneous show events come from the window system, as when a minimised window is restored.
  // Placing the window again then would undo the user's moving and sizing.
  if (!e->spontaneous()) FormShow();
}

void TMakeRunGraph::resizeEvent(QResizeEvent* e) {
  QDialog::resizeEvent(e);
  FormResize();
}

// OK, Escape and the close button all end here. FormClose runs before QDialog::done hides the
// window, and closed_ keeps a second call from storing again.
void TMakeRunGraph::done(int result) {
  if (!closed_) {
    closed_ = true;
    FormClose();
  }
  QDialog::done(result);
  DropView();
  if (onClosed) {
    // The callback is moved to a local and the member cleared before the call, so it runs once
    // even if it leads back into done. Nothing touches the dialog after it, so the callback may
    // delete the dialog.
    const auto closed = std::move(onClosed);
    onClosed = nullptr;
    closed();
  }
}

void TMakeRunGraph::FormShow() {
  setWindowTitle(QString::fromStdString(StrId(266, "MakeRun Graph")));
  OKBitBtn->setText(QString::fromStdString(StrId(1, "OK")));
  MaxGraphCheckBox->setText(QString::fromStdString(StrId(267, "Maximize Graph(s)")));
  MaxGraphCheckBox->adjustSize();

  const QRect area = ScreenArea(this);
  const int screenW = area.width();
  const int screenH = area.height();
  const int splitterHeight = ListGraphSplitter->handleWidth();
  {
    // Never stored: the window's first size, centred on the screen.
    using S = TMakeRunGraphSettings;
    const S& s = settings_;
    // The window is kept on the screen, whatever the settings say.
    const auto within = [](int v, int lo, int hi) { return std::clamp(v, lo, std::max(lo, hi)); };
    FMaximize = s.Maximize;
    FHeight = within(s.Height.value_or(S::kHeight), kMinWindowSide, screenH);
    FWidth = within(s.Width.value_or(S::kWidth), kMinWindowSide, screenW);
    // Needs FHeight settled first. With no stored top, a height of 400 on a screen 1080 high gives
    // 540 - 200 = 340; a stored top is held to 0..980, so at least 100 pixels below it are on the
    // screen.
    FTop = within(s.Top.value_or(screenH / 2 - FHeight / 2), 0, screenH - kMinWindowSide);
    FLeft = within(s.Left.value_or(screenW / 2 - FWidth / 2), 0, screenW - kMinWindowSide);
    const int list = s.ListHeight.value_or(S::kListHeight);
    // An unusable list height falls back to the default instead of being cut to the nearest limit.
    FListHeight = list >= 0 && list <= screenH - splitterHeight ? list : S::kListHeight;
    FMaximizeGraph = s.MaximizeGraph;
  }
  ListGraphSplitter->setSizes({FListHeight, std::max(1, FHeight - FListHeight)});
  // The place is the window's inside, as it is stored (FormClose): a window
  // manager's frame goes round it.
  setGeometry(area.left() + FLeft, area.top() + FTop, FWidth, FHeight);
  // Set again now that the window has its size: QSplitter shares out any difference between the
  // sum and its real height, which would shift the list. A splitter 500 high with a list of 97 and
  // the bar of 10 leaves 393 for the graph.
  ListGraphSplitter->setSizes({FListHeight, std::max(1, ListGraphSplitter->height() - FListHeight - splitterHeight)});
  // Comes after setGeometry, so that un-maximising returns to the size and place set there.
  if (FMaximize) setWindowState(windowState() | Qt::WindowMaximized);
  const QSignalBlocker block(MaxGraphCheckBox);
  MaxGraphCheckBox->setChecked(FMaximizeGraph);
  // Done directly, since setChecked does not emit clicked and MaxGraphCheckBoxClick is not run by
  // it.
  ListViewPanel->setVisible(!FMaximizeGraph);
}

// Centres OK but keeps it clear of the check box, whose width depends on the language. At a width
// of 689 the centred place is 344 - 37 = 307; in a narrow window the check box's right edge wins.
void TMakeRunGraph::FormResize() {
  const int byBox = MaxGraphCheckBox->x() + MaxGraphCheckBox->width();
  const int centred = width() / 2 - OKBitBtn->width() / 2;
  OKBitBtn->move(std::max(byBox, centred), OKBitBtn->y());
}

void TMakeRunGraph::MaxGraphCheckBoxClick() {
  // The splitter's bar hides with the list.
  ListViewPanel->setVisible(!MaxGraphCheckBox->isChecked());
}

void TMakeRunGraph::FormClose() {
  // A maximised window keeps the size and place stored before.
  TMakeRunGraphSettings s = settings_;
  s.Maximize = isMaximized();
  s.Height = s.Width = s.Top = s.Left = std::nullopt;
  if (!s.Maximize) {
    // The inside of the window, without the window manager's frame: the
    // place FormShow gives it again (a frame's top stored and given back as
    // the inside's would raise the window by its title bar at each opening).
    const QRect area = ScreenArea(this);
    const QRect inside = geometry();
    s.Height = inside.height();
    s.Width = inside.width();
    // Relative to the screen, as FormShow adds the origin back: a left edge at 2020 on a screen
    // starting at 1920 is stored as 100.
    s.Top = inside.top() - area.top();
    s.Left = inside.left() - area.left();
  }
  // A list hidden by the check box has no height worth keeping, so the one the window opened with
  // is stored.
  s.ListHeight = ListViewPanel->isVisible() || !MaxGraphCheckBox->isChecked() ? ListViewPanel->height() : FListHeight;
  s.MaximizeGraph = MaxGraphCheckBox->isChecked();
  sink_.StoreMakeRunGraphWindow(s);
}

}  // namespace talmik7::makerun
