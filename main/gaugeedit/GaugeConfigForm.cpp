/*
 * Edits the gauges of a panel in a grid, writing each accepted change straight to the gauge and
 * its record and undoing them all together on cancel. The constructor copies the records, wraps
 * each supported control in a TGridGaugeOf adapter that saves its state, and lets FillRows map
 * grid rows to an adapter and a line number. ShowRow fills cells from the gauge; CommitCell,
 * CommitTitle and CBoxChange carry edits back and normally call ShowRow again, because a setter
 * may change more than one value. SetCell raises filling_ so that the form's own writes are not
 * taken for edits.
 */
#include "gaugeedit/GaugeConfigForm.h"

#include <QHeaderView>
#include <QLocale>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "Hwchannel.h"
#include "Makeruninfo.h"
#include "gauges/Gauge.h"
#include "gauges/QKBar.h"
#include "gauges/QKLED.h"
#include "gauges/QKLiquidIndicator.h"
#include "gauges/QKMultiBar.h"
#include "gauges/QKTrend.h"

namespace talmik7::gaugeedit {

namespace {

// The eleven columns make 770 pixels, to which the constructor adds the frame and the scroll bar
// for the grid's minimum width.
constexpr int kColumnWidth = 70;   // pixels, every column at first
constexpr int kAveragingMax = 20;  // the gauges keep the 20 newest values
constexpr int kNotApplicable = 279;
constexpr int kShownRows = 12;

}  // namespace

// ---------------------------------------------------------------------------
// The gauges as the grid sees them.

class TGridGauge {
 public:
  // The record is held by reference and the names by pointer, so both must outlive the adapter;
  // the names come from the static kKindRows table.
  TGridGauge(GAUGE_INFO& info, int nameId, const char* name, int lineId, const char* lineName)
      : Info(info), NameId(nameId), Name(name), LineId(lineId), LineName(lineName) {}
  virtual ~TGridGauge() = default;

  GAUGE_INFO& Info;
  const int NameId;
  const char* const Name;
  const int LineId;  // 0: a single-value gauge
  const char* const LineName;

  bool Multi() const { return LineId != 0; }
  virtual bool HasTitles() const = 0;
  virtual bool HasRanges() const = 0;
  virtual bool HasMax() const = 0;
  virtual int Lines() const = 0;
  // Title 1 and 2 of a single-value gauge; title 1 is the primary one of a multi-line gauge.
  virtual std::string Title(bool first) const = 0;
  virtual void SetTitle(bool first, const std::string& s) = 0;
  virtual std::vector<std::string> Secondary() const = 0;
  virtual void SetSecondary(const std::vector<std::string>& lines) = 0;
  virtual double Min() const = 0;
  virtual void SetMin(double x) = 0;
  // k runs from 0 to 2, lowest edge first.
  virtual double Range(int k) const = 0;
  virtual void SetRange(int k, double x) = 0;
  virtual double Max() const = 0;
  virtual void SetMax(double x) = 0;
  virtual int Averaging() const = 0;
  virtual void SetAveraging(int n) = 0;
  virtual double Value(int line) const = 0;
  // What Cancel gives back of the gauge itself.
  virtual void Save() = 0;
  virtual void Restore() = 0;
};

namespace {

template <class G>
class TGridGaugeOf final : public TGridGauge {
 public:
  // These flags are worked out per gauge class at compile time from the accessors it has. One
  // accessor stands for its whole family: a class with Title1() and no TitleUpper() must also
  // offer Title2(), SetTitle1() and SetTitle2(), or its adapter does not compile.
  static constexpr bool kRound = requires(G g) { g.TitleUpper(); };
  static constexpr bool kBar = requires(G g) { g.Title1(); };
  // Independent of Multi(), which goes by the table's lineId. A table row with a lineId should
  // therefore name a class that passes this test, or its line titles stay empty.
  static constexpr bool kMulti = requires(G g) { g.TitlePrimary(); };
  static constexpr bool kRanges = requires(G g) { g.Range1(); };
  static constexpr bool kMax = requires(G g) { g.MaximumValue(); };

