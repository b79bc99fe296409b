// The channel and title fields the gauge property forms share: one channel
// with two titles (round and bar gauges), or a channel per bar or line with
// the secondary titles (multi-bar gauges and trend charts).
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPlainTextEdit>

#include "Hwchannel.h"
#include "gaugeedit/GaugeEditBase.h"

namespace talmik7::gaugeedit {

// ---------------------------------------------------------------------------
// One channel, two titles.

void TSingleChannelEditForm::MakeChannelFields() {
  // Args.Info must be set, since it is dereferenced here and in the handlers bound below.
  GAUGE_INFO& info = *Args.Info;
  Title1 = new QLineEdit(QString::fromStdString(GaugeTitle(true)), this);
  Title1->setObjectName(QStringLiteral("Title1"));
  Title2 = new QLineEdit(QString::fromStdString(GaugeTitle(false)), this);
  Title2->setObjectName(QStringLiteral("Title2"));
  ChannelComboBox = new QComboBox(this);
  ChannelComboBox->setObjectName(QStringLiteral("ChannelComboBox"));
  FillChannels(ChannelComboBox, info.ChannelId);
  SetPointLabel = Caption(66, "Set Point:", this);
  SetPointEdit = NumberEdit(Args.SetPoint);
  SetPointEdit->setObjectName(QStringLiteral("SetPointEdit"));
  StepSizeLabel = Caption(67, "Step Size:", this);
  StepSizeEdit = NumberEdit(Args.StepSize);
  StepSizeEdit->setObjectName(QStringLiteral("StepSizeEdit"));
  // A title is locked only while there is a channel to follow. With no channel both fields take
  // typing, even when the title options are on.
  const bool channel = info.ChannelId != ChannelType::None;
  LockTitle(Title1, Args.UseDefaultTitles && channel);
  LockTitle(Title2, Args.DisplayUnits && channel);
  EnableSetPoint();
  connect(Title1, &QLineEdit::editingFinished, this, [this] { TitleExit(true); });
  connect(Title2, &QLineEdit::editingFinished, this, [this] { TitleExit(false); });
  // activated fires only on the operator's own choice, so setCurrentIndex inside the handler does
  // not call it again. It also fires when the current row is picked again.
  connect(ChannelComboBox, &QComboBox::activated, this, [this](int r) { ChannelComboBoxChange(r); });
  BindNumber(SetPointEdit, Args.SetPoint);
  BindNumber(StepSizeEdit, Args.StepSize);
}

// editingFinished also arrives when the field is left untouched, so text equal to the gauge's
// title returns before anything is stored or marked as changed.
void TSingleChannelEditForm::TitleExit(bool first) {
  QLineEdit* edit = first ? Title1 : Title2;
  const std::string text = edit->text().toStdString();
  if (text == GaugeTitle(first)) return;
  const bool follows = (first ? Args.UseDefaultTitles : Args.DisplayUnits) && Args.Info->ChannelId != ChannelType::None;
  if (follows) {
    // The title follows the channel: the typed text is refused.
    Args.Titles->GaugeTitles(*Args.Info);
    LockTitle(edit, true);
    edit->setText(QString::fromStdString(GaugeTitle(first)));
    return;
  }
  // Reached when the option is off or the channel is None, so the typed text becomes the gauge's
  // title.
  LockTitle(edit, false);
  SetGaugeTitle(first, text);
  MarkChanged();
}

void TSingleChannelEditForm::ChannelComboBoxChange(int row) {
  GAUGE_INFO& info = *Args.Info;
  if (row == NoneIndex) {
    info.ChannelId = ChannelType::None;
    // Choosing None leaves the list with no row selected, and both titles are then emptied and
    // unlocked, in the fields and on the gauge.
    ChannelComboBox->setCurrentIndex(-1);
    for (bool first : {true, false}) {
      QLineEdit* edit = first ? Title1 : Title2;
      LockTitle(edit, false);
      edit->clear();
      SetGaugeTitle(first, "");
    }
    MarkChanged();
  } else if (const THWChannel* ch = ChannelAt(row); ch && ch->id != info.ChannelId) {
    // The id goes into the record before GaugeTitles is handed that record, so the default titles
    // are made for the new channel.
    info.ChannelId = ch->id;
    MarkChanged();
    if (Args.UseDefaultTitles) {
      Args.Titles->GaugeTitles(info);
      LockTitle(Title1, true);
      Title1->setText(QString::fromStdString(GaugeTitle(true)));
    } else {
      // With the option off, title 1 still starts as the new channel's name, but it stays open for
      // typing.
      LockTitle(Title1, false);
      Title1->setText(QString::fromStdString(ch->name));
      SetGaugeTitle(true, ch->name);
      if (Args.DisplayUnits) Args.Titles->GaugeTitles(info);
    }
    LockTitle(Title2, Args.DisplayUnits);
    // GaugeTitles has already run in either branch above when DisplayUnits is on, so this only
    // reads the gauge's second title back into the field.
    if (Args.DisplayUnits) Title2->setText(QString::fromStdString(GaugeTitle(false)));
  }
  // Runs on every path, None included, because the set-point fields depend on the channel now in
  // the record.
  EnableSetPoint();
}

void TSingleChannelEditForm::EnableSetPoint() {
  EnableForLoadChannel({SetPointLabel, SetPointEdit, StepSizeLabel, StepSizeEdit});
}

// ---------------------------------------------------------------------------
// A channel per bar or line.

void TLineChannelsEditForm::MakeLineFields() {
  Title2 = new QPlainTextEdit(this);
  Title2->setObjectName(QStringLiteral("Title2"));
  Title2->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Title2->setLineWrapMode(QPlainTextEdit::NoWrap);
  LockTitle(Title2, Args.UseDefaultTitles);
  // QPlainTextEdit has no editingFinished signal, so the filter watches for the memo losing focus
  // instead.
  Title2->installEventFilter(this);
  ShowSecondaryTitles();
  for (int k = 0; k < kLines; ++k) {
    auto* box = new QComboBox(this);
    box->setObjectName(QStringLiteral("Channel%1").arg(k + 1));
    box->setProperty("Tag", k);
    FillChannels(box, Args.Info->LineIds[static_cast<std::size_t>(k)]);
    Channel[static_cast<std::size_t>(k)] = box;
    connect(box, &QComboBox::activated, this, [this, k](int r) { ChannelChange(k, r); });
  }
}

// Call this after MakeLineFields, which creates the Channel boxes placed here. For k = 13 the
// label reads "14:" and sits in row 5, column 2, with its box in column 3; the legend takes row
// 12, below both columns.
QLayout* TLineChannelsEditForm::ChannelColumns(QLabel* countCaption, QComboBox* countBox) {
  auto* grid = new QGridLayout;
  grid->addWidget(countCaption, 0, 0, 1, 2, Qt::AlignRight);
  grid->addWidget(countBox, 0, 2);
  grid->addWidget(Caption(87, "Data Channels:", this), 1, 0, 1, 4);
  for (int k = 0; k < kLines; ++k) {
    const int col = k < kColumnLines ? 0 : 2;
    auto* number = new QLabel(QStringLiteral("%1:").arg(k + 1), this);
    number->setObjectName(QStringLiteral("Label%1").arg(k + 11));
    grid->addWidget(number, 2 + k % kColumnLines, col, Qt::AlignRight);
    grid->addWidget(Channel[static_cast<std::size_t>(k)], 2 + k % kColumnLines, col + 1);
  }
  grid->addLayout(LoadControlLegend(), 2 + kColumnLines, 0, 1, 4);
  return grid;
}

bool TLineChannelsEditForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Title2 && event->type() == QEvent::FocusOut) Title2Exit();
  // The event is passed on after Title2Exit, so the memo still does its own focus handling.
  return TGaugeEditFormBase::eventFilter(watched, event);
}

