// What the gauge property dialogs share: the arguments that travel in and
// out (the gauge's record, the run set-up whose channels are offered, the
// title options, set point, step size and the modified flag), the channel
// list with "None" and the load-control mark, the number-entry rule, the
// font and colour choosers that apply at once, and Execute, which keeps the
// changes on OK and gives back the gauge as it was on any other end.
#pragma once

#include <QDialog>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string_view>
#include <utility>
#include <vector>

#include "gauges/PropertyTable.h"

#include "makerun/GaugeInfo.h"
#include "vcl/Colors.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;

namespace talmik7 {
class TMakeRun;
class THWChannel;
}  // namespace talmik7

namespace talmik7::makerun {

// Titles that follow the channel, re-applied by the owner of the panel.
class TGaugeTitleSource {
 public:
  virtual ~TGaugeTitleSource() = default;
  // Every default title of the gauge of this record.
  virtual void GaugeTitles(const GAUGE_INFO& info) = 0;
  // The default title of one bar or line of a multi-channel gauge.
  virtual void LineTitle(int line, const GAUGE_INFO& info) = 0;
};

// Published properties of a gauge kept by name (every row of its property
// table that starts with one of the prefixes), put back through the same
// rows. The fonts travel this way: face name, height, style and colour.
template <class C>
class TSavedProperties {
 public:
  void Save(const C& gauge, std::initializer_list<std::string_view> prefixes) {
    rows_.clear();
    for (const TPropInfo<C>& row : C::Properties())
      for (std::string_view p : prefixes)
        if (std::string_view(row.Name).substr(0, p.size()) == p) rows_.emplace_back(&row, row.Get(gauge));
  }
  void Restore(C& gauge) const {
    for (const auto& [row, value] : rows_) row->Set(gauge, value);
  }

 private:
  std::vector<std::pair<const TPropInfo<C>*, TPropValue>> rows_;
};

struct TGaugeEditArgs {
  GAUGE_INFO* Info = nullptr;   // the gauge's record in the panel: its channels are edited live
  TMakeRun* Run = nullptr;      // its active channels are offered; may be null
  TGaugeTitleSource* Titles = nullptr;
  bool UseDefaultTitles = false;  // title 1 follows the channel's name
  bool DisplayUnits = false;      // title 2 follows the channel's unit
  double StepSize = 1.0;          // in from the record, out on OK
  double SetPoint = 0.0;          // in from the gauge, out on OK
  bool Modified = false;          // in: the panel's flag; out on OK: set when anything changed
  std::int32_t LanguageOffset = 0;
};

// The bands of a bar gauge (a bar or a multi-bar): colours 0 to 3 and the
// edges between them 0 to 2.
template <class Bar>
TColor BandColour(const Bar& b, int k) {
  return k == 0 ? b.Color1() : k == 1 ? b.Color2() : k == 2 ? b.Color3() : b.Color4();
}
template <class Bar>
void SetBandColour(Bar& b, int k, TColor c) {
  if (k == 0) b.SetClr1(c);
  else if (k == 1) b.SetClr2(c);
  else if (k == 2) b.SetClr3(c);
  else b.SetClr4(c);
}
template <class Bar>
double BandEdge(const Bar& b, int k) {
  return k == 0 ? b.Range1() : k == 1 ? b.Range2() : b.Range3();
}
template <class Bar>
void SetBandEdge(Bar& b, int k, double v) {
  if (k == 0) b.SetRng1(v);
  else if (k == 1) b.SetRng2(v);
  else b.SetRng3(v);
}

class TGaugeEditFormBase : public QDialog {
  Q_OBJECT

 public:
  // Runs the form modally. OK keeps what the form did and hands back the
  // step size, set point and modified flag; any other end (Cancel, Escape,
  // closing, an exception) restores the gauge and its record.
  bool Execute();

  TGaugeEditArgs Args;
  QPushButton* OKBtn = nullptr;
  QPushButton* CancelBtn = nullptr;

  // Slider positions of the readout size: each step is this fraction of
  // the gauge's reference size.
  static constexpr int kDigitalSizeMin = 1, kDigitalSizeMax = 40;
  static constexpr double kDigitalSizeStep = 0.005;
  // The mark of a field whose text is not a number.
  static constexpr const char* kInvalidStyle = "QLineEdit { background: #ffd0d0; }";

 protected:
  TGaugeEditFormBase(const TGaugeEditArgs& args, QWidget* owner);

  virtual void Restore() = 0;

  // The number rule of every numeric field: an empty text changes nothing; a
  // text that is no number changes nothing and the field is marked until it
  // holds a number. True with `value` set when the text is a number.
  bool ReadNumber(QLineEdit* edit, double& value);
  static QString Num(double v);  // shortest text, up to 15 significant digits
  // A field of the record that an edit holds (set point, step size): each
  // finished edit that gives another number stores it and marks the change;
  // the field then shows the stored number unless its text is marked.
  void BindNumber(QLineEdit* edit, double& field);
  // Enables the widgets when the gauge's channel carries a set point.
  void EnableForLoadChannel(std::initializer_list<QWidget*> widgets) const;

  // The channel list: the run set-up's active channels in index order, then
  // "None". Returns the "None" row; selects the row of `id` (none when absent).
  int FillChannels(QComboBox* box, std::uint32_t id);
  // The channel of a list row; null for "None" and rows past the channels.
  const THWChannel* ChannelAt(int row) const;
  // The channel of this id carries a set point (the load-control mark).
  bool IsLoadChannel(std::uint32_t id) const;

  // A font dialog on `start`: every font chosen in it is applied at once;
  // Cancel keeps what was applied.
  void ChooseFont(const QFont& start, const std::function<void(const QFont&)>& apply);
  // A colour dialog on `colour`: true with the colour changed when the
  // operator confirmed another one.
  bool ChooseColor(TColor& colour);
  static void ShowColor(QPushButton* button, TColor colour);

  QLineEdit* NumberEdit(double v);
  QComboBox* AverageBox(int count, int averaging);
  QSlider* DigitalSizeSlider(double height);
  QLabel* LoadControlLegend(QWidget*& picture);
  void MakeButtons();
  void MarkChanged() { Args.Modified = true; }

  int NoneIndex = -1;
};

}  // namespace talmik7::makerun