  TGridGaugeOf(G& g, GAUGE_INFO& info, int nameId, const char* name, int lineId, const char* lineName)
      : TGridGauge(info, nameId, name, lineId, lineName), g_(g) {}

  bool HasTitles() const override { return kRound || kBar || kMulti; }
  bool HasRanges() const override { return kRanges; }
  bool HasMax() const override { return kMax; }
  // A result of 0 means that FillRows adds no line rows for the gauge.
  int Lines() const override {
    if constexpr (requires { g_.NumBars(); })
      return g_.NumBars();
    else if constexpr (requires { g_.NumLines(); })
      return g_.NumLines();
    else
      return 0;
  }
  std::string Title([[maybe_unused]] bool first) const override {
    if constexpr (kRound)
      return first ? g_.TitleUpper() : g_.TitleLower();
    else if constexpr (kBar)
      return first ? g_.Title1() : g_.Title2();
    else if constexpr (kMulti)
      return first ? g_.TitlePrimary() : std::string();
    else
      return {};
  }
  void SetTitle([[maybe_unused]] bool first, [[maybe_unused]] const std::string& s) override {
    if constexpr (kRound) {
      first ? g_.SetUpperTitle(s) : g_.SetLowerTitle(s);
    } else if constexpr (kBar) {
      first ? g_.SetTitle1(s) : g_.SetTitle2(s);
    } else if constexpr (kMulti) {
      // The second titles of these gauges are a list handled by SetSecondary. Ignoring the call
      // lets Restore set both titles without asking for the class.
      if (!first) return;
      g_.SetTitle1(s);
      g_.ReInit();
    }
  }
  std::vector<std::string> Secondary() const override {
    if constexpr (kMulti) return g_.TitleSecondary();
    return {};
  }
  void SetSecondary([[maybe_unused]] const std::vector<std::string>& lines) override {
    if constexpr (kMulti) {
      g_.SetTitle2(lines);
      g_.ReInit();
    }
  }
  double Min() const override { return g_.MinimumValue(); }
  void SetMin(double x) override { g_.SetMinValue(x); }
  double Range([[maybe_unused]] int k) const override {
    if constexpr (kRanges) return BandEdge(g_, k);
    return 0;
  }
  void SetRange([[maybe_unused]] int k, [[maybe_unused]] double x) override {
    if constexpr (kRanges) SetBandEdge(g_, k, x);
  }
  double Max() const override {
    if constexpr (kMax) return g_.MaximumValue();
    // A filler for classes without a maximum; ShowRow asks HasMax() first and shows "N/A" instead.
    return 0;
  }
  void SetMax([[maybe_unused]] double x) override {
    if constexpr (kMax) g_.SetMaxValue(x);
  }
  int Averaging() const override { return g_.Averaging(); }
  void SetAveraging(int n) override { g_.SetAveraging(n); }
  double Value([[maybe_unused]] int line) const override {
    if constexpr (requires { g_.GetCurValue(line); })
      return g_.GetCurValue(line);
    else
      return g_.DisplayValue();
  }
  // Reads through the adapter's own getters, so a feature the class lacks is stored as a filler
  // that its empty setter later ignores. Must run before the first edit, as the constructor does.
  void Save() override {
    saved_.title1 = Title(true);
    saved_.title2 = Title(false);
    saved_.secondary = Secondary();
    saved_.min = Min();
    saved_.max = Max();
    for (int k = 0; k < 3; ++k) saved_.ranges[static_cast<std::size_t>(k)] = Range(k);
    saved_.averaging = Averaging();
  }
  // Puts back the gauge itself; the form restores the record separately from backup_.
  void Restore() override {
    SetTitle(true, saved_.title1);
    SetTitle(false, saved_.title2);
    SetMin(saved_.min);
    // Lowest edge first: a lower edge can only drop the higher ones, whose
    // own setters then put back the saved values.
    for (int k = 0; k < 3; ++k) SetRange(k, saved_.ranges[static_cast<std::size_t>(k)]);
    SetMax(saved_.max);
    SetMin(saved_.min);  // a maximum below it may have moved it
    SetSecondary(saved_.secondary);
    SetAveraging(saved_.averaging);
  }

