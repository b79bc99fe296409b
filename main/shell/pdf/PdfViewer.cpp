#include "shell/pdf/PdfViewer.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPdfDocument>
#include <QPdfView>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>

#include "Checkers.h"
#if defined(TALMIK7_ADDRESS_CHECKER)
#include <sanitizer/lsan_interface.h>
#endif

namespace talmik7::shell {

namespace {

// The window's first size: a page as wide as a reading column, most of the
// screen's height.
constexpr int kFirstWidth = 900;       // pixels
constexpr double kHeightShare = 0.85;  // of the screen's work area
constexpr double kWidthShare = 0.9;    // at most, on a narrow screen (room for the frame)

std::string Reason(QPdfDocument::Error error) {
  switch (error) {
    case QPdfDocument::Error::FileNotFound:
      return "the file is not there";
    case QPdfDocument::Error::InvalidFileFormat:
      return "it is not a PDF document";
    case QPdfDocument::Error::IncorrectPassword:
      return "it is protected by a password";
    case QPdfDocument::Error::UnsupportedSecurityScheme:
      return "its protection is not supported";
    case QPdfDocument::Error::DataNotYetAvailable:
    case QPdfDocument::Error::None:
    case QPdfDocument::Error::Unknown:
      break;
  }
  return "it cannot be read";
}

}  // namespace

TPdfViewerForm::TPdfViewerForm(QWidget* owner) : QWidget(owner, Qt::Window) {
  setObjectName(QStringLiteral("PdfViewerForm"));
  Document = new QPdfDocument(this);
  {
#if defined(TALMIK7_ADDRESS_CHECKER)
    // The view's scroller registers a gesture recognizer that the widget
    // library never frees once the view goes away before the application
    // (16 bytes each time the manual's window is closed); the leak checker
    // is told not to count what the view's construction allocates.
    __lsan::ScopedDisabler librarysOwnLeak;
#endif
    View = new QPdfView(this);
  }
  View->setObjectName(QStringLiteral("PdfView"));
  View->setDocument(Document);
  View->setPageMode(QPdfView::PageMode::MultiPage);
  View->setZoomMode(QPdfView::ZoomMode::FitToWidth);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(View);
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) {
    resize(kFirstWidth, 700);
    return;
  }
  // Placed in the middle of the work area, so the whole window is on the screen.
  const QRect area = screen->availableGeometry();
  resize(std::min(kFirstWidth, static_cast<int>(area.width() * kWidthShare)),
         static_cast<int>(area.height() * kHeightShare));
  move(area.center() - rect().center());
}

TPdfViewerForm::~TPdfViewerForm() = default;

std::string TPdfViewerForm::Open(const std::string& path) {
  const QString file = QString::fromStdString(path);
  const QPdfDocument::Error error = Document->load(file);
  if (error != QPdfDocument::Error::None) return Reason(error);
  const QString title = Document->metaData(QPdfDocument::MetaDataField::Title).toString();
  setWindowTitle(title.isEmpty() ? QFileInfo(file).fileName() : title);
  return {};
}

void TPdfViewerForm::keyPressEvent(QKeyEvent* e) {
  // The view scrolls with the keys it knows and passes Escape on to here; a
  // dialog closes on the same key.
  if (e->matches(QKeySequence::Cancel)) {
    close();
    return;
  }
  QWidget::keyPressEvent(e);
}

int TPdfViewerForm::PageCount() const { return Document->pageCount(); }

std::string TPdfViewerForm::ShowDocument(const std::string& path) {
  auto* form = new TPdfViewerForm;
  form->setAttribute(Qt::WA_DeleteOnClose);
  if (std::string error = form->Open(path); !error.empty()) {
    delete form;
    return error;
  }
  form->show();
  form->raise();
  form->activateWindow();
  return {};
}

}  // namespace talmik7::shell
