// TQKMessageForm: the small modal window that shows one run message, sized
// to its text: a short text gives a narrower window with OK centred, a long
// one wraps and makes the window taller.
#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;
class QWidget;

namespace talmik7::makerun {

class TQKMessageForm : public QDialog {
  Q_OBJECT

 public:
  // Design size of the window's client area.
  static constexpr int kDesignWidth = 571;
  static constexpr int kDesignHeight = 146;

  TQKMessageForm(QWidget* owner, const QString& text);
  ~TQKMessageForm() override;

  void OKBitBtnClick();

  QWidget* ButtonPanel;
  QPushButton* OKBitBtn;
  QWidget* TopSpacerPanel;
  QWidget* PicturePanel;
  QLabel* Image1;
  QWidget* RightSpacerPanel;
  QWidget* MessagePanel;
  QLabel* MessageLabel;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void PlaceOKButton();
};

// The message window's picture at a given size.
QPixmap MessagePicture(int size);

}  // namespace talmik7::makerun
