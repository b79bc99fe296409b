#include "Druminfo.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLayoutItem>
#include <QPushButton>

#include "Resource.h"

namespace talmik7::shell {

TDrumInfoForm::TDrumInfoForm(QWidget* owner) : QDialog(owner) {
  setWindowTitle(QString::fromStdString(StrId(845, "Drum Information")));
  auto* all = new QVBoxLayout(this);
  groups_ = new QVBoxLayout;
  all->addLayout(groups_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  buttons->button(QDialogButtonBox::Ok)->setText(QString::fromStdString(StrId(1, "OK")));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  all->addWidget(buttons);
  setMinimumWidth(409);
}

void TDrumInfoForm::SetDrumCount(int n) {
  drums_.assign(static_cast<std::size_t>(std::max(0, n)), ConfigRecordBytes{});
  Rebuild();
}

void TDrumInfoForm::SetDrum(int i, const ConfigRecordBytes& record) {
  if (i < 0 || i >= DrumCount()) return;
  drums_[static_cast<std::size_t>(i)] = record;
  Rebuild();
}

void TDrumInfoForm::Rebuild() {
  while (QLayoutItem* item = groups_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  for (std::size_t i = 0; i < drums_.size(); ++i) {
    const DiveConfigRecord r = DiveConfigRecord::FromPlain(drums_[i]);
    auto* box = new QGroupBox(QString::number(static_cast<int>(i) + 1), this);
    auto* form = new QFormLayout(box);
    auto row = [&](const std::string& caption, const QString& value) {
      form->addRow(QString::fromStdString(caption) + ":", new QLabel(value, box));
    };
    row(StrId(1056, "Model"), QString::fromStdString(r.model));
    row(StrId(1052, "Serial Number"), QString::number(r.serialNumber));
    row(StrId(1053, "Drum Mass"), QString::number(r.drumMass, 'f', 2));
    row(StrId(1054, "Drum Circumference"), QString::number(r.drumCircumference, 'f', 4));
    row(StrId(1055, "Number of Tabs on Drum"), QString::number(r.tabs));
    groups_->addWidget(box);
  }
}

}  // namespace talmik7::shell
