// The window's wide, plain style elements (and a tree's branch marks) drawn
// once per look and then from a picture.
//
// The desktop's default style draws the edges of tool bars, the menu bar,
// header sections and scroll bars as one-pixel lines. Qt's raster engine hands every batch of a
// long line's pixels to its paint threads and waits for them, so a tool bar
// as wide as the window cost about 1 ms of the GUI thread at every repaint,
// more than everything else on it. These elements look the same for the same
// size, state and palette: each look is drawn once into a pixmap (with the
// style's own drawing, so nothing changes on screen) and copied from there.
#pragma once

#include <QColor>
#include <QProxyStyle>
#include <QRect>
#include <QString>
#include <functional>

class QPainter;

namespace talmik7::vcl {

class TCachedLooks : public QProxyStyle {
  Q_OBJECT

 public:
  // Wraps the style named `key` (a QStyleFactory key).
  explicit TCachedLooks(const QString& key);

  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override;
  void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                          const QWidget* widget) const override;
  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;

  // The pixmap-cache key of a look, or an empty string for one not kept
  // (another style, or an element whose look is not its option alone).
  QString LookKey(ControlElement element, const QStyleOption* option, const QWidget* widget) const;
  QString LookKey(ComplexControl control, const QStyleOptionComplex* option) const;
  QString LookKey(PrimitiveElement element, const QStyleOption* option) const;

 private:
  bool keeps_;  // the wrapped style draws these elements from their option alone
};

// A picture's key: numbers and texts packed as they are (a number in four
// characters, a text after its length), quicker to build than a formatted
// string and never ambiguous.
class TLookKey {
 public:
  explicit TLookKey(QLatin1String what) {
    key_.reserve(kUsualLength);
    key_ += what;
  }
  TLookKey& operator<<(qint64 n) {
    const QChar parts[4] = {QChar(static_cast<char16_t>(n & 0xFFFF)), QChar(static_cast<char16_t>((n >> 16) & 0xFFFF)),
                            QChar(static_cast<char16_t>((n >> 32) & 0xFFFF)),
                            QChar(static_cast<char16_t>((n >> 48) & 0xFFFF))};
    key_.append(parts, 4);
    return *this;
  }
  TLookKey& operator<<(const QString& text) {
    *this << static_cast<qint64>(text.size());
    key_ += text;
    return *this;
  }
  const QString& Text() const { return key_; }

 private:
  // Room for a look's numbers and a row's texts without growing.
  static constexpr qsizetype kUsualLength = 160;
  QString key_;
};

// Makes the application's style a TCachedLooks around the current one, once.
void UseCachedLooks();

// Whether a picture copied by `painter` shows exactly what drawing would: a
// raster device, no scaling or rotation, fully opaque, painted over.
bool CopiesExactly(const QPainter* painter);

// Draws the picture kept under `key` into `rect`, making it first: `draw`
// paints through a painter on the picture, at the place the picture goes
// (the painter is moved so), over `under` (transparent for a look drawn over
// whatever is there, or the one colour that is there).
void DrawKeptPicture(QPainter* painter, const QRect& rect, const QString& key, const QColor& under,
                     const std::function<void(QPainter*)>& draw);

}  // namespace talmik7::vcl