 private:
  G& g_;
  struct {
    std::string title1, title2;
    std::vector<std::string> secondary;
    double min = 0, max = 0;
    std::array<double, 3> ranges{};
    int averaging = 1;
  } saved_;
};

// The gauge kinds of the grid, with the name of their rows; a kind without
// a row here (a label, a plain panel) has no row in the grid.
struct KindRow {
  std::int32_t kind;
  int nameId;
  const char* name;
  int lineId;  // 0: a single-value gauge
  const char* lineName;
  std::unique_ptr<TGridGauge> (*make)(QWidget* control, GAUGE_INFO& info, const KindRow& row);
};

template <class G>
std::unique_ptr<TGridGauge> Make(QWidget* control, GAUGE_INFO& info, const KindRow& row) {
  // The cast gives null for a missing control or one of another class. The constructor then adds
  // no row, though the record has already been backed up.
  auto* g = qobject_cast<G*>(control);
  if (!g) return nullptr;
  return std::make_unique<TGridGaugeOf<G>>(*g, info, row.nameId, row.name, row.lineId, row.lineName);
}

// Looked up by the record's Kind. Two kinds may share a class and differ in their row name, as the
// full and half gauge do. The lookup does not stop at a match, so a kind listed twice would get
// two rows.
const KindRow kKindRows[] = {
    {gkRound, 277, "Full Gauge", 0, nullptr, &Make<RGauge>},
    {gkHalf, 278, "Half Gauge", 0, nullptr, &Make<RGauge>},
    {gkHBar, 281, "Horz Bar", 0, nullptr, &Make<TQKBar>},
    {gkVBar, 280, "Vert Bar", 0, nullptr, &Make<TQKBar>},
    {gkHMultiBar, 283, "M Horz Bar", 284, "Bar", &Make<TQKMultiBar>},
    {gkVMultiBar, 282, "M Vert Bar", 284, "Bar", &Make<TQKMultiBar>},
    {gkDigital, 285, "7 Seg Disp", 0, nullptr, &Make<TQKLiquidIndicator>},
    {gkTrend, 286, "Trend Graph", 287, "Line", &Make<TQKTrend>},
    {gkLED, 288, "LED", 0, nullptr, &Make<TQKLED>},
};

// Must stay in the order of enum Column, since the position in this table is the column number.
constexpr std::pair<int, const char*> kColumnTitles[] = {
    {289, "Gauge"},  {290, "Channel"}, {291, "Title1"}, {292, "Title2"},    {293, "Min"},   {294, "Range1"},
    {295, "Range2"}, {296, "Range3"},  {297, "Max"},    {298, "Averaging"}, {299, "Value"},
};

}  // namespace

// ---------------------------------------------------------------------------
// The form.

TGaugeConfigForm::TGaugeConfigForm(const std::vector<TConfigGauge>& gauges, const TGaugeEditArgs& args, QWidget* owner)
    : TGaugeEditFormBase(args, owner) {
  setObjectName(QStringLiteral("GaugeConfigForm"));
  setWindowTitle(S(2173, "Gauge Configuration"));
  for (const TConfigGauge& g : gauges) {
    if (!g.Info) continue;
    // Copied before the kind is looked up, so records without a row are put back on cancel too.
    backup_.emplace_back(g.Info, *g.Info);
    for (const KindRow& row : kKindRows)
      if (row.kind == g.Info->Kind)
        if (auto made = row.make(g.Control, *g.Info, row)) {
          made->Save();
          gauges_.push_back(std::move(made));
        }
  }

  SG = new QTableWidget(0, kColumns, this);
  SG->setObjectName(QStringLiteral("SG"));
  QStringList titles;
  for (const auto& [id, english] : kColumnTitles) titles << S(id, english);
  SG->setHorizontalHeaderLabels(titles);
  SG->verticalHeader()->setVisible(false);
  SG->verticalHeader()->setDefaultSectionSize(SG->fontMetrics().height() + 6);
  SG->horizontalHeader()->setDefaultSectionSize(kColumnWidth);
  SG->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  SG->setEditTriggers(QAbstractItemView::AllEditTriggers);
  SG->setSelectionMode(QAbstractItemView::SingleSelection);
  SG->setTabKeyNavigation(true);
  // Child of the viewport because SGSelectCell places it with visualItemRect, which is in viewport
  // coordinates.
  CBox = new QComboBox(SG->viewport());
  CBox->setObjectName(QStringLiteral("CBox"));
  CBox->hide();
  // Also sets NoneIndex, which CBoxChange needs to recognise the "None" entry.
  FillChannels(CBox, ChannelType::None);
  UpdateTimer = new QTimer(this);
  UpdateTimer->setObjectName(QStringLiteral("UpdateTimer"));
  UpdateTimer->setInterval(kUpdateMs);
  MakeButtons();
  auto* legendRow = new QHBoxLayout;
  legendRow->addLayout(LoadControlLegend());
  legendRow->addStretch(1);
  legendRow->addWidget(OKBtn);
  legendRow->addWidget(CancelBtn);
  auto* outer = new QVBoxLayout(this);
  outer->addWidget(SG, 1);
  outer->addLayout(legendRow);
  // Every column in sight and a dozen rows.
  SG->setMinimumSize(
      kColumnWidth * kColumns + 2 * SG->frameWidth() + SG->verticalScrollBar()->sizeHint().width(),
      SG->horizontalHeader()->sizeHint().height() + kShownRows * SG->verticalHeader()->defaultSectionSize());

  // Comes before the signals are connected, and before the Gauge column is sized to the names it
  // writes.
  FillRows();
  SG->resizeColumnToContents(colGauge);
  connect(SG, &QTableWidget::currentCellChanged, this, [this](int r, int c) { SGSelectCell(r, c); });
  connect(SG, &QTableWidget::cellChanged, this, [this](int r, int c) {
    if (!filling_) CommitCell(r, c);
  });
  connect(CBox, &QComboBox::activated, this, [this](int i) { CBoxChange(i); });
  connect(UpdateTimer, &QTimer::timeout, this, &TGaugeConfigForm::UpdateTimerTimer);
  if (!rows_.empty()) {
    SG->setCurrentCell(0, colChannel);
    // Called directly because setCurrentCell sends no signal if the cell is already current. On a
    // head row the box simply stays hidden.
    SGSelectCell(0, colChannel);
  }
  UpdateTimer->start();
}

// Defined here, where TGridGauge is complete; the header only declares that class, and the
// unique_ptrs in gauges_ need its full definition to delete it.
TGaugeConfigForm::~TGaugeConfigForm() = default;

int TGaugeConfigForm::RowLine(int row) const { return rows_[static_cast<std::size_t>(row)].line; }

const GAUGE_INFO& TGaugeConfigForm::RowGauge(int row) const { return rows_[static_cast<std::size_t>(row)].gauge->Info; }

void TGaugeConfigForm::done(int result) {
  UpdateTimer->stop();
  TGaugeEditFormBase::done(result);
}

// The text is also stored under UserRole, where CommitCell finds the last accepted entry to
// compare with or put back. Both writes can raise cellChanged, so filling_ is set around them, and
// its former value is restored so that nested use works.
void TGaugeConfigForm::SetCell(int row, int col, const QString& text) {
  const bool was = filling_;
  filling_ = true;
  QTableWidgetItem* item = SG->item(row, col);
  if (!item) {
    item = new QTableWidgetItem;
    SG->setItem(row, col, item);
  }
  item->setText(text);
  item->setData(Qt::UserRole, text);
  filling_ = was;
}

void TGaugeConfigForm::FillRows() {
  for (const auto& g : gauges_) {
    rows_.push_back({g.get(), g->Multi() ? kHeadRow : kSingleRow});
    // Capped because the line number later indexes the record's LineIds.
    for (int j = 0; j < std::min(g->Lines(), GAUGE_INFO::kLines); ++j) rows_.push_back({g.get(), j});
  }
  SG->setRowCount(static_cast<int>(rows_.size()));
  for (int r = 0; r < static_cast<int>(rows_.size()); ++r) {
    const Row& row = rows_[static_cast<std::size_t>(r)];
    // Gives every cell an item first: ShowRow leaves some cells unwritten, and the flags below are
    // set through SG->item().
    for (int c = 0; c < kColumns; ++c) SetCell(r, c, QString());
    SetCell(r, colGauge,
            row.line >= 0 ? QStringLiteral("-- %1 %2").arg(S(row.gauge->LineId, row.gauge->LineName)).arg(row.line + 1)
                          : S(row.gauge->NameId, row.gauge->Name));
    ShowRow(r);
    // The gauge's name and value are shown, not edited; so are the numbers
    // of a bar's or line's row and the head row's channel.
    std::vector<int> fixed = {colGauge, colValue};
    if (row.line >= 0)
      fixed.insert(fixed.end(), {colTitle1, colMin, colRange1, colRange2, colRange3, colMax, colAveraging});
    if (row.line == kHeadRow) fixed.insert(fixed.end(), {colChannel, colTitle2});
    for (int c : fixed) {
      QTableWidgetItem* item = SG->item(r, c);
      item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    }
  }
  UpdateTimerTimer();
}

// Every cell of a row from its gauge and record.
void TGaugeConfigForm::ShowRow(int r) {
  const Row& row = rows_[static_cast<std::size_t>(r)];
  TGridGauge& g = *row.gauge;
  const QString na = S(kNotApplicable, "N/A");
  const auto channelName = [this](ChannelId id) {
    // Without a run, or with an index that ChannelAt rejects, the cell stays blank.
    const THWChannel* ch = Args.Run ? ChannelAt(Args.Run->FindChannel(id)) : nullptr;
    return ch ? QString::fromStdString(ch->name) : QString();
  };
  if (row.line >= 0) {
    SetCell(r, colChannel, channelName(g.Info.LineIds[static_cast<std::size_t>(row.line)]));
    const std::vector<std::string> lines = g.Secondary();
    // The list of titles can be shorter than the number of lines; a missing one is shown as blank.
    SetCell(r, colTitle2,
            static_cast<std::size_t>(row.line) < lines.size()
                ? QString::fromStdString(lines[static_cast<std::size_t>(row.line)])
                : QString());
    return;
  }
  if (row.line == kSingleRow) SetCell(r, colChannel, channelName(g.Info.ChannelId));
  SetCell(r, colTitle1, g.HasTitles() ? QString::fromStdString(g.Title(true)) : na);
  if (row.line == kSingleRow) SetCell(r, colTitle2, g.HasTitles() ? QString::fromStdString(g.Title(false)) : na);
  SetCell(r, colMin, Num(g.Min()));
  for (int k = 0; k < 3; ++k) SetCell(r, colRange1 + k, g.HasRanges() ? Num(g.Range(k)) : na);
  SetCell(r, colMax, g.HasMax() ? Num(g.Max()) : na);
  SetCell(r, colAveraging, QString::number(g.Averaging()));
}

void TGaugeConfigForm::UpdateTimerTimer() {
  const QLocale locale;
  for (int r = 0; r < static_cast<int>(rows_.size()); ++r) {
    const Row& row = rows_[static_cast<std::size_t>(r)];
    if (row.line == kHeadRow) continue;
    // A single-value gauge has line -1, which max turns into 0. The refresh goes through SetCell,
    // so it never reaches CommitCell.
    SetCell(r, colValue, locale.toString(row.gauge->Value(std::max(row.line, 0)), 'f', 2));
  }
}

void TGaugeConfigForm::SGSelectCell(int r, int c) {
  // The range tests must come before RowLine, which indexes rows_ unchecked.
  if (r < 0 || r >= static_cast<int>(rows_.size()) || c != colChannel || RowLine(r) == kHeadRow) {
    CBox->hide();
    return;
  }
  const Row& row = rows_[static_cast<std::size_t>(r)];
  const ChannelId id =
      row.line >= 0 ? row.gauge->Info.LineIds[static_cast<std::size_t>(row.line)] : row.gauge->Info.ChannelId;
  CBox->setGeometry(SG->visualItemRect(SG->item(r, c)).adjusted(1, 1, 1, 0));
  // Setting the index from code does not send activated, so showing the box is not taken for a
  // choice.
  CBox->setCurrentIndex(Args.Run ? Args.Run->FindChannel(id) : -1);
  CBox->show();
  CBox->setFocus();
}

void TGaugeConfigForm::CBoxChange(int index) {
  const int r = SG->currentRow();
  if (r < 0 || r >= static_cast<int>(rows_.size()) || RowLine(r) == kHeadRow) return;
  const Row& row = rows_[static_cast<std::size_t>(r)];
  TGridGauge& g = *row.gauge;
  const int line = row.line;
  // A reference into the record, so the assignments below change the gauge's channel directly.
  ChannelId& id = line >= 0 ? g.Info.LineIds[static_cast<std::size_t>(line)] : g.Info.ChannelId;
  CBox->hide();
  QString name;
  if (index == NoneIndex) {
    id = ChannelType::None;
    CBox->setCurrentIndex(-1);
  } else if (const THWChannel* ch = ChannelAt(index)) {
    // Box rows follow channelIndex, so ChannelAt can turn the chosen row back into its channel.
    id = ch->id;
    CBox->setCurrentIndex(index);
    name = CBox->itemText(index);
  } else {
    return;
  }
  MarkChanged();
  // Written here as well because a gauge without titles returns before ShowRow.
  SetCell(r, colChannel, name);
  if (!g.HasTitles()) return;  // the panel feeds the gauge from its new channel
  // The title takes the channel's name, or its default title and unit by
  // the title options.
  if (line >= 0) {
    std::vector<std::string> lines = g.Secondary();
    if (lines.size() <= static_cast<std::size_t>(line)) lines.resize(static_cast<std::size_t>(line) + 1);
    lines[static_cast<std::size_t>(line)] = name.toStdString();
    g.SetSecondary(lines);
    if ((Args.UseDefaultTitles || Args.DisplayUnits) && id != ChannelType::None) Args.Titles->LineTitle(line, g.Info);
  } else if (Args.UseDefaultTitles && id != ChannelType::None) {
    Args.Titles->GaugeTitles(g.Info);
  } else {
    // Choosing "None" leaves name empty, so it clears the first title.
    g.SetTitle(true, name.toStdString());
    if (Args.DisplayUnits && id != ChannelType::None) Args.Titles->GaugeTitles(g.Info);
  }
  ShowRow(r);
}

void TGaugeConfigForm::CommitCell(int r, int c) {
  if (r < 0 || r >= static_cast<int>(rows_.size()) || c < colTitle1) return;
  QTableWidgetItem* item = SG->item(r, c);
  // The text before the edit, as SetCell left it; the item itself already holds the new text.
  const QString old = item->data(Qt::UserRole).toString();
  const QString text = item->text();
  if (text == old) return;
  if (c == colTitle1 || c == colTitle2) {
    CommitTitle(r, c, text);
    return;
  }
  const Row& row = rows_[static_cast<std::size_t>(r)];
  TGridGauge& g = *row.gauge;
  bool ok = false;
  double x = QLocale().toDouble(text.trimmed(), &ok);
  // Text the user's locale does not read gets a second try in the C form, with a decimal point.
  if (!ok) x = text.trimmed().toDouble(&ok);
  // A bar's or line's numbers, the value and a text that is no number are refused.
  if (row.line >= 0 || c == colValue || old.isEmpty() || !ok || !std::isfinite(x)) {
    // Puts back both the shown text and the stored copy. An empty old text marks a cell that does
    // not apply to its row, and the finite test stops entries such as "inf" that parse as numbers.
    SetCell(r, c, old);
    return;
  }
  // Shows the number in its plain form, so 1e3 becomes 1000. Where the gauge lacks the feature,
  // this is all that happens.
  SetCell(r, c, Num(x));
  switch (c) {
    case colMin:
      g.SetMin(x);
      break;
    case colRange1:
    case colRange2:
    case colRange3:
      if (!g.HasRanges()) return;  // only the cell changes
      g.SetRange(c - colRange1, x);
      break;
    case colMax:
      if (!g.HasMax()) return;
      g.SetMax(x);
      break;
    case colAveraging: {
      // Cut to a whole number and clamped while still a double, so a huge entry cannot overflow
      // the int: 7.9 gives 7, 0 gives 1 and 50 gives 20. ShowRow then displays the number in
      // force.
      const int n = static_cast<int>(std::clamp(std::trunc(x), 1.0, static_cast<double>(kAveragingMax)));
      g.Info.AverageCount = n;
      g.SetAveraging(n);
      break;
    }
    default:
      return;
  }
  MarkChanged();
  // A setter may have moved the other limits and edges.
  ShowRow(r);
}

void TGaugeConfigForm::CommitTitle(int r, int c, const QString& text) {
  const Row& row = rows_[static_cast<std::size_t>(r)];
  TGridGauge& g = *row.gauge;
  const std::string s = text.toStdString();
  if (!g.HasTitles()) {
    SetCell(r, c, text);  // "N/A" of a gauge without titles: only the cell changes
    return;
  }
  if (row.line >= 0) {
    const ChannelId id = g.Info.LineIds[static_cast<std::size_t>(row.line)];
    // With units on and a channel assigned, the typed text is dropped and the title is left to
    // LineTitle.
    if (Args.DisplayUnits && id != ChannelType::None) {
      Args.Titles->LineTitle(row.line, g.Info);
    } else {
      std::vector<std::string> lines = g.Secondary();
      if (lines.size() <= static_cast<std::size_t>(row.line)) lines.resize(static_cast<std::size_t>(row.line) + 1);
      lines[static_cast<std::size_t>(row.line)] = s;
      g.SetSecondary(lines);
    }
  } else if (row.line == kHeadRow) {
    g.SetTitle(true, s);
  } else {
    const bool first = c == colTitle1;
    // Each title has its own option: default titles govern the first, units the second. Without a
    // channel neither applies and the typed text is used.
    const bool follows = (first ? Args.UseDefaultTitles : Args.DisplayUnits) && g.Info.ChannelId != ChannelType::None;
    if (follows)
      Args.Titles->GaugeTitles(g.Info);  // the typed text gives way to the channel's title
    else
      g.SetTitle(first, s);
  }
  MarkChanged();
  ShowRow(r);
}

void TGaugeConfigForm::Restore() {
  // Stopped here too, because an exception can end the dialog without going through done().
  UpdateTimer->stop();
  // The records first (channels and averaging numbers), then each gauge.
  for (const auto& [record, saved] : backup_) *record = saved;
  for (const auto& g : gauges_) g->Restore();
}

}  // namespace talmik7::gaugeedit
