// The graph control: what it does as runs come and go, and the run list.
#include <QPainter>
#include <QTimer>
#include <QTreeWidgetItem>

#include "graph/view/MagBox.h"
#include "graph/view/PanelButton.h"
#include "graph/view/RVGraph.h"
#include "graph/view/RunListView.h"
#include "vcl/Format.h"
#include "vcl/LanguageText.h"

namespace talmik7 {

namespace {

constexpr int kRunRole = Qt::UserRole;

// The row holds the bare address of its run and does not own it, so a row must not outlive the
// run.
TRunData* RunOfItem(const QTreeWidgetItem* item) {
  return item ? reinterpret_cast<TRunData*>(item->data(0, kRunRole).value<quintptr>()) : nullptr;
}

}  // namespace

void TRVGraph::GetPermissions() {
  if (OnRequestPermissions) OnRequestPermissions(this, Data);
}

void TRVGraph::RunAdded(void*) {
  const int count = Data->NumRuns();
  // The new run is taken to be the last in the list, so there must be at least one.
  if (count > TGphData::kMaxRuns || count < 1) return;
  scale_.RunsShown = count;
  GetPermissions();
  if (OnRequestData) OnRequestData(this);

  // The run is fetched only after both callbacks have returned.
  TRunData& run = *Data->Runs[static_cast<std::size_t>(count - 1)];
  ++drawGeneration_;
  if (ListView) {
    // With its signals blocked, the list can't report a selection change while the row goes in.
    const QSignalBlocker quiet(ListView);
    ListView->addTopLevelItem(RunRow(run));
  }

  if (AxisButtons[0]) SetAxisBtnTags();

  // The first run sets the limits of every axis from its data; later runs leave the limits as they
  // are.
  if (count == 1) {
    Data->CalcAxisRanges();
    for (int a = 0; a < kAxes; ++a) {
      scale_.ScaleMax[static_cast<std::size_t>(a)] = Data->GetAxisMax(a);
      scale_.ScaleMin[static_cast<std::size_t>(a)] = Data->GetAxisMin(a);
    }
  }
  // Without auto scaling the plot ranges are copied from the limits here, and zoom_ is updated
  // after that.
  if (!scale_.AutoScaling) {
    scale_.PlotMax = scale_.ScaleMax;
    scale_.PlotMin = scale_.ScaleMin;
    zoom_.Update();
  }
  DoLVIcons();
  if (QMBox) QMBox->Redraw();
}

QTreeWidgetItem* TRVGraph::RunRow(TRunData& run) {
  auto* item = new QTreeWidgetItem();
  item->setData(0, kRunRole, QVariant::fromValue(reinterpret_cast<quintptr>(&run)));
  item->setText(0, QString::fromStdString(run.FileName));
  item->setText(1, QString::fromStdString(run.Title));
  item->setText(2, QString::fromStdString(RunDateText(run)));
  item->setText(3, QString::fromStdString(run.Code));
  item->setText(4, QString::fromStdString(run.Path));
  item->setText(5, GearRatioText(run));
  return item;
}

void TRVGraph::RunRemoving(int n) {
  // Must run while the run is still in the list, since its channels' addresses are the keys to
  // erase.
  ForgetChannelViews(Data->Runs[static_cast<std::size_t>(n)].get());
  ++drawGeneration_;
  // The row goes first: taking a selected row reports its deselection, and
  // the run it names must still exist then.
  if (ListView) {
    const QSignalBlocker quiet(ListView);
    // Row n belongs to run n. Taking an item out hands its ownership to the caller, so it is
    // deleted here.
    delete ListView->takeTopLevelItem(n);
  }
}

void TRVGraph::RunRemoved(int) {
  scale_.RunsShown = Data->NumRuns();
  // Removing the last run goes through the same reset as clearing the document.
  if (Data->NumRuns() == 0) RunsCleared();
  GetPermissions();
  DoLVIcons();
}

void TRVGraph::RunsClearing(void*) { RunsCleared(); }

void TRVGraph::DocumentChanged(const void* by) {
  // A change this graph made itself is ignored. A hidden graph notes the change but does not draw.
  if (by == this) return;
  ++drawGeneration_;
  DoLVIcons();
  if (isVisible()) DrawGraph();
}

void TRVGraph::RunsCleared() {
  ForgetChannelViews(nullptr);
  ++drawGeneration_;
  if (OnRequestData) OnRequestData(this);
  if (ListView) {
    const QSignalBlocker quiet(ListView);
    ListView->clear();
  }
  for (int a = 0; a < kAxes; ++a) {
    if (!AxisButtons[static_cast<std::size_t>(a)]) continue;
    // Each axis returns to entry 0 before its caption is set again.
    AxisButtons[static_cast<std::size_t>(a)]->SetTag(0);
    SetAxisCaption(a);
  }
  scale_.RunsShown = 0;
}

TChannel* TRVGraph::ChannelByID(TRunData* run, int key, ChannelId id) const {
  if (!run) return nullptr;
  for (const auto& ch : run->Channels)
    if (ch && ch->Id == id && ch->Key == key) return ch.get();
  return nullptr;
}

TChannel* TRVGraph::GetChannel(TRunData* run, int key, ChannelId id) {
  if (!run) return nullptr;
  if (TChannel* ch = ChannelByID(run, key, id)) return ch;
  // The request handler is expected to append the channel to this run. Growth of the list is the
  // only sign that it did; then the last channel is labelled with the key and id asked for, so
  // that ChannelByID finds it next time.
  const std::size_t before = run->Channels.size();
  if (OnRequestData) OnRequestData(this);
  if (run->Channels.size() <= before || !run->Channels.back()) return nullptr;
  TChannel* ch = run->Channels.back().get();
  ch->Key = key;
  ch->Id = id;
  // Gear 1 is the second segment: a channel of one gear keeps its only one,
  // which is the one there is to draw.
  if (ch->Gears && ch->Gears->Count > 1) ch->Gears->SelectedGear = 1;
  return ch;
}

void TRVGraph::RunSelected(QObject* Sender, QTreeWidgetItem* Item, bool Selected) {
  // Starting the timer only when it is idle gathers a burst of selection changes into one redraw.
  if (ListViewTimer && !ListViewTimer->isActive()) ListViewTimer->start();
  if (TRunData* run = RunOfItem(Item)) {
    if (Selected) {
      for (const auto& ch : run->Channels) {
        const int a = ch->LineIndex;
        // LineIndex 1 to 6 stands for pens 0 to 5; a channel with another value has no pen to
        // thicken. Pens already 2 or wider are kept, while deselecting sets all six back to 1.
        if (a < 1 || a > 6) continue;
        TPen& pen = run->Pens[static_cast<std::size_t>(a - 1)];
        if (pen.Width < 2) pen.Width = 2;
      }
    } else {
      for (TPen& pen : run->Pens) pen.Width = 1;
    }
  }
  if (ChainedSelectItem) ChainedSelectItem(Sender, Item, Selected);
}

void TRVGraph::ListViewTimerTimer() {
  if (!ListViewTimer || !ListViewTimer->isActive()) return;
  // Stopping the timer first makes each start give a single redraw.
  ListViewTimer->stop();
  // The list does not repaint while the graph is drawn.
  if (ListView) ListView->setUpdatesEnabled(false);
  DrawGraph();
  if (ListView) ListView->setUpdatesEnabled(true);
}

void TRVGraph::DoLVIcons() {
  if (!HasRunImages) return;
  RunImages.clear();
  // Stops at the smaller of the two counts, as RunsShown can differ from the number of runs while
  // runs come and go.
  for (int r = 0; r < scale_.RunsShown && r < Data->NumRuns(); ++r) {
    const TRunData& run = *Data->Runs[static_cast<std::size_t>(r)];
    QImage img(16, 16, QImage::Format_RGB32);
    img.fill(Qt::white);
    {
      QPainter p(&img);
      // The left half shows the colour of pen 0 and the right half that of pen 1; a run with
      // CleanRPM gets a diagonal stroke.
      p.fillRect(QRect(0, 0, 8, 16), ToQColor(GetLineColor(static_cast<int>(run.Pens[0].Color), 0)));
      p.fillRect(QRect(8, 0, 8, 16), ToQColor(GetLineColor(static_cast<int>(run.Pens[1].Color), 1)));
      p.setPen(Qt::black);
      // With a one-pixel pen the outline is a pixel larger than the size given, so 15 reaches the
      // last row and column of the 16 x 16 icon.
      p.drawRect(0, 0, 15, 15);
      if (run.CleanRPM) p.drawLine(0, 0, 15, 15);
    }
    RunImages.push_back(img);
    if (ListView) {
      if (QTreeWidgetItem* item = ListView->Row(r)) item->setIcon(0, QIcon(QPixmap::fromImage(img)));
    }
  }
}

}  // namespace talmik7
