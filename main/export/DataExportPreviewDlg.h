// The data export's preview: the built text, read-only, with Print, Save To
// File (the export dialog's Export command) and Close.
#pragma once

#include <QDialog>

class QPlainTextEdit;
class QPushButton;
class QToolBar;

namespace talmik7 {

// What Save To File runs: the export dialog's Export command.
class TPreviewSaveTarget {
 public:
  virtual ~TPreviewSaveTarget() = default;
  virtual void ExportBtnClick() = 0;
};

class TDataExportPreviewDlg : public QDialog {
  Q_OBJECT

 public:
  explicit TDataExportPreviewDlg(QWidget* owner = nullptr);

  // Save To File does nothing while this is null.
  TPreviewSaveTarget* OnSaveToFile = nullptr;

  void PrintBtnClick();
  void SaveBtnClick();
  void CloseBtnClick();

  QToolBar* DataExportToolbar;
  QPushButton* PrintBtn;
  QPushButton* SaveBtn;
  QPushButton* CloseBtn;
  QPlainTextEdit* RichEdit1;
};

}  // namespace talmik7
