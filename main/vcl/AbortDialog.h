// The small window that shows a print job's progress with a Cancel button.
#pragma once

#include <QDialog>
#include <QString>
#include <cstdint>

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
// The progress of a print job: "Printing  - n%" on the dialog (none: nothing
// shown), the window kept live; false once the operator cancelled.
bool PrintProgress(std::uint32_t done, std::uint32_t total, TAbortDialog** dialog);

}  // namespace talmik7::shell
