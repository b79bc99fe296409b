#include "graph/screen/MinMaxDlg.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <exception>

#include "Resource.h"
#include "vcl/Format.h"
#include "vcl/StringText.h"

namespace talmik7 {

TMinMaxDialog::TMinMaxDialog(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("MinMaxDialog"));
  auto* bevel = new QFrame(this);
  bevel->setFrameShape(QFrame::Box);
  bevel->setFrameShadow(QFrame::Sunken);
  Label1 = new QLabel(bevel);
  Label2 = new QLabel(bevel);
  MinBox = new QLineEdit(bevel);
  MaxBox = new QLineEdit(bevel);
  auto* rows = new QGridLayout(bevel);
  rows->addWidget(Label1, 0, 0);
  rows->addWidget(MinBox, 0, 1);
  rows->addWidget(Label2, 1, 0);
  rows->addWidget(MaxBox, 1, 1);
  OKBtn = new QPushButton(this);
  CancelBtn = new QPushButton(this);
  OKBtn->setDefault(true);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(OKBtn);
  buttons->addWidget(CancelBtn);
  auto* all = new QVBoxLayout(this);
  all->addWidget(bevel);
  all->addLayout(buttons);
  setMinimumSize(177, 126);
  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  connect(MinBox, &QLineEdit::textChanged, this, &TMinMaxDialog::MinBoxChange);
  connect(MaxBox, &QLineEdit::textChanged, this, &TMinMaxDialog::MaxBoxChange);
  LocalizeCaptions();
}

void TMinMaxDialog::LocalizeCaptions() {
  setWindowTitle(S(1195, "Min/Max Values"));
  Label1->setText(S(56, "Min:"));
  Label2->setText(S(57, "Max:"));
  OKBtn->setText(S(1, "OK"));
  CancelBtn->setText(S(2, "Cancel"));
}

void TMinMaxDialog::showEvent(QShowEvent* e) {
  FormShow();
  QDialog::showEvent(e);
}

void TMinMaxDialog::FormShow() {
  LocalizeCaptions();
  // Setting the texts runs the change handlers, which read back the same values.
  MinBox->setText(QFloatToStr(FMin));
  MaxBox->setText(QFloatToStr(FMax));
}

void TMinMaxDialog::MinBoxChange() {
  bool ok = false;
  const int v = MinBox->text().trimmed().toInt(&ok);
  if (!MinBox->text().isEmpty() && ok) FMin = v;
}

void TMinMaxDialog::MaxBoxChange() {
  bool ok = false;
  const int v = MaxBox->text().trimmed().toInt(&ok);
  if (!MaxBox->text().isEmpty() && ok) FMax = v;
}

bool TMinMaxDlg::Execute(QWidget* owner) {
  try {
    TMinMaxDialog dialog(owner);
    dialog.FMin = FMin;
    dialog.FMax = FMax;
    if (dialog.exec() != QDialog::Accepted) return false;
    FMin = dialog.FMin;
    FMax = dialog.FMax;
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace talmik7
