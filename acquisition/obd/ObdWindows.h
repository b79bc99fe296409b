// The small windows of the OBD-II source: the status popup shown while slow
// vehicle work runs (with a Cancel button during channel loops), the debug
// window with the binding's log lines, and the host that hands both to the
// binding.
#pragma once

#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPoint>
#include <QPushButton>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "obd/ArvilHost.h"

namespace talmik7::obd {

// The text of a string id through the program's callback, else the English text.
QString ObdText(int id, const char* english);

class TFormStatus : public QWidget {
 public:
  TFormStatus();
  // Shows the text and repaints at once.
  void SetStatus(const std::string& text);
  const std::string& Status() const { return status_; }
  // Places the popup centred over the window (fractions dropped toward zero).
  void CenterOver(const QWidget* form);
  // Back to centring over the active window when next shown.
  void CenterOnOwner() { placed_ = false; }

  QLabel* LblStatus;
  QPushButton* BtnCancel;
  bool cancelled = false;

 protected:
  void showEvent(QShowEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  QGroupBox* GroupBox1;
  std::string status_;
  bool dragging_ = false;
  bool placed_ = false;
  QPoint last_;
};

class TFormDebug : public QWidget {
 public:
  TFormDebug();
  void Log(const std::string& line);
  QPlainTextEdit* MemoDebug;
};

// The binding's host with the real windows, made when first needed (the
// acquisition type exists with every dyno connection, used or not). The
// windows and the log lines live on the GUI thread: work handed there from
// another thread holds them, not this object, which the library may end
// (on its own thread) before that work runs; they go on the GUI thread.
class ObdWindows : public ArvilHost {
 public:
  ObdWindows();
  ~ObdWindows() override;
  void ShowStatus(const std::string& text) override;
  void HideStatus() override;
  void Logged(const std::string& line) override;
  std::string Text(int id, const char* english) override;

  TFormStatus& Status();
  // The debug window, holding every line logged so far.
  TFormDebug& Debug();

 private:
  struct Gui {
    std::vector<std::string> lines;
    std::unique_ptr<TFormStatus> status;
    std::unique_ptr<TFormDebug> debug;
  };
  static void ShowStatusOn(Gui& gui, const std::string& text);
  std::shared_ptr<Gui> gui_ = std::make_shared<Gui>();
};

}  // namespace talmik7::obd
