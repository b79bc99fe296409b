// TAboutBox: the product, the version of the program and of its three
// libraries, and the maker's notice.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace talmik7::shell {

class TAboutBox : public QDialog {
  Q_OBJECT

 public:
  explicit TAboutBox(QWidget* owner = nullptr);

  QLabel* ProgramIcon;
  QLabel* ProductName;
  QLabel* Version;
  QLabel* KavrinVersion;
  QLabel* ResourceVersion;
  QLabel* SolmetVersion;
  QLabel* Comments;
  QPushButton* OKButton;

  void FormShow();
  void OKButtonClick();

 protected:
  void showEvent(QShowEvent* e) override;
};

// The maker's notice between the two texts of the about box's bottom line.
inline constexpr const char* kLegalNotice = "\xC2\xA9 Quendal Research Inc.  ";

}  // namespace talmik7::shell
