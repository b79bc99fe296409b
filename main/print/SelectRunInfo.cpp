/*
 * Builds a small dialog of three check boxes over an OK button and reports each click through one
 * signal that carries the dialog itself. The boxes start unchecked, so whoever opens the dialog
 * sets them to the current choice.
 */
#include "print/SelectRunInfo.h"

#include <QCheckBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "Resource.h"

namespace talmik7::print {

TFormSelectRunInfo::TFormSelectRunInfo(QWidget* owner) : QDialog(owner) {
  setObjectName("FormSelectRunInfo");
  setWindowTitle(QString::fromStdString(StrId(475, "Select Run Information")));
  auto* layout = new QVBoxLayout(this);
  const auto box = [&](const char* name, int id, const char* text) {
    auto* c = new QCheckBox(QString::fromStdString(StrId(id, text)), this);
    c->setObjectName(name);
    layout->addWidget(c);
    // Uses clicked, not toggled: setting a box from code emits nothing, so loading the current
    // choice does not report a change.
    connect(c, &QCheckBox::clicked, this, [this] { emit SelectionChange(this); });
    return c;
  };
  CheckBoxShowMax = box("CheckBoxShowMax", 476, "Show Max Values");
  CheckBoxShowTitles = box("CheckBoxShowTitles", 477, "Show Titles");
  CheckBoxShowNotes = box("CheckBoxShowNotes", 478, "Show Notes");
  ButtonOK = new QPushButton(QString::fromStdString(StrId(1, "OK")), this);
  ButtonOK->setObjectName("ButtonOK");
  ButtonOK->setDefault(true);
  layout->addWidget(ButtonOK, 0, Qt::AlignCenter);
  connect(ButtonOK, &QPushButton::clicked, this, &QDialog::accept);
  setMinimumWidth(259);
}

}  // namespace talmik7::print
