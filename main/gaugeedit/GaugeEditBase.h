// What the gauge property dialogs share: the arguments that travel in and
// out (the gauge's record, the run set-up whose channels are offered, the
// title options, set point, step size and the modified flag), the channel
// list with "None" and the load-control mark, the number-entry rule, the
// font and colour choosers that apply at once, and Execute, which keeps the
// changes on OK and gives back the gauge as it was on any other end.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string_view>
#include <utility>
#include <vector>

#include "gaugeedit/GaugeInfo.h"
#include "vcl/Colors.h"
#include "vcl/PropertyTable.h"

class QGridLayout;
class QPlainTextEdit;

namespace talmik7 {
class TMakeRun;
class THWChannel;
}  // namespace talmik7

namespace talmik7::gaugeedit {

// A title field that follows its channel takes no typing, and shows it: it
// wears the window's colour rather than an edit field's.
void LockTitle(QLineEdit* edit, bool locked);
void LockTitle(QPlainTextEdit* edit, bool locked);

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
  GAUGE_INFO* Info = nullptr;  // the gauge's record in the panel: its channels are edited live
  TMakeRun* Run = nullptr;     // its active channels are offered; may be null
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
  if (k == 0)
    b.SetClr1(c);
  else if (k == 1)
    b.SetClr2(c);
  else if (k == 2)
    b.SetClr3(c);
  else
    b.SetClr4(c);
}
template <class Bar>
double BandEdge(const Bar& b, int k) {
  return k == 0 ? b.Range1() : k == 1 ? b.Range2() : b.Range3();
}
template <class Bar>
void SetBandEdge(Bar& b, int k, double v) {
  if (k == 0)
    b.SetRng1(v);
  else if (k == 1)
    b.SetRng2(v);
  else
    b.SetRng3(v);
}

// The band colours and edges of a gauge as Cancel gives them back: colours
// first, then the edges lowest first (a lower edge can only drop the higher
// ones, whose own setters then put back the saved values).
struct TSavedBands {
  std::array<double, 3> ranges{};
  std::array<TColor, 4> colors{};