std::vector<std::string> TLineChannelsEditForm::MemoLines() const {
  std::vector<std::string> lines;
  const QString text = Title2->toPlainText();
  // Splitting an empty text would give one empty line, so an empty memo is returned as no titles
  // at all. A trailing line break does count: "A" followed by a break gives two lines, the second
  // empty.
  if (text.isEmpty()) return lines;
  for (const QString& l : text.split(QLatin1Char('\n'))) lines.push_back(l.toStdString());
  return lines;
}

void TLineChannelsEditForm::ShowSecondaryTitles() {
  QStringList lines;
  for (const std::string& s : SecondaryTitles()) lines << QString::fromStdString(s);
  Title2->setPlainText(lines.join(QLatin1Char('\n')));
}

// Default titles discard what was typed and show the gauge's own lines again. Otherwise the memo
// is stored, and marked as a change only if it differs.
void TLineChannelsEditForm::Title2Exit() {
  if (Args.UseDefaultTitles) {
    Args.Titles->GaugeTitles(*Args.Info);
    LockTitle(Title2, true);
    ShowSecondaryTitles();
    return;
  }
  LockTitle(Title2, false);
  const std::vector<std::string> lines = MemoLines();
  if (lines != SecondaryTitles()) {
    SetSecondaryTitles(lines);
    MarkChanged();
  }
  if (Args.DisplayUnits) {
    // Comes after the typed lines are stored, so the defaults are applied on top of them and the
    // memo then shows the result.
    Args.Titles->GaugeTitles(*Args.Info);
    ShowSecondaryTitles();
  }
}

void TLineChannelsEditForm::ChannelChange(int k, int row) {
  GAUGE_INFO& info = *Args.Info;
  // A reference into the record, so assigning to it changes the line's channel there at once.
  auto& id = info.LineIds[static_cast<std::size_t>(k)];
  std::vector<std::string> lines = MemoLines();
  if (row == NoneIndex) {
    id = ChannelType::None;
    Channel[static_cast<std::size_t>(k)]->setCurrentIndex(-1);
    // The line is emptied, not removed, so later titles keep their bars: A, B, C with k = 1
    // becomes A, empty, C. A list too short to reach k is not lengthened.
    if (k < static_cast<int>(lines.size())) lines[static_cast<std::size_t>(k)].clear();
    SetSecondaryTitles(lines);
    ShowSecondaryTitles();
    MarkChanged();
    return;
  }
  const THWChannel* ch = ChannelAt(row);
  // Picking the same channel again leaves a title typed by hand as it is.
  if (!ch || ch->id == id) return;
  id = ch->id;
  while (static_cast<int>(lines.size()) <= k) lines.emplace_back();
  // The loop above has padded the list so that index k exists: with one title and k = 3 it adds
  // three empty lines, and the name becomes the fourth.
  lines[static_cast<std::size_t>(k)] = ch->name;
  SetSecondaryTitles(lines);
  ShowSecondaryTitles();
  MarkChanged();
  if (Args.UseDefaultTitles) {
    // LineTitle gets the record with the new id already in it and is asked for line k alone, after
    // the channel's name was stored.
    Args.Titles->LineTitle(k, info);
    LockTitle(Title2, true);
    ShowSecondaryTitles();
  } else {
    LockTitle(Title2, false);
    if (Args.DisplayUnits) {
      Args.Titles->LineTitle(k, info);
      ShowSecondaryTitles();
    }
  }
}

}  // namespace talmik7::gaugeedit
