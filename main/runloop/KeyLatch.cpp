/*
 * Turns Qt key events into two flags per key: a latched press that lasts until it is asked for,
 * and a held state that follows the key. TKeyLatchFilter drops repeated sightings of an event,
 * translates its code with KeyFromQt and calls Press or Release; the reader polls Pressed and
 * Down. The flags have no lock, so filter and reader must share a thread.
 */
#include "KeyLatch.h"

#include <QEvent>
#include <QKeyEvent>
#include <QWidget>

namespace talmik7::runloop {

void TKeyLatch::Press(TKey key) {
  // Count means "no key" and is also the arrays' size, so using it as an index would run past
  // their end.
  if (key == TKey::Count) return;
  latched_[Index(key)] = true;
  held_[Index(key)] = true;
}

void TKeyLatch::Release(TKey key) {
  if (key == TKey::Count) return;
  held_[Index(key)] = false;
}

void TKeyLatch::ReleaseAll() { held_.fill(false); }

bool TKeyLatch::Pressed(TKey key) {
  if (key == TKey::Count) return false;
  // A tap pressed and released between two polls still gives true once, then false, while Down is
  // already false.
  const bool was = latched_[Index(key)];
  latched_[Index(key)] = false;
  return was;
}

bool TKeyLatch::Down(TKey key) const { return key != TKey::Count && held_[Index(key)]; }

TKey KeyFromQt(int qtKey) {
  switch (qtKey) {
    case Qt::Key_Right:
      return TKey::Right;
    case Qt::Key_Tab:
      return TKey::Tab;
    case Qt::Key_Left:
      return TKey::Left;
    case Qt::Key_Up:
      return TKey::Up;
    case Qt::Key_Down:
      return TKey::Down;
    case Qt::Key_PageDown:
      return TKey::PageDown;
    case Qt::Key_PageUp:
      return TKey::PageUp;
    case Qt::Key_Escape:
      return TKey::Escape;
    case Qt::Key_Space:
      return TKey::Space;
    case Qt::Key_B:
      return TKey::B;
    // Both codes share one flag, so releasing either clears the held state.
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return TKey::Enter;
    case Qt::Key_D:
      return TKey::D;
    case Qt::Key_Control:
      return TKey::Ctrl;
    case Qt::Key_L:
      return TKey::L;
    case Qt::Key_F5:
      return TKey::F5;
    default:
      return TKey::Count;
  }
}

TKeyLatchFilter::TKeyLatchFilter(TKeyLatch& latch, QWidget& window, QObject* parent)
    : QObject(parent), latch_(latch), window_(window) {}

bool TKeyLatchFilter::FirstSight(const QKeyEvent& key) {
  // A key event goes up the chain of parents as one object, with no other
  // event between: the same object, kind, key and time is the same event
  // again.
  const Seen now{&key, key.type(), key.key(), key.timestamp()};
  // The address alone proves nothing, since a later event can occupy the same memory.
  const bool again =
      seen_.event == now.event && seen_.type == now.type && seen_.key == now.key && seen_.time == now.time;
  seen_ = now;
  return !again;
}

bool TKeyLatchFilter::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress: {
      auto* key = static_cast<QKeyEvent*>(event);
      auto* control = qobject_cast<QWidget*>(watched);
      if (control == nullptr || control->window() != &window_) break;
      if (FirstSight(*key)) {
        latch_.Press(KeyFromQt(key->key()));
        // The Ctrl press is exempt: its own modifiers may lack Ctrl, which would undo the Press
        // just made.
        if (key->key() != Qt::Key_Control && !(key->modifiers() & Qt::ControlModifier)) latch_.Release(TKey::Ctrl);
      }
      // Tab on the window itself would otherwise move the focus to a control.
      if (watched == &window_ && key->key() == Qt::Key_Tab && key->modifiers() == Qt::NoModifier) return true;
      break;
    }
    case QEvent::KeyRelease: {
      auto* key = static_cast<QKeyEvent*>(event);
      // Auto-repeat can send releases while the key stays down; counting them would make Down
      // flicker.
      if (qobject_cast<QWidget*>(watched) != nullptr && FirstSight(*key) && !key->isAutoRepeat())
        latch_.Release(KeyFromQt(key->key()));
      break;
    }
    case QEvent::WindowDeactivate:
    case QEvent::FocusOut:
      // Focus leaving a mere control keeps the held keys.
      if (watched == &window_) latch_.ReleaseAll();
      seen_ = {};
      break;
    default:
      // Another event ends the chain, so the next key event counts as new.
      seen_ = {};
      break;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace talmik7::runloop
