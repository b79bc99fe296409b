/*
 * Asks the operator for one gear segment per drum of each run and hands the picks back as
 * zero-based indices. TGearCheck collects raw run pointers from the data set in its constructor,
 * so the runs must outlive it. Execute gives them to a modal TGearSelector, which builds its radio
 * groups on its first show, and after OK copies the checked items into FResult for Chosen to read.
 * Dialog and result are both indexed [run][drum], and a null run keeps its place so that the
 * indices match the data set.
 */
#include "graph/model/GearCheck.h"

#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>

#include "graph/model/GphData.h"
#include "graph/model/GraphValues.h"
#include "vcl/Format.h"
#include "vcl/LanguageText.h"

namespace talmik7 {

namespace {

// Height of a radio group per gear it lists, and the gap below a group.
constexpr int kGroupHeightPerGear = 32;
constexpr int kGroupGap = 8;
// Columns: the first at x 10, the second at x 200; one column up to six drums.
constexpr int kColumn1X = 10, kColumn2X = 200, kColumnTop = 10;
constexpr int kOneColumnMaxDrums = 6;
constexpr int kOneColumnWidth = 210, kTwoColumnWidth = 400;
constexpr int kGroupWidth = 180;
// Room below the columns for the OK button.
constexpr int kButtonBand = 60;

}  // namespace

TGearSelector::TGearSelector(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("GearSelector"));
  setWindowTitle(FCaptionText);
  OKBtn = new QPushButton(QStringLiteral("OK"), this);
  OKBtn->setObjectName(QStringLiteral("OKBtn"));
  OKBtn->setDefault(true);
  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
}

// The groups are built on the first show only: FormShow deletes nothing, so a second pass would
// lay a second set of boxes over the first.
void TGearSelector::showEvent(QShowEvent* e) {
  if (!laidOut_) FormShow();
  QDialog::showEvent(e);
}

void TGearSelector::FormShow() {
  laidOut_ = true;
  setWindowTitle(FCaptionText);
  FTotal = 0;
  for (const TRunData* run : FRuns) FTotal += run ? static_cast<int>(run->XChannels.size()) : 0;
  const int width = FTotal > kOneColumnMaxDrums ? kTwoColumnWidth : kOneColumnWidth;
  // With nine drums the limit is 9 / 2 = 4, so groups 1 to 4 go left and 5 to 9 right. With six or
  // fewer the limit of six is never passed.
  FPerColumn = FTotal > kOneColumnMaxDrums ? FTotal / 2 : kOneColumnMaxDrums;

  QPoint column1(kColumn1X, kColumnTop), column2(kColumn2X, kColumnTop);
  int j = 0;
  FGroups.assign(FRuns.size(), {});
  FItems.assign(FRuns.size(), {});
  for (std::size_t r = 0; r < FRuns.size(); ++r) {
    const TRunData* run = FRuns[r];
    // A null run leaves its inner lists empty, which ItemIndex answers with -1 and Group with
    // null.
    if (!run) continue;
    const std::size_t drums = run->XChannels.size();
    FGroups[r].assign(drums, nullptr);
    FItems[r].assign(drums, {});
    for (std::size_t d = 0; d < drums; ++d) {
      const TChannel* x = run->XChannels[d];
      if (!x) continue;
      ++j;
      QString caption = QString::fromStdString(run->FileName);
      if (drums > 1) caption += " - " + FDrumText + " " + QString::number(d + 1);
      caption = Labelled(caption) + QString::fromStdString(run->Title);
      auto* group = new QGroupBox(caption, this);
      auto* box = new QVBoxLayout(group);
      box->setContentsMargins(6, 2, 6, 2);
      box->setSpacing(0);
      const int count = x->Gears ? static_cast<int>(x->Gears->Count) : 0;
      for (int k = 0; k < count; ++k) {
        // A gear without a stored ratio counts as 1, and a ratio of exactly 1 is shown as N/A.
        const float q = k < static_cast<int>(x->Gears->Ratio.size()) ? x->Gears->Ratio[I(k)] : 1.0f;
        // The class library's formatting: "%f" gives two decimals.
        const QString text =
            q != 1.0f ? QFormat("%s %d: %s = %f", FGearText.toStdString(), k + 1, FRatioText.toStdString(), q)
                      : QFormat("%s %d: %s = %s", FGearText.toStdString(), k + 1, FRatioText.toStdString(),
                                std::string("N/A"));
        // Radio buttons with the same parent exclude one another, so the group box as parent gives
        // one pick per drum. Qt's parent also owns them; FItems and FGroups only borrow the
        // pointers.
        auto* item = new QRadioButton(text, group);
        box->addWidget(item);
        FItems[r][d].push_back(item);
      }
      // A selected gear beyond the listed ones leaves the group with nothing checked.
      const std::uint32_t selected = x->Gears ? x->Gears->SelectedGear : 0;
      if (selected < FItems[r][d].size()) FItems[r][d][selected]->setChecked(true);
      // j already counts this group, so the comparison is one-based. The reference matters:
      // advancing it moves the column itself. A first group of three gears is 96 high, and the
      // next one starts at 10 + 96 + 8 = 114.
      QPoint& column = j > FPerColumn ? column2 : column1;
      const int height = kGroupHeightPerGear * count;
      group->setGeometry(column.x(), column.y(), kGroupWidth, height);
      column.ry() += height + kGroupGap;
      FGroups[r][d] = group;
    }
  }
  const int height = std::max(column1.y(), column2.y()) + kButtonBand;
  setFixedSize(width, height);
  OKBtn->adjustSize();
  OKBtn->move(width / 2 - OKBtn->width() / 2, height - OKBtn->height() - 12);
}

