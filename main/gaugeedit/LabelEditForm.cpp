// "Label Property Editor": the caption of a label on the gauge panel, its
// font and its data channel. The channel is optional: it gives the caption
// its default title and unit.
#include <QComboBox>
#include <QFontDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "Hwchannel.h"
#include "gaugeedit/GaugeEditForms.h"

namespace talmik7::gaugeedit {

namespace {

// What a label without a channel says.
constexpr const char* kLabelCaption = "Label";

}  // namespace

TLabelEditForm::TLabelEditForm(QLabel& label, const TGaugeEditArgs& args, QWidget* owner)
    : TGaugeEditFormBase(args, owner), label_(label) {
  setObjectName(QStringLiteral("LabelEditForm"));
  setWindowTitle(S(2172, "Label Property Editor"));
  // The form edits the label and Args.Info directly, so the values Restore puts back are taken
  // before any control can change them.
  saved_ = {label.text(), label.font(), label.property("FontName"), Args.Info->ChannelId};

  Title = new QLineEdit(label.text(), this);
  Title->setObjectName(QStringLiteral("Title"));
  SetLblFont = new QPushButton(S(59, "Set Label Font"), this);
  SetLblFont->setObjectName(QStringLiteral("SetLblFont"));
  ChannelComboBox = new QComboBox(this);
  ChannelComboBox->setObjectName(QStringLiteral("ChannelComboBox"));
  FillChannels(ChannelComboBox, Args.Info->ChannelId);
  // Outside a run the box starts on the NoneIndex row, whatever channel the record holds. The
  // record itself is not touched.
  if (!Args.Run) ChannelComboBox->setCurrentIndex(NoneIndex);
  NoteLabel = new QLabel(S(112,
                           "(NOTE:  Data Channel is not required.  The data channel is used to retrieve units "
                           "and default titles.)"),
                         this);
  NoteLabel->setObjectName(QStringLiteral("NoteLabel"));
  NoteLabel->setWordWrap(true);
  MakeButtons();
  // The caption follows the channel.
  LockTitle(Title, Args.UseDefaultTitles && Args.Info->ChannelId != ChannelType::None);

  auto* grid = new QGridLayout;
  grid->addWidget(Caption(111, "Caption:", this), 0, 0, Qt::AlignRight);
  grid->addWidget(Title, 0, 1);
  grid->addWidget(SetLblFont, 1, 1);
  grid->addWidget(Caption(52, "Data Channel:", this), 2, 0, Qt::AlignRight);
  grid->addWidget(ChannelComboBox, 2, 1);
  grid->addLayout(LoadControlLegend(), 3, 1);
  grid->addWidget(NoteLabel, 4, 0, 1, 2);
  grid->setColumnStretch(1, 1);
  auto* outer = new QVBoxLayout(this);
  outer->addLayout(grid);
  outer->addLayout(ButtonRow());
  setMinimumWidth(fontMetrics().horizontalAdvance(QLatin1Char('x')) * 50);

  connect(Title, &QLineEdit::editingFinished, this, [this] { TitleExit(); });
  // `activated` comes only from the user's choice, not from setCurrentIndex, so
  // ChannelComboBoxChange can reset the box without calling itself.
  connect(ChannelComboBox, &QComboBox::activated, this, [this](int r) { ChannelComboBoxChange(r); });
  connect(SetLblFont, &QPushButton::clicked, this, [this] {
    ChooseFont(label_.font(), [this](const QFont& f) {
      label_.setFont(f);
      // A template keeps the face by its name.
      label_.setProperty("FontName", f.family());
    });
  });
}

// Copies the label's text into the edit, after GaugeTitles or a channel choice may have changed
// it. QLineEdit::setText does not emit editingFinished, so this does not lead back into TitleExit.
void TLabelEditForm::ShowCaption(bool readOnly) {
  LockTitle(Title, readOnly);
  Title->setText(label_.text());
}

void TLabelEditForm::TitleExit() {
  // editingFinished can come without an edit, as when Return is pressed; equal text must not mark
  // the form as changed.
  if (Title->text() == label_.text()) return;
  if (Args.UseDefaultTitles && Args.Info->ChannelId != ChannelType::None) {
    // The caption follows the channel: the typed text is refused.
    Args.Titles->GaugeTitles(*Args.Info);
    ShowCaption(true);
    return;
  }
  LockTitle(Title, false);
  label_.setText(Title->text());
  MarkChanged();
  // The typed text is already in the label when GaugeTitles runs, and the edit then takes over
  // whatever the label holds after the call.
  if (Args.DisplayUnits) {
    Args.Titles->GaugeTitles(*Args.Info);
    ShowCaption(false);
  }
}

void TLabelEditForm::ChannelComboBoxChange(int row) {
  GAUGE_INFO& info = *Args.Info;
  if (row == NoneIndex) {
    info.ChannelId = ChannelType::None;
    // Index -1 leaves the box empty instead of showing the row just chosen.
    ChannelComboBox->setCurrentIndex(-1);
    label_.setText(QString::fromLatin1(kLabelCaption));
    ShowCaption(false);
    MarkChanged();
    return;
  }
  const THWChannel* ch = ChannelAt(row);
  // Choosing the present channel again does nothing, so a caption typed for it is kept.
  if (!ch || ch->id == info.ChannelId) return;
  info.ChannelId = ch->id;
  if (Args.UseDefaultTitles) {
    Args.Titles->GaugeTitles(info);
    ShowCaption(true);
  } else {
    // The channel's name goes in first, so GaugeTitles runs with the new caption in place. The
    // caption stays open to editing here, unlike in the branch above.
    label_.setText(QString::fromStdString(ch->name));
    if (Args.DisplayUnits) Args.Titles->GaugeTitles(info);
    ShowCaption(false);
  }
  MarkChanged();
}

void TLabelEditForm::Restore() {
  label_.setFont(saved_.font);
  // A label that had no FontName saved an invalid QVariant. Setting that removes the dynamic
  // property again, so the label streams the face "Arial" as before.
  label_.setProperty("FontName", saved_.fontName);
  label_.setText(saved_.caption);
  Args.Info->ChannelId = saved_.channel;
}

}  // namespace talmik7::gaugeedit
