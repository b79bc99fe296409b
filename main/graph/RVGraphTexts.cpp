// The graph control: its texts, the run-conditions line and the appearance
// setters.
#include "Resource.h"
#include "graph/MagBox.h"
#include "graph/PanelButton.h"
#include "graph/RVGraph.h"
#include "vcl/Format.h"

namespace talmik7 {

namespace {

// The graph's own words, in the order the rest of the graph reads them.
const std::array<const char*, TRVGraph::kLabelStringCount> kDefaultTexts = {
    "NONE",          "QUENDAL RESEARCH",
    "&Solid, Thin",  "&Solid, Medium",
    "&Solid, Thick", "&Dashed",
    "D&otted",       "Das&h-Dot",
    "Dash-Do&t-Dot", "Change this channel",
    "Change this run", "Change all runs",
    "Line &Style",   "Line &Color",
    "AXIS BUTTON",   "Select colors for this run",
    "Max",           "Area",
    "CF",            "Smoothing",
    "Humidity",      "QuickMove",
    "Magnifyer",     "Select Gear Ratios",
    "Gear",          "Gear Ratio",
    "Drum",          "OK"};

}  // namespace

// Keeps the graph's texts in one indexed list, prints a run's conditions with them, and stores the
// graph's titles, fonts, images, flags and colours. LoadStrings starts a fresh list and fills it
// through the OnLoadStrings handler if one is set, otherwise from the built-in words. Only then
// can it title QMBox and the magnifier, since it reads texts 21 and 22 back through
// GetGraphString. Texts are found by position, so a handler has to keep the order of the defaults.
// Title and font setters don't redraw; a changed colour does.
void TRVGraph::LoadStrings() {
  LabelStrings = std::make_unique<QStringList>();
  if (OnLoadStrings) {
    OnLoadStrings(LabelStrings.get(), kLabelStringCount);
  } else {
    for (const char* t : kDefaultTexts) LabelStrings->append(QString::fromUtf8(t));
  }
  if (QMBox) QMBox->SetTitle(GetGraphString(21));
  magnifier_.SetTitle(GetGraphString(22));
}

QString TRVGraph::GetGraphString(int n) const {
  // A list not loaded yet, a negative index or one past the end gives an empty string, so a
  // handler that adds too few texts leaves blanks rather than an out-of-range read.
  if (!LabelStrings || n < 0 || n >= LabelStrings->size()) return {};
  return LabelStrings->at(n);
}

QString TRVGraph::GetConditionsString(int run) const {
  if (!Data || run < 0 || run >= Data->NumRuns()) return {};
  const TRunData* r = Data->Runs[static_cast<std::size_t>(run)].get();
  if (!r) return {};
  // Gives an empty name when the unit table is too short or its entry is null, so the line still
  // prints its numbers.
  auto unitName = [this](std::size_t type) -> std::string {
    return type < Data->Units.size() && Data->Units[type] ? Data->Units[type]->shortName : std::string();
  };
  // Class-library formatting: "%f" writes two decimals, "%.0f" a whole number.
  const std::string humidity = Format(" %s: %.0f%%,", GetGraphString(20), r->HumidityDisplay);
  // The humidity part brings its own leading space and closing comma, so no space stands before
  // its %s. With sample values and the default texts: "a: 70.00 F, 29.90 in, Humidity: 45%, NONE:
  // 1.00".
  return QString::fromStdString(Format("%s: %f %s, %f %s,%s %s: %f", r->FileName, r->AirTempDisplay, unitName(11),
                                       r->BarometerDisplay, unitName(12), humidity, GetGraphString(0), r->CF));
}

// ---- setters that only store ----

void TRVGraph::SetTitle(const QString& v) {
  if (v != MainTitle) MainTitle = v;
}
void TRVGraph::SetSubTitle(const QString& v) {
  if (v != SubTitle) SubTitle = v;
}
void TRVGraph::SetBtmTitle(const QString& v) {
  if (v != BottomTitle) BottomTitle = v;
}
void TRVGraph::LeftLabel(const QString& v) {
  if (v != LeftAxisLabel) LeftAxisLabel = v;
}
void TRVGraph::RightLabel(const QString& v) {
  if (v != RightAxisLabel) RightAxisLabel = v;
}
void TRVGraph::BottomLabel(const QString& v) {
  if (v != BottomAxisLabel) BottomAxisLabel = v;
}
void TRVGraph::SetIDLabel(int n, const QString& v) {
  // There are three slots, 0 to 2; other indexes are ignored, and a negative one never reaches the
  // cast.
  if (n < 0 || n > 2) return;
  if (v != IDLabels[static_cast<std::size_t>(n)]) IDLabels[static_cast<std::size_t>(n)] = v;
}
void TRVGraph::SetShowBanner(bool v) { ShowBanner = v; }
void TRVGraph::SetAxisLabelFont(const TGraphFont& f) { AxisLabelFont = f; }
void TRVGraph::SetMainTitleFont(const TGraphFont& f) { MainTitleFont = f; }
void TRVGraph::SetSubTitleFont(const TGraphFont& f) { SubTitleFont = f; }
void TRVGraph::SetBanner(const QImage& img) { BannerImage = img; }
void TRVGraph::SetWaterMark(const QImage& img) { BackGroundImage = img; }

// ---- display flags: stored, then redrawn unless the form is still loading ----

void TRVGraph::SetShowGraphBmp(bool v) {
  if (v == ShowGraphBmp) return;
  ShowGraphBmp = v;
  if (RedrawAllowed()) DrawGraph();
}
void TRVGraph::SetShowTickMarks(bool v) {
  if (v == ShowTickarks) return;
  ShowTickarks = v;
  if (RedrawAllowed()) DrawGraph();
}
void TRVGraph::SetShowShadow(bool v) {
  if (v == ShowShadow) return;
  ShowShadow = v;
  if (RedrawAllowed()) DrawGraph();
}

// ---- colours: stored, then redrawn at once ----

namespace {
bool Store(TColor& field, TColor v) {
  if (field == v) return false;
  field = v;
  return true;
}
}  // namespace

void TRVGraph::SetClrFade(TColor c) {
  if (Store(ColorFade, c)) DrawGraph();
}
void TRVGraph::SetClrBkgnd(TColor c) {
  if (Store(ColorBackground, c)) DrawGraph();
}
void TRVGraph::SetClrFrames(TColor c) {
  if (Store(ColorFrame, c)) DrawGraph();
}
void TRVGraph::SetClrGrid(TColor c) {
  if (Store(ColorGrid, c)) DrawGraph();
}
void TRVGraph::SetClrGraph(TColor c) {
  if (Store(ColorGraph, c)) DrawGraph();
}
void TRVGraph::SetClrShadow(TColor c) {
  if (Store(ColorShadow, c)) DrawGraph();
}
void TRVGraph::SetClrTickMarks(TColor c) {
  if (Store(ColorTickMarks, c)) DrawGraph();
}
void TRVGraph::SetClrBorder(TColor c) {
  if (!Store(ColorBorder, c)) return;
  // The border colour is also the widget's window background, so the palette follows it before the
  // redraw.
  QPalette pal = palette();
  pal.setColor(QPalette::Window, ToQColor(c));
  setPalette(pal);
  DrawGraph();
}
void TRVGraph::SetClrAxisLabel(TColor c) {
  if (!Store(ColorAxisLabel, c)) return;
  // AxisBtnFont keeps the colour, and the loop passes it on to the buttons that exist; null slots
  // are skipped.
  AxisBtnFont.Color = c;
  for (TPanelButton* b : AxisButtons)
    if (b) b->SetFontColor(c);
  DrawGraph();
}
void TRVGraph::SetClrAxisScale(TColor c) {
  if (!Store(ColorAxisScale, c)) return;
  AxisLabelFont.Color = c;
  DrawGraph();
}
void TRVGraph::SetClrMainTitle(TColor c) {
  // Set ahead of the comparison: SetMainTitleFont can bring in a font of another colour without
  // touching ColorMainTitle, and this brings the font back in step even when Store sees no change.
  MainTitleFont.Color = c;
  if (Store(ColorMainTitle, c)) DrawGraph();
}
void TRVGraph::SetClrSubTtl(TColor c) {
  SubTitleFont.Color = c;
  if (Store(ColorSubTitle, c)) DrawGraph();
}
void TRVGraph::SetClrBottomTitle(TColor c) {
  BottomTitleFont.Color = c;
  if (Store(ColorBottomTitle, c)) DrawGraph();
}

void TRVGraph::StandardLabelStrings(const TGphData* data, QStringList* list, int count) {
  if (!list) return;
  list->clear();
  // Text 0 names the selected CF, which GetConditionsString prints before the run's CF value. Null
  // data, an empty table or an index out of range takes string 1900 instead. The sign is tested
  // before the cast, which would turn a negative into a huge unsigned value.
  if (data && data->CFCount() > 0 && data->SelectedCF >= 0 &&
      static_cast<std::uint32_t>(data->SelectedCF) < data->CFCount()) {
    list->append(QString::fromUtf8(GetCFString(data->CFs[static_cast<std::size_t>(data->SelectedCF)]->id, 1)));
  } else {
    list->append(QString::fromStdString(StrId(1900, "NONE")));
  }
  list->append(QString::fromStdString(StrId(688, "QUENDAL RESEARCH")));
  for (int id = 1901; id <= 1900 + count - 1; ++id) list->append(QString::fromStdString(LoadStringFromDll(id)));
}

}  // namespace talmik7
