// Gauge Properties: the property dialog of the selected (or double-clicked)
// gauge, in edit mode, by the gauge's kind; and the titles the dialogs
// re-apply from the channels.
#include <QLabel>

#include "Resource.h"
#include "UserPrompt.h"
#include "gaugeedit/GaugeConfigForm.h"
#include "gaugeedit/GaugeEditForms.h"
#include "gaugepanel/GaugeCommands.h"
#include "gaugepanel/GaugeDisplay.h"
#include "gauges/Gauge.h"
#include "gauges/QKBar.h"
#include "gauges/QKMultiBar.h"

namespace talmik7::gaugepanel {

namespace {

// The value a click on the gauge left, the set point of the set-point gauge.
double ClickTic(const RGauge& g) { return g.LastClickTic(); }
double ClickTic(const TQKBar& b) { return b.LastClickTic; }
// Overloads for the two gauge classes, which reach the same value through methods on one and a
// plain field on the other, so KeepSetPoint can be one template for both.
void SetClickTic(RGauge& g, double x) { g.SetLastClickTic(x); }
void SetClickTic(TQKBar& b, double x) { b.LastClickTic = x; }

}  // namespace

// Kinds without a row (the plain panel) have no property dialog: the
// command is not available on them and a double click opens nothing.
const TGaugeCommands::PropertyRow TGaugeCommands::kPropertyDialogs[] = {
    {gaugeedit::gkRound, &TGaugeCommands::EditRound},
    {gaugeedit::gkHalf, &TGaugeCommands::EditRound},
    {gaugeedit::gkHBar, &TGaugeCommands::EditBar},
    {gaugeedit::gkVBar, &TGaugeCommands::EditBar},
    {gaugeedit::gkHMultiBar, &TGaugeCommands::EditMultiBar},
    {gaugeedit::gkVMultiBar, &TGaugeCommands::EditMultiBar},
    {gaugeedit::gkLED, &TGaugeCommands::EditLED},
    {gaugeedit::gkDigital, &TGaugeCommands::EditReadout},
    {gaugeedit::gkLabel, &TGaugeCommands::EditLabel},
    {gaugeedit::gkTrend, &TGaugeCommands::EditTrend},
};

// Checks the index before the panel is asked for that gauge, so callers may pass a FindGauge
// result on unchecked: with three gauges, -1 and 3 both give null and 0 to 2 go on to the table. A
// gauge without a control gives null too, since the edit methods dereference it.
const TGaugeCommands::PropertyRow* TGaugeCommands::PropertyDialogOf(int index) const {
  if (index < 0 || index >= panel_->GaugeCount() || !panel_->Control(index)) return nullptr;
  for (const PropertyRow& row : kPropertyDialogs)
    if (row.kind == panel_->Gauge(index).Kind) return &row;
  return nullptr;
}

// Uses the same lookup as EditGaugeProperties, so the command is offered just where the dialog
// would open.
bool TGaugeCommands::CanEditProperties() const {
  return panel_->EditMode() && PropertyDialogOf(panel_->FindGauge(panel_->SelectedGauge())) != nullptr;
}

void TGaugeCommands::PropertiesGaugeItemClick() { EditGaugeProperties(panel_->FindGauge(panel_->SelectedGauge())); }

// Takes what it needs from the host and the record into args, runs the kind's edit method from the
// table, then compares the scale and channel with those from before. Edit mode is tested here as
// well because a caller need not have asked CanEditProperties.
void TGaugeCommands::EditGaugeProperties(int index) {
  if (!panel_->EditMode()) return;
  const PropertyRow* row = PropertyDialogOf(index);
  if (!row) return;
  const TGaugeTitleOptions titles = host_.TitleOptions();
  gaugeedit::TGaugeEditArgs args;
  // The panel's own record, not a copy: GaugeTitles and LineTitle later find the gauge by this
  // address.
  args.Info = &panel_->Gauge(index);
  args.Run = &host_.Run();
  args.Titles = this;
  args.UseDefaultTitles = titles.DefaultTitles;
  args.DisplayUnits = titles.DisplayUnits;
  args.StepSize = args.Info->Step;
  // Starts from the panel's flag, so a panel that already had changes enters the dialog as
  // modified.
  args.Modified = panel_->FModified;
  args.LanguageOffset = host_.LanguageOffset();
  // Copied before the dialog runs, because the record is edited in place and NoteScaleEdit needs
  // the earlier channel and scale to compare with.
  const ChannelId channel = args.Info->ChannelId;
  const std::vector<double> scale = GaugeScale(panel_->Control(index));
  (this->*row->edit)(index, args);
  // Cancel gave the scale and channel back, so only a kept edit counts.
  NoteScaleEdit(panel_->Gauge(index), channel, scale, panel_->Control(index));
  host_.ClearActiveControl();
  UpdateCommands();
}

// Runs only after the dialog was accepted. The step and set point travel in args by value, so they
// must be written back here.
template <class G>
void TGaugeCommands::KeepSetPoint(int index, G& gauge, const gaugeedit::TGaugeEditArgs& args, bool setPointGauge) {
  panel_->Gauge(index).Step = args.StepSize;
  if (setPointGauge) {
    // Must come before SelectGauge, which would otherwise pass on the old set point.
    SetClickTic(gauge, args.SetPoint);
    // Selecting it again passes the new set point to its channel.
    setPoints_->SelectGauge(index);
  } else {
    gauge.SetMrkerVal(args.SetPoint);
  }
  // Only ever raises the flag, so an edit without changes can't hide earlier unsaved ones.
  if (args.Modified) panel_->FModified = true;
}

// Serves round and half gauges. The cast is unchecked and relies on the kinds table giving this
// method only to RGauge controls.
void TGaugeCommands::EditRound(int index, gaugeedit::TGaugeEditArgs& args) {
  auto* g = static_cast<RGauge*>(panel_->Control(index));
  const bool setPointGauge = panel_->SetPointGauge() == g;
  // SetPoint carries one of two values: the clicked value on the set-point gauge, the marker's on
  // others. KeepSetPoint gets the same flag, so the result returns to where it came from.
  args.SetPoint = setPointGauge ? ClickTic(*g) : g->MarkerValue();
  gaugeedit::TGaugeEditForm form(*g, args, panel_->window());
  if (form.Execute()) KeepSetPoint(index, *g, form.Args, setPointGauge);
}

void TGaugeCommands::EditBar(int index, gaugeedit::TGaugeEditArgs& args) {
  auto* b = static_cast<TQKBar*>(panel_->Control(index));
  const bool setPointGauge = panel_->SetPointGauge() == b;
  args.SetPoint = setPointGauge ? ClickTic(*b) : b->MarkerValue();
  gaugeedit::TQKBarEditForm form(*b, args, panel_->window());
  if (form.Execute()) KeepSetPoint(index, *b, form.Args, setPointGauge);
}

// For kinds whose set point and step are not written back; only the modified flag is taken. G must
// be the control class of each kind that the table sends here, as the cast is unchecked.
template <class Form, class G>
void TGaugeCommands::EditPlain(int index, gaugeedit::TGaugeEditArgs& args) {
  Form form(*static_cast<G*>(panel_->Control(index)), args, panel_->window());
  if (form.Execute() && form.Args.Modified) panel_->FModified = true;
}

void TGaugeCommands::EditMultiBar(int index, gaugeedit::TGaugeEditArgs& args) {
  EditPlain<gaugeedit::TQKMultiBarEditForm, TQKMultiBar>(index, args);
}
void TGaugeCommands::EditTrend(int index, gaugeedit::TGaugeEditArgs& args) {
  EditPlain<gaugeedit::TQKTrendEditForm, TQKTrend>(index, args);
}
void TGaugeCommands::EditLED(int index, gaugeedit::TGaugeEditArgs& args) {
  EditPlain<gaugeedit::TQKLEDEditForm, TQKLED>(index, args);
}
void TGaugeCommands::EditReadout(int index, gaugeedit::TGaugeEditArgs& args) {
  EditPlain<gaugeedit::TQKLiquidIndicatorEditForm, TQKLiquidIndicator>(index, args);
}

void TGaugeCommands::EditLabel(int index, gaugeedit::TGaugeEditArgs& args) {
  EditPlain<gaugeedit::TLabelEditForm, QLabel>(index, args);
  // A new font or caption changes the label's size record.
  panel_->ClearAll();
  panel_->Initialize();
}

void TGaugeCommands::ConfigGaugeExecute() {
  if (panel_->GaugeCount() == 0) {
    platform::ShowMessage(StrId(2176, "The panel holds no gauges to configure."));
    return;
  }
  std::vector<gaugeedit::TConfigGauge> gauges;
  // Channel and scale of each gauge from before the dialog, matched to the gauges by index
  // afterwards.
  std::vector<std::pair<ChannelId, std::vector<double>>> before;
  for (int i = 0; i < panel_->GaugeCount(); ++i) {
    gauges.push_back({&panel_->Gauge(i), panel_->Control(i)});
    before.emplace_back(panel_->Gauge(i).ChannelId, GaugeScale(panel_->Control(i)));
  }
  const TGaugeTitleOptions titles = host_.TitleOptions();
  gaugeedit::TGaugeEditArgs args;
  args.Run = &host_.Run();
  args.Titles = this;
  args.UseDefaultTitles = titles.DefaultTitles;
  args.DisplayUnits = titles.DisplayUnits;
  args.LanguageOffset = host_.LanguageOffset();
  gaugeedit::TGaugeConfigForm form(gauges, args, panel_->window());
  if (form.Execute()) {
    panel_->FModified = true;
    // Every gauge is compared, since one dialog may have changed several.
    for (int i = 0; i < panel_->GaugeCount(); ++i)
      NoteScaleEdit(panel_->Gauge(i), before[static_cast<std::size_t>(i)].first,
                    before[static_cast<std::size_t>(i)].second, panel_->Control(i));
  }
  host_.ClearActiveControl();
}

// Called back by the dialogs through args.Titles. The gauge is found by its record's address, so a
// copy of a record matches nothing and no title changes.
void TGaugeCommands::GaugeTitles(const gaugeedit::GAUGE_INFO& info) {
  for (int i = 0; i < panel_->GaugeCount(); ++i)
    if (&panel_->Gauge(i) == &info)
      gaugepanel::UpdateGaugeTitle(*panel_, i, host_.Run(), host_.Units(), host_.TitleOptions());
}

void TGaugeCommands::LineTitle(int line, const gaugeedit::GAUGE_INFO& info) {
  for (int i = 0; i < panel_->GaugeCount(); ++i)
    if (&panel_->Gauge(i) == &info)
      gaugepanel::UpdateGaugeLineTitle(*panel_, line, i, host_.Run(), host_.Units(), host_.TitleOptions());
}

}  // namespace talmik7::gaugepanel
