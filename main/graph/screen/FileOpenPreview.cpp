/*
 * Feeds one run file into a private model and draws it in a graph owned by the pane. The
 * constructor sets up graph and model once; each PreviewFile then empties the model, checks the
 * path and lets LoadPreviewRun append, calculate and redraw. The graph holds on to the model and
 * calls back for data and label strings, so the model must outlive it.
 */
#include "graph/screen/FileOpenPreview.h"

#include <QFileInfo>
#include <QStringList>

#include "QtText.h"
#include "Resource.h"
#include "Solmet32.h"
#include "UserPrompt.h"
#include "graph/model/GphData.h"
#include "graph/view/RVGraph.h"
#include "vcl/Fonts.h"

namespace talmik7 {

namespace {

// The preview's correction factor (the second one) and smoothing.
constexpr int kPreviewCF = 1, kPreviewSmoothing = 4;

TGraphFont Courier(int height) { return TGraphFont{MakeFont("Courier New", height, 0), clBlack}; }

}  // namespace

TFOpenPreviewForm::TFOpenPreviewForm(QWidget* owner) : QWidget(owner) {
  setObjectName("FOpenPreviewForm");
  resize(kClientWidth, kClientHeight);
  setMinimumWidth(kClientWidth * 3 / 4);
  model_ = std::make_unique<TGphData>();
  RVGraph1 = new TRVGraph(this, *model_);
  TRVGraph& g = *RVGraph1;
  g.setObjectName("RVGraph1");
  g.SetLoading(true);
  g.setGeometry(rect());
  g.SetOnRequestData([this](QObject* sender) { RVGraph1RequestData(sender); });
  g.Scale().ForceScale = true;
  g.Scale().ShowNegative = true;
  // View() is copied here, so none of these settings reach the graph before SetView below.
  TGraphViewState view = g.View();
  view.ShowBanner = false;
  view.ShowGraphBmp = false;
  view.VerticalDrag = false;
  view.AxisLabelFont = Courier(11);
  view.MainTitleFont = view.SubTitleFont = view.BottomTitleFont = view.MultiLabelFont = view.AxisBtnFont = Courier(14);
  view.CursorFont = Courier(-8);
  view.ColorBorder = clBtnFace;
  view.MainTitle = Q(StrId(688, "QUENDAL RESEARCH"));
  view.LeftAxisLabel = view.RightAxisLabel = view.BottomAxisLabel = QStringLiteral("None");
  view.MinZoomMult = 2;
  view.Radius = 10;
  view.ZoomMode = zmNone;
  if (QFont japanese; LanguageFormFont(japanese, kJapaneseFormFont)) {
    for (TGraphFont* f : view.Fonts()) f->Font = japanese;
  }
  g.SetView(view);
  g.Loaded();
  g.SetOnLoadStrings([this](QStringList* list, int count) { LoadLabelStrings(list, count); });

  TGphData& data = *model_;
  LoadCFs(data.CFs);
  // Stored units come first; the defaults fill in only when reading them fails.
  if (!LoadUnitsFromReg(nullptr, data.Units)) LoadDefaultUnits(data.Units);
  LoadUnitsStrings(&data);
  UpdateGraphable(&data);
  LoadChannelStrings(&data);
  data.SelectedCF = kPreviewCF;
  data.Smoothing = kPreviewSmoothing;
  g.setDefaultColors();
  g.ResetColors();
  const ChannelId ids[TRVGraph::kAxes] = {ChannelType::Speed, ChannelType::Power};
  g.SetAxisChannels(ids, TRVGraph::kAxes);
  g.SetLoading(false);
}

// QWidget would delete the graph as a child only after model_, a member, is gone; hence the
// explicit delete.
TFOpenPreviewForm::~TFOpenPreviewForm() {
  // The graph goes before the model it draws.
  delete RVGraph1;
  RVGraph1 = nullptr;
}

void TFOpenPreviewForm::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  RVGraph1->setGeometry(rect());
}

void TFOpenPreviewForm::PreviewFile(const std::string& path) {
  TGphData& data = *model_;
  // Emptied before any check, so a refused path leaves no run and PreviewedRun returns null.
  data.ClearRuns();
  RVGraph1->ReInit();
  const QFileInfo info(Q(path));
  // A folder or a missing path shows the empty graph.
  if (path.empty() || !info.exists() || info.isDir()) return;
  if (CheckForRunFile(path.c_str()) == 0) LoadPreviewRun(path);
}

const TRunData* TFOpenPreviewForm::PreviewedRun() const {
  const TGphData& data = *model_;
  return data.NumRuns() > 0 ? data.Runs.front().get() : nullptr;
}

// Appends to what the model holds; PreviewFile has cleared it, which makes the front run
// PreviewedRun returns the one just loaded.
void TFOpenPreviewForm::LoadPreviewRun(const std::string& path) {
  TGphData& data = *model_;
  const int result = data.LoadAndAppendRun(path, this);
  // Only the low byte of a result is the status: 0x100 would count as success, 0x101 as failure.
  if ((result & 0xFF) == 0 && data.NumRuns() > 0) {
    // A run whose values cannot be calculated is not shown.
    if ((CalculateData(&data) & 0xFF) != 0) data.DeleteRun(data.NumRuns() - 1);
    UpdateGraphable(&data);
    LoadChannelStrings(&data);
    // After PreviewFile, a deletion leaves NumRuns() at 0 and the loop does nothing.
    for (int r = 0; r < data.NumRuns(); ++r) data.CalcRunRanges(r);
  }
  RVGraph1->SetSnapToScale(true);
  RVGraph1->ReInit();
}

void TFOpenPreviewForm::RVGraph1RequestData(QObject*) {
  TGphData* data = model_.get();
  // Unlike in LoadPreviewRun, a failure here is reported and the run stays.
  if ((CalculateData(data) & 0xFF) != 0)
    platform::MessageBox(StrId(1929, "Error Calculating Data"), StrId(1928, "Error"), platform::MB_OK);
  UpdateGraphable(data);
  LoadChannelStrings(data);
  // The axes follow the values just calculated.
  for (int r = 0; r < data->NumRuns(); ++r) data->CalcRunRanges(r);
}

void TFOpenPreviewForm::LoadLabelStrings(QStringList* list, int count) {
  TRVGraph::StandardLabelStrings(model_.get(), list, count);
}

}  // namespace talmik7
