// TQKDockForm: the floating window that holds a tool bar dragged out of its
// dock. It has no close box and ignores every request to close, so a tool
// bar can only leave it by being docked again.
#pragma once

#include <QWidget>

namespace talmik7::shell {

class TQKDockForm : public QWidget {
  Q_OBJECT

 public:
  explicit TQKDockForm(QWidget* owner = nullptr);

  // Puts a control (the tool bar) in the window, replacing the one held.
  void SetClient(QWidget* client);
  QWidget* Client() const { return client_; }

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  QWidget* client_ = nullptr;
};

}  // namespace talmik7::shell
