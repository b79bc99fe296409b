// Where an add-on source's settings dialog opens: centred over the program's
// window and wholly inside the work area of the screen that holds it.
#pragma once

class QWidget;

namespace talmik7 {

// Moves `dialog` (not yet shown) over the window that holds `parent` (any
// widget of it, or null for the primary screen), its frame kept inside that
// screen's work area.
void PlaceOverWindow(QWidget& dialog, const QWidget* parent);

}  // namespace talmik7
