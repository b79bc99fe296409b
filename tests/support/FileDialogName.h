// Choosing a file in a file dialog as the operator does: the name typed into
// the dialog's name box.
#pragma once

#include <QFileDialog>
#include <QLineEdit>
#include <QString>
#include <string>

namespace talmik7::test {

// Selects `path` and types it into the name box, which is what the dialog
// takes on accept. Selecting alone is not enough: while the name box has the
// focus (given by the window system at its own time) the dialog leaves the
// box's text alone, and a save then went to the name the dialog opened with.
inline void NameInFileDialog(QFileDialog* dialog, const QString& path) {
  dialog->selectFile(path);
  if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) name->setText(path);
}

inline void NameInFileDialog(QFileDialog* dialog, const std::string& path) {
  NameInFileDialog(dialog, QString::fromStdString(path));
}

}  // namespace talmik7::test
