// The small window that shows a print job's progress with a Cancel button.
#pragma once

#include <QDialog>
#include <QString>

class QPushButton;

namespace talmik7::shell {

class TAbortDialog : public QDialog {
  Q_OBJECT
 public:
  explicit TAbortDialog(QWidget* owner = nullptr);
  QPushButton* CancelButton;
  bool Aborted() const { return aborted_; }

 private:
  bool aborted_ = false;
};

// Sets the dialog's caption and dispatches its pending messages.
void AbortDialogSetText(TAbortDialog* dialog, const QString& text);
// Dispatches the pending messages; true once Cancel was pressed.
bool AbortDialogRefresh(TAbortDialog* dialog);

}  // namespace talmik7::shell