  template <class G>
  void Save(const G& g) {
    for (int k = 0; k < 3; ++k) ranges[static_cast<std::size_t>(k)] = BandEdge(g, k);
    for (int k = 0; k < 4; ++k) colors[static_cast<std::size_t>(k)] = BandColour(g, k);
  }
  template <class G>
  void Restore(G& g) const {
    for (int k = 0; k < 4; ++k) SetBandColour(g, k, colors[static_cast<std::size_t>(k)]);
    for (int k = 0; k < 3; ++k) SetBandEdge(g, k, ranges[static_cast<std::size_t>(k)]);
  }
};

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

  // Texts: the string of an id, a label showing one, the caption of edge k.
  static QString S(int id, const char* english);
  static QLabel* Caption(int id, const char* english, QWidget* owner);
  static QLabel* RangeCaption(int k, QWidget* owner);

 protected:
  TGaugeEditFormBase(const TGaugeEditArgs& args, QWidget* owner);

  virtual void Restore() = 0;

  // The number rule of every numeric field: an empty text changes nothing; a
  // text that is no number changes nothing and the field is marked until it
  // holds a number. True with `value` set when the text is a number.
  bool ReadNumber(QLineEdit* edit, double& value);
  // Marks the field as refused and says why in its tip.
  static void RefuseNumber(QLineEdit* edit, const QString& why);
  // A whole number: a text with a fraction is refused and marked as well.
  bool ReadWhole(QLineEdit* edit, int& value);
  static QString Num(double v);  // shortest text, up to 15 significant digits
  // A field of the record that an edit holds (set point, step size): each
  // finished edit that gives another number stores it and marks the change;
  // the field then shows the stored number unless its text is marked.
  void BindNumber(QLineEdit* edit, double& field);
  // The channel list of a gauge without titles ("ChannelComboBox"): the
  // choice goes to the record, and the panel feeds the gauge from the new
  // channel on its next update. Without a run set-up "None" is selected.
  QComboBox* PlainChannelBox();
  // Enables the widgets when the gauge's channel carries a set point.
  void EnableForLoadChannel(std::initializer_list<QWidget*> widgets) const;

  // The channel list: the run set-up's active channels in index order, then
  // "None". Returns the "None" row; selects the row of `id` (none when absent).
  int FillChannels(QComboBox* box, ChannelId id);
  // The channel of a list row; null for "None" and rows past the channels.
  const THWChannel* ChannelAt(int row) const;
  // The channel of this id carries a set point (the load-control mark).
  bool IsLoadChannel(ChannelId id) const;

  // A font dialog on `start`: every font chosen in it is applied at once;
  // Cancel keeps what was applied.
  void ChooseFont(const QFont& start, const std::function<void(const QFont&)>& apply);
  // A colour dialog on `colour`: true with the colour changed when the
  // operator confirmed another one.
  bool ChooseColor(TColor& colour);
  static void ShowColor(QPushButton* button, TColor colour);

  // The bindings every gauge's form makes the same way. Each change shows on
  // the gauge at once and marks the form changed.
  template <class G>
  void BindAveraging(QComboBox* box, G& g) {
    connect(box, &QComboBox::currentIndexChanged, this, [this, &g](int i) {
      if (i + 1 == g.Averaging()) return;
      g.SetAveraging(i + 1);
      MarkChanged();
    });
  }
  // The readout switch and its size; the size is open while the readout shows.
  template <class G>
  void BindReadout(G& g, QCheckBox* show, QSlider* size, QLabel* sizeLabel) {
    show->setChecked(g.ShowDigitalDisp());
    size->setEnabled(g.ShowDigitalDisp());
    sizeLabel->setEnabled(g.ShowDigitalDisp());
    connect(show, &QCheckBox::toggled, this, [this, &g, size, sizeLabel](bool on) {
      if (on == g.ShowDigitalDisp()) return;
      ShowReadout(g, on);
      size->setEnabled(on);
      sizeLabel->setEnabled(on);
      MarkChanged();
    });
    connect(size, &QSlider::valueChanged, this, [this, &g](int p) {
      const double h = p * kDigitalSizeStep;
      if (h == g.DigitalDisplay().Height()) return;
      g.DigitalDisplay().SetFFracHeight(h);
      g.ReInit();
      MarkChanged();
    });
  }
  template <class G>
  static void ShowReadout(G& g, bool on) {
    if constexpr (requires { g.SetEnable7Seg(on); })
      g.SetEnable7Seg(on);
    else
      g.SetShwDigital(on);
  }
  // A minimum that moves nothing else: the field keeps what was typed.
  template <class G>
  void BindMinimum(G& g, QLineEdit* min) {
    connect(min, &QLineEdit::editingFinished, this, [this, &g, min] {
      double v = 0;
      if (!ReadNumber(min, v) || v == g.MinimumValue()) return;
      g.SetMinValue(v);
      MarkChanged();
    });
  }
  // Minimum and maximum: a setter may move the other limit, so both fields
  // show the gauge's limits after each change.
  template <class G>
  void BindLimits(G& g, QLineEdit* min, QLineEdit* max) {
    const auto exit = [this, &g, min, max](bool minimum) {
      double v = 0;
      if (!ReadNumber(minimum ? min : max, v)) return;
      if constexpr (requires { G::kLargestScaleValue; }) {
        if (std::abs(v) > G::kLargestScaleValue) {
          RefuseNumber(minimum ? min : max,
                       S(2179, "Too far from zero for the dial (at most 100000 either way): the value is kept."));
          return;
        }
      }
      if (v == (minimum ? g.MinimumValue() : g.MaximumValue())) return;
      if (minimum)
        g.SetMinValue(v);
      else
        g.SetMaxValue(v);
      min->setText(Num(g.MinimumValue()));
      max->setText(Num(g.MaximumValue()));
      MarkChanged();
    };
    connect(min, &QLineEdit::editingFinished, this, [exit] { exit(true); });
    connect(max, &QLineEdit::editingFinished, this, [exit] { exit(false); });
  }
  // The four band colour buttons ("Color 1" ..) and the three edges between
  // the bands ("Range 1:" ..), lowest first. A confirmed colour and a
  // finished edge show at once; an edge may move the ones above it, so all
  // three fields show the gauge's edges after each change.
  template <class G>
  void MakeBands(G& g, std::array<QPushButton*, 4>& colour, std::array<QLineEdit*, 3>& range) {
    for (int k = 0; k < 4; ++k) {
      QPushButton* c = BandColourButton(k);
      ShowColor(c, BandColour(g, k));
      colour[static_cast<std::size_t>(k)] = c;
      connect(c, &QPushButton::clicked, this, [this, &g, c, k] {
        TColor chosen = BandColour(g, k);
        if (!ChooseColor(chosen)) return;
        SetBandColour(g, k, chosen);
        ShowColor(c, chosen);
        MarkChanged();
      });
    }
    for (int k = 0; k < 3; ++k) {
      QLineEdit* e = NumberEdit(BandEdge(g, k));
      e->setObjectName(QStringLiteral("Range%1").arg(k + 1));
      range[static_cast<std::size_t>(k)] = e;
      connect(e, &QLineEdit::editingFinished, this, [this, &g, &range, k] {
        double v = 0;
        if (!ReadNumber(range[static_cast<std::size_t>(k)], v) || v == BandEdge(g, k)) return;
        SetBandEdge(g, k, v);
        for (int j = 0; j < 3; ++j) range[static_cast<std::size_t>(j)]->setText(Num(BandEdge(g, j)));
        MarkChanged();
      });
    }
  }
  QPushButton* BandColourButton(int k);
  // OK and Cancel centred in a row.
  QLayout* ButtonRow();

  QLineEdit* NumberEdit(double v);
  QLineEdit* NumberEdit(double v, const char* name);
  // Minimum, maximum and averaging over the band rows, in a grid of two
  // columns; returns the next free row.
  int LayLimitsAndBands(QGridLayout* grid, QLineEdit* min, QLineEdit* max, QComboBox* averaging,
                        const std::array<QPushButton*, 4>& colour, const std::array<QLineEdit*, 3>& range);
  QComboBox* AverageBox(int count, int averaging);
  QSlider* DigitalSizeSlider(double height);
  // The load-control mark and what it means, in a row.
  QLayout* LoadControlLegend();
  void MakeButtons();
  void MarkChanged() { Args.Modified = true; }

  int NoneIndex = -1;
};

