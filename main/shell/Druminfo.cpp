/*
 * Shows the stored drum records as boxes of four labels each. SetDrumCount sizes the store and
 * SetDrum fills it, in that order and before the dialog is shown. FormShow then builds the boxes
 * in two passes: the first creates the labels and finds the widest text of the whole form, the
 * second places everything with that one width and sizes the window to fit. FormClose deletes the
 * boxes but leaves the records, so the dialog can be shown again.
 */
#include "Druminfo.h"

#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <algorithm>

#include "QtText.h"
#include "Resource.h"
#include "vcl/Fonts.h"
#include "vcl/Format.h"
#include "vcl/LanguageText.h"

namespace talmik7::shell {

namespace {

// Layout of the groups: margins, the gaps between them and the first label's top.
constexpr int kMinTextWidth = 100, kLabelLeft = 10, kFirstLabelTop = 20, kLabelGap = 10, kGroupGap = 20;
constexpr int kColumnStep = 30, kFormFrame = 17, kFormBottom = 95, kButtonFromBottom = 60;
constexpr int kButtonWidth = 75, kButtonHeight = 25;
constexpr int kEmptyWidth = 200, kEmptyHeight = 100, kNotFoundTop = 10;

}  // namespace

TDrumInfoForm::TDrumInfoForm(QWidget* owner) : QDialog(owner) {
  setObjectName("DrumInfoForm");
  setFont(MakeFontPt("MS Sans Serif", 8));
  if (QFont font; LanguageFormFont(font, kJapaneseFormFont)) setFont(font);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  resize(409, 383);
  OKButton = new QPushButton(Q(StrId(1, "OK")), this);
  OKButton->setObjectName("OKButton");
  OKButton->setDefault(true);
  connect(OKButton, &QPushButton::clicked, this, [this] { accept(); });
  NotFoundLabel = new QLabel(Q(StrId(1051, "Data7.cfg not found")), this);
  NotFoundLabel->setObjectName("NotFoundLabel");
  NotFoundLabel->resize(std::max(100, NotFoundLabel->sizeHint().width()), 35);
  NotFoundLabel->hide();
  setWindowTitle(Q(StrId(1050, "Drum Information")));
}

// Drops the earlier records and starts with n blank ones; a negative n counts as zero.
void TDrumInfoForm::SetDrumCount(int n) {
  drums_.assign(static_cast<std::size_t>(std::max(0, n)), ConfigRecordBytes{});
}

// An index outside the count set before is ignored, not added.
void TDrumInfoForm::SetDrum(int i, const ConfigRecordBytes& record) {
  if (i < 0 || i >= DrumCount()) return;
  drums_[static_cast<std::size_t>(i)] = record;
}

void TDrumInfoForm::showEvent(QShowEvent* event) {
  FormShow();
  QDialog::showEvent(event);
}

void TDrumInfoForm::FormShow() {
  FormClose();
  // An earlier run fixed the window's size; the limits must be lifted first or the resize below
  // could not change it.
  setMinimumSize(0, 0);
  setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  const QFontMetrics metrics(font());
  int w = kMinTextWidth;
  int groupHeight = 0;
  for (std::size_t i = 0; i < drums_.size(); ++i) {
    const DiveConfigRecord r = DiveConfigRecord::FromPlain(drums_[i]);
    auto* box = new QGroupBox(
        Q(Labelled(StrId(1057, "Drum")) + std::to_string(i + 1) + " " + Labelled(StrId(1056, "Model")) + r.model),
        this);
    const std::string texts[4] = {
        Format("%s %u", Labelled(StrId(1052, "Serial Number")), static_cast<std::uint32_t>(r.serialNumber)),
        Format("%s %f", Labelled(StrId(1053, "Drum Mass")), static_cast<double>(r.drumMass)),
        Format("%s %f", Labelled(StrId(1054, "Drum Circumference")), static_cast<double>(r.drumCircumference)),
        Format("%s %d", Labelled(StrId(1055, "Number of Tabs on Drum")), static_cast<int>(r.tabs)),
    };
    std::array<QLabel*, 4> labels{};
    for (int k = 0; k < 4; ++k) {
      labels[static_cast<std::size_t>(k)] = new QLabel(Q(texts[k]), box);
      labels[static_cast<std::size_t>(k)]->adjustSize();
      w = std::max(
          {w, metrics.horizontalAdvance(Q(texts[k])), labels[static_cast<std::size_t>(k)]->minimumSizeHint().width()});
    }
    // The group's caption is shown whole too.
    w = std::max(w, box->minimumSizeHint().width() - kGroupGap);
    // With h = 13 the labels sit at 20, 43, 66 and 89, and the group becomes 89 + 13 + 10 = 112
    // high.
    const int h = labels[1]->height();
    for (int k = 0; k < 4; ++k)
      labels[static_cast<std::size_t>(k)]->move(kLabelLeft,
                                                k == 0 ? kFirstLabelTop : k * h + kFirstLabelTop + k * kLabelGap);
    groupHeight = labels[3]->y() + labels[3]->height() + kLabelGap;
    box->resize(0, groupHeight);
    Groups.push_back(box);
    Labels.push_back(labels);
  }
  // The common width is known only now. With w = 150 the columns start at 10 and 190 and each box
  // is 170 wide, so 10 pixels stay between them.
  for (std::size_t i = 0; i < Groups.size(); ++i) {
    for (QLabel* l : Labels[i]) l->resize(w, l->height());
    const int col = static_cast<int>(i % 2), row = static_cast<int>(i / 2);
    Groups[i]->setGeometry(col * (w + kColumnStep) + kLabelLeft, (Groups[i]->height() + kGroupGap) * row + kGroupGap,
                           w + kGroupGap, Groups[i]->height());
    Groups[i]->show();
  }
  if (Groups.empty()) {
    resize(kEmptyWidth, kEmptyHeight);
    NotFoundLabel->move((kEmptyWidth - NotFoundLabel->width()) / 2, kNotFoundTop);
    NotFoundLabel->show();
  } else {
    NotFoundLabel->hide();
    const int columns = Groups.size() == 1 ? 1 : 2;
    const int g = Groups.front()->height();
    // (n - 1) / 2 is the number of rows after the first: three boxes 112 high give 112 + 1 * 132 +
    // 95 = 339.
    resize(columns * (w + kColumnStep) + kFormFrame,
           g + ((static_cast<int>(Groups.size()) - 1) / 2) * (g + kGroupGap) + kFormBottom);
  }
  setFixedSize(size());
  OKButton->resize(std::max(kButtonWidth, OKButton->minimumSizeHint().width()), kButtonHeight);
  OKButton->move((width() - OKButton->width()) / 2, height() - kButtonFromBottom);
  OKButton->setFocus();
}

// Deleting a box deletes its labels, which are its children, so Labels only needs emptying.
void TDrumInfoForm::FormClose() {
  for (QGroupBox* g : Groups) delete g;
  Groups.clear();
  Labels.clear();
}

// OK, Escape and the window's close button all end here; the base hides the dialog before the
// boxes go.
void TDrumInfoForm::done(int result) {
  QDialog::done(result);
  FormClose();
}

}  // namespace talmik7::shell
