// The trouble-code window of the motorcycle engine module: the engine
// computer's identification and the four code lists, to read, save as text
// or clear.
#pragma once

#include <QDialog>
#include <QStringList>

class QListWidget;
class QProgressBar;
class QPushButton;

namespace talmik7 {

namespace harley {
class HarleyScanner;
}

// Waits in the event loop until the scanner's trouble-code operation ends
// (its polling thread runs it), showing its progress; gives up after
// kTroubleCodeWaitMs and stops the operation. True when it succeeded.
inline constexpr int kTroubleCodeWaitMs = 20000;  // every request answered at its last resend
bool WaitForTroubleCodes(harley::HarleyScanner& scanner, QProgressBar* progress);

class TFormDiagCodes : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kWidth = 345, kHeight = 499;

  TFormDiagCodes(harley::HarleyScanner& scanner, QWidget* parent = nullptr);

  // The lines the window shows for the store's identification and lists.
  static QStringList CodeLines(harley::HarleyScanner& scanner);
  // Writes the shown lines to the file: 0 or the errno of the failing call.
  int SaveCodesTo(const QString& path) const;

  QListWidget* lstCodes = nullptr;
  QPushButton* XiButton1 = nullptr;  // "Clear Codes"
  QPushButton* XiButton2 = nullptr;  // "Save"
  QPushButton* XiButton3 = nullptr;  // "Close"

 private:
  void XiButton1Click();
  void XiButton2Click();
  void AddLines(const QStringList& lines);

  harley::HarleyScanner& scanner_;
};

}  // namespace talmik7