int TGearSelector::ItemIndex(int run, int drum) const {
  if (run < 0 || I(run) >= FItems.size() || drum < 0 || I(drum) >= FItems[I(run)].size()) return -1;
  const auto& items = FItems[I(run)][I(drum)];
  for (std::size_t k = 0; k < items.size(); ++k)
    if (items[k]->isChecked()) return static_cast<int>(k);
  return -1;
}

QGroupBox* TGearSelector::Group(int run, int drum) const {
  if (run < 0 || I(run) >= FGroups.size() || drum < 0 || I(drum) >= FGroups[I(run)].size()) return nullptr;
  return FGroups[I(run)][I(drum)];
}

// ---------------------------------------------------------------------------

TGearCheck::TGearCheck(QWidget* owner, TGphData* data) : owner_(owner), data_(data) {
  if (data_)
    for (const auto& run : data_->Runs) FRuns.push_back(run.get());
}

bool TGearCheck::Execute() {
  try {
    TGearSelector selector(owner_);
    // Runs and texts must be set before exec, because showing the dialog is what builds the
    // captions from them.
    selector.SetRuns(FRuns);
    if (FTexts.size() == kTextCount) {
      selector.FCaptionText = FTexts[0];
      selector.FGearText = FTexts[1];
      selector.FRatioText = FTexts[2];
      selector.FDrumText = FTexts[3];
      selector.OKBtn->setText(FTexts[4]);
    }
    // Cancelling leaves before FResult is touched, so the choices of an earlier OK stay readable.
    if (selector.exec() != QDialog::Accepted) return false;
    FResult.assign(FRuns.size(), {});
    for (std::size_t r = 0; r < FRuns.size(); ++r) {
      const std::size_t drums = FRuns[r] ? FRuns[r]->XChannels.size() : 0;
      // A drum with nothing checked gives -1, which is raised to 0, the first gear.
      for (std::size_t d = 0; d < drums; ++d)
        FResult[r].push_back(std::max(0, selector.ItemIndex(static_cast<int>(r), static_cast<int>(d))));
    }
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

int TGearCheck::Chosen(int run, int drum) const {
  if (run < 0 || I(run) >= FResult.size() || drum < 0 || I(drum) >= FResult[I(run)].size()) return 0;
  return FResult[I(run)][I(drum)];
}

}  // namespace talmik7
