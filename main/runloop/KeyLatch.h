// The keys the run loop listens to, with the two answers it asks of each:
// "pressed since I last asked" (asking clears it) and "held down now".
// TKeyLatchFilter feeds a latch from the key events of one window, whatever
// control of it holds the keyboard.
#pragma once

#include <QObject>
#include <array>
#include <cstddef>

class QKeyEvent;
class QWidget;

namespace talmik7::runloop {

enum class TKey { Right, Tab, Left, Up, Down, PageDown, PageUp, Escape, Space, B, Enter, D, Ctrl, L, F5, Count };

class TKeyLatch {
 public:
  // A key went down (an auto-repeat counts as a new press).
  void Press(TKey key);
  // A key went up; its press stays latched until asked for.
  void Release(TKey key);
  // Every key up, as when the window loses the keyboard; latched presses stay.
  void ReleaseAll();

  // True when the key was pressed since the last call for it; clears that.
  bool Pressed(TKey key);
  // True while the key is held.
  bool Down(TKey key) const;

 private:
  static std::size_t Index(TKey key) { return static_cast<std::size_t>(key); }

  std::array<bool, static_cast<std::size_t>(TKey::Count)> latched_{};
  std::array<bool, static_cast<std::size_t>(TKey::Count)> held_{};
};

// The run loop's key for a Qt key code; TKey::Count for any other key.
TKey KeyFromQt(int qtKey);

// Watches the application's key events and feeds the latch as the keyboard
// is: a key goes down when it goes down on any control of `window` (the one
// that holds the keyboard, a box being typed in, say) and up wherever it is
// let go, each event counted once however far it is passed up to the
// controls' parents. (Watching the window alone heard a Ctrl that a box
// passed on as it went down but kept as it came up: Ctrl stayed held, and L
// read as Ctrl+L from then on.) A key pressed without Ctrl lets Ctrl go.
// When the window loses the keyboard every key counts as released. Tab
// pressed on the window itself is kept from moving the focus into the
// window's controls, so the window keeps listening to the run loop's keys.
// Install it on the application.
class TKeyLatchFilter : public QObject {
  Q_OBJECT

 public:
  TKeyLatchFilter(TKeyLatch& latch, QWidget& window, QObject* parent = nullptr);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // True for the first sight of a key event; false as it is passed on to
  // a parent of the control it went to.
  bool FirstSight(const QKeyEvent& key);

  TKeyLatch& latch_;
  QWidget& window_;
  struct Seen {
    const QKeyEvent* event = nullptr;
    int type = 0, key = 0;
    unsigned long time = 0;
  } seen_;
};

}  // namespace talmik7::runloop
