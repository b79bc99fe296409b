// The run-file open dialog: several files at once, files must exist, only
// folders and run files listed, in the detail view with its columns shown.
#pragma once

#include <QFileDialog>
#include <QSize>

class QLineEdit;
class QPlainTextEdit;
#include <string>
#include <vector>

namespace talmik7 {

class TFilePreview;
class TRunData;
// Where the Open dialog starts and how large it is, kept between uses under
// the caller's key (the program key for the main window's Open).
struct TOpenDialogSettings {
  // Large enough to show the name, size, type and date columns in full.
  static constexpr QSize kDefaultSize{1040, 560};
  static constexpr QSize kMinimumSize{480, 320};

  std::string Folder;  // "FileOpenPath": the folder of the last chosen file; "" after a cancel
  QSize Size = kDefaultSize;

  // A missing key or value leaves the defaults.
  static TOpenDialogSettings Read(const std::string& key);
  void Write(const std::string& key) const;
};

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

  // The filter's text: what the list shows.
  static QString RunFileFilter();
  // Whether a file name passes the filter: .drf, .dlf, .dsf or an extension
  // ending in a digit, in any case.
  static bool IsRunFileName(const QString& name);

  // The details of the run the preview shows (empty for any other file).
  QLineEdit* DateEdit = nullptr;
  QLineEdit* TypeEdit = nullptr;
  QLineEdit* TitleEdit = nullptr;
  QPlainTextEdit* NotesMemo = nullptr;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void ShowDetails(const TRunData* run);
};

}  // namespace talmik7
