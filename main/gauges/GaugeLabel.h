// The label gauge of the make-run panel: a centred, word-wrapped caption. A
// caption whose longest word or whose lines do not fit the label at its own
// font is drawn smaller, down to a smallest size that stays legible, so the
// operator always sees every word whole; a word too wide even then is cut
// at its end with an ellipsis, never at its start. The label's font stays
// as set (templates store it); only the drawing is smaller.
#pragma once

#include <QFont>
#include <QLabel>
#include <QString>

namespace talmik7 {

class TGaugeLabel : public QLabel {
  Q_OBJECT

 public:
  // Pixels: the smallest size a caption is drawn at to fit its label (6 pt
  // at the 96 dots per inch the forms are laid out at).
  static constexpr int kSmallestPx = 8;

  explicit TGaugeLabel(const QString& text, QWidget* parent = nullptr);

  // The font the caption is drawn in at the label's present size and text
  // (the label's own font when it fits), and the text drawn with it (words
  // that fit no line even at the smallest size cut at their end).
  QFont FittedFont() const;
  QString FittedText() const;
  // Every word of the caption fits a line and every line the label at `f`.
  bool Fits(const QFont& f) const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString ElidedWords(const QFont& f) const;
};

}  // namespace talmik7
