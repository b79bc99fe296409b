/*
 * Asks for a page number through a text field and a spin box that are kept equal. A key released
 * in the field reaches EditKeyUp, which clamps the text and writes the result to both; a spin box
 * step is copied into the field. PageNumber changes only when OK is clicked, so a cancel leaves
 * the number passed in.
 */
#include "print/GotoDialog.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

#include "Resource.h"

namespace talmik7::print {

namespace {
// Every key released in the box checks what it holds.
class TKeyUp : public QObject {
 public:
  explicit TKeyUp(TGotoDialog* dialog) : QObject(dialog), dialog_(dialog) {}
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::KeyRelease) dialog_->EditKeyUp();
    return QObject::eventFilter(o, e);
  }

 private:
  TGotoDialog* dialog_;
};
}  // namespace

TGotoDialog::TGotoDialog(int pageNumber, int maxPage, QWidget* owner)
    : QDialog(owner), PageNumber(pageNumber), MaxPage(maxPage) {
  setObjectName("GotoDialog");
  setWindowTitle(QString::fromStdString(StrId(2275, "Goto Page Number")));
  auto* layout = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  Edit1 = new QLineEdit(QString::number(pageNumber), this);
  UpDown1 = new QSpinBox(this);
  // std::clamp needs a lower bound no greater than the upper one, so a maxPage of 0 counts as 1.
  UpDown1->setRange(1, std::max(1, maxPage));
  UpDown1->setValue(std::clamp(pageNumber, 1, std::max(1, maxPage)));
  row->addWidget(Edit1);
  row->addWidget(UpDown1);
  layout->addLayout(row);
  auto* buttons = new QHBoxLayout;
  OKBtn = new QPushButton(QString::fromStdString(StrId(1, "OK")), this);
  CancelBtn = new QPushButton(QString::fromStdString(StrId(2, "Cancel")), this);
  OKBtn->setDefault(true);
  buttons->addWidget(OKBtn);
  buttons->addWidget(CancelBtn);
  layout->addLayout(buttons);
  Edit1->installEventFilter(new TKeyUp(this));
  connect(UpDown1, &QSpinBox::valueChanged, this, [this](int v) { Edit1->setText(QString::number(v)); });
  connect(OKBtn, &QPushButton::clicked, this, [this] {
    // Text pasted with the mouse releases no key, so it is checked once more here.
    EditKeyUp();
    PageNumber = UpDown1->value();
    accept();
  });
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

void TGotoDialog::EditKeyUp() {
  bool ok = false;
  int n = Edit1->text().trimmed().toInt(&ok);
  // Empty text or a number too large for an int also lands here. With MaxPage 5, "12" becomes 5
  // and "0" becomes 1.
  if (!ok) n = UpDown1->value();
  n = std::clamp(n, 1, std::max(1, MaxPage));
  UpDown1->setValue(n);
  Edit1->setText(QString::number(n));
}

}  // namespace talmik7::print
