// TRunSearchForm, the run search window: a name mask, title and notes text
// and a file date range, searched below a drive or folder; the runs found
// are listed and loaded into the graph from the list's menu.
#pragma once

#include <QDateTime>
#include <QDialog>
#include <functional>
#include <memory>
#include <string>

#include "runfiles/RunSearch.h"
#include "vcl/RunSearchHost.h"

class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStatusBar;
class QTimer;
class QTreeWidget;

namespace talmik7::runfiles {

class TRunSearchForm : public QDialog {
  Q_OBJECT

 public:
  TRunSearchForm(QWidget* owner, TRunSearchHost& host, const std::string& startFolder);
  ~TRunSearchForm() override;

  // What the window's controls ask for (now = the current local date-time).
  TRunSearchCriteria Criteria(double now) const;
  bool Searching() const;

  void searchNowBtnClick();
  void stopSearchBtnClick();
  void LoadRun1Click();

  QLineEdit* runFileEdit;
  QLineEdit* runTitleEdit;
  QComboBox* driveCombo;
  QPushButton* searchNowBtn;
  QPushButton* stopSearchBtn;
  QPushButton* advancedSearchBtn;
  QGroupBox* advancedGroup;
  QCheckBox* notesCheck;
  QLineEdit* notesEdit;
  QCheckBox* dateCheck;
  QComboBox* dateSearchCombo;
  QRadioButton* inLastMonthsRadio;
  QRadioButton* inLastDaysRadio;
  QRadioButton* betweenRadio;
  QSpinBox* monthsEdit;
  QSpinBox* daysEdit;
  QDateEdit* betweenDateLow;
  QDateEdit* betweenDateHigh;
  QTreeWidget* ListView1;
  QAction* LoadRun1;
  QStatusBar* StatusBar1;
  int FoundCount = 0;

  // Closing the window stops a search.
  void reject() override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void getAvailDrives();
  void driveComboChange();
  void UpdateEnabled();
  void Poll();
  void Finish();

  TRunSearchHost& host_;
  std::string startFolder_;
  int startFolderIndex_ = -1;
  QDateTime shownAt_;
  TRunSearch search_;
  QTimer* poll_;
  bool active_ = false;
};

}  // namespace talmik7::runfiles
