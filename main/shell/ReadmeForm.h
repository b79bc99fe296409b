// The shipped readme, shown read-only in a window of its own (Help > View Readme).
#pragma once

#include <QDialog>
#include <string>

class QTextBrowser;

namespace talmik7::shell {

class TReadmeForm : public QDialog {
  Q_OBJECT

 public:
  TReadmeForm(const QString& text, QWidget* owner);
  QTextBrowser* Text;
};

// Shows the readme file modally; a message naming the file when it cannot be read.
void ShowReadme(const std::string& path, QWidget* owner);

}  // namespace talmik7::shell
