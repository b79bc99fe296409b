// The program's own window for a PDF document (the operator manual and the
// documents of the Help menu): the pages one under the other, as wide as
// the window, on a machine with or without a PDF viewer of its own. Escape
// closes it, as it closes the program's other windows.
#pragma once

#include <QWidget>
#include <string>

class QKeyEvent;
class QPdfDocument;
class QPdfView;

namespace talmik7::shell {

class TPdfViewerForm : public QWidget {
  Q_OBJECT

 public:
  explicit TPdfViewerForm(QWidget* owner = nullptr);
  ~TPdfViewerForm() override;

  // Loads the document: "" when it shows, else why it cannot be read.
  std::string Open(const std::string& path);
  int PageCount() const;

  // Opens `path` in a window of its own that goes when closed; "" or why
  // the document cannot be shown.
  static std::string ShowDocument(const std::string& path);

  QPdfDocument* Document = nullptr;
  QPdfView* View = nullptr;

 protected:
  void keyPressEvent(QKeyEvent* e) override;
};

}  // namespace talmik7::shell
