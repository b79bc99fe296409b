/*
 * Shows print progress and lets the user cancel: a click sets a flag, which PrintProgress reports
 * back to its caller after pumping events.
 */
#include "AbortDialog.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QVBoxLayout>

#include "Resource.h"

namespace talmik7::shell {

TAbortDialog::TAbortDialog(QWidget* owner) : QDialog(owner) {
  setObjectName("AbortDialog");
  CancelButton = new QPushButton(QString::fromStdString(StrId(2, "Cancel")), this);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(CancelButton, 0, Qt::AlignCenter);
  setMinimumWidth(260);
  // Nothing resets the flag, so a cancel holds for the dialog's lifetime.
  connect(CancelButton, &QPushButton::clicked, this, [this] { aborted_ = true; });
}

void AbortDialogSetText(TAbortDialog* dialog, const QString& text) {
  if (!dialog) return;
  dialog->setWindowTitle(text);
  QCoreApplication::processEvents();
}

bool AbortDialogRefresh(TAbortDialog* dialog) {
  if (!dialog) return false;
  // A waiting click is delivered here, so the flag must be read afterwards.
  QCoreApplication::processEvents();
  return dialog->Aborted();
}

bool PrintProgress(std::uint32_t done, std::uint32_t total, TAbortDialog** dialog) {
  // The fraction is cut, not rounded: 2 of 3 gives 66. A zero total gives 0 instead of dividing by
  // zero.
  const int percent = total == 0 ? 0 : static_cast<int>(static_cast<double>(done) / total * 100.0);
  const QString text = QString("Printing  - %1%").arg(percent);
  // Without a dialog nobody can cancel, so the job goes on.
  if (dialog == nullptr || *dialog == nullptr) return true;
  AbortDialogSetText(*dialog, text);
  (*dialog)->repaint();
  QCoreApplication::processEvents();
  return !AbortDialogRefresh(*dialog);
}

}  // namespace talmik7::shell
