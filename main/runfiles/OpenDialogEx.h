// The run-file open dialog: several files at once, files must exist, only
// folders and run files listed.
#pragma once

#include <QFileDialog>
#include <string>
#include <vector>

namespace talmik7 {

class TFilePreview;

class TOpenDialogEx : public QFileDialog {
  Q_OBJECT
 public:
  explicit TOpenDialogEx(QWidget* owner = nullptr);
  // The chosen files in the dialog's order; empty when cancelled.
  std::vector<std::string> Files() const;
  // The first chosen file ("" when none).
  std::string FileName() const;
  // Shows `preview` beside the file list and hands it each file the
  // selection moves to. The dialog does not own it.
  void SetPreview(TFilePreview* preview);
  // Confirms the dialog as its Open button does.
  using QFileDialog::accept;
};

}  // namespace talmik7