// The fields of a gauge with one data channel and two titles (the round and
// the bar gauge): each title follows the channel by the title options, and
// a channel that carries a set point opens the set point and step size.
class TSingleChannelEditForm : public TGaugeEditFormBase {
  Q_OBJECT

 public:
  QLineEdit *Title1 = nullptr, *Title2 = nullptr, *SetPointEdit = nullptr, *StepSizeEdit = nullptr;
  QComboBox* ChannelComboBox = nullptr;
  QLabel *SetPointLabel = nullptr, *StepSizeLabel = nullptr;

 protected:
  using TGaugeEditFormBase::TGaugeEditFormBase;
  // The gauge's first (upper) or second (lower) title.
  virtual std::string GaugeTitle(bool first) const = 0;
  virtual void SetGaugeTitle(bool first, const std::string& text) = 0;
  // Creates and binds the titles, the channel list and the set-point fields.
  void MakeChannelFields();

 private:
  void TitleExit(bool first);
  void ChannelComboBoxChange(int row);
  void EnableSetPoint();
};

// The fields of a gauge with a channel per bar or line (the multi-bar gauge
// and the trend chart): the secondary titles, one line each, and the
// channel list of each of the 20 bars or lines.
class TLineChannelsEditForm : public TGaugeEditFormBase {
  Q_OBJECT

 public:
  static constexpr int kLines = GAUGE_INFO::kLines;
  static constexpr int kColumnLines = 10;  // channel lists per column: 1-10 left, 11-20 right

  QPlainTextEdit* Title2 = nullptr;
  std::array<QComboBox*, kLines> Channel{};

 protected:
  using TGaugeEditFormBase::TGaugeEditFormBase;
  virtual const std::vector<std::string>& SecondaryTitles() const = 0;
  // Stores the titles and redraws the gauge.
  virtual void SetSecondaryTitles(const std::vector<std::string>& lines) = 0;
  // Creates and binds the titles memo and the channel lists.
  void MakeLineFields();
  // The count list (bars or lines) over the numbered channel lists in two
  // columns, with the load-control legend under them.
  QLayout* ChannelColumns(QLabel* countCaption, QComboBox* countBox);
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Title2Exit();
  void ChannelChange(int line, int row);
  void ShowSecondaryTitles();
  std::vector<std::string> MemoLines() const;
};

}  // namespace talmik7::gaugeedit
