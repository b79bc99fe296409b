// The print preview: one or two paper pages of the graph screen's printout.
// Page 1 carries four frames the operator moves and sizes with the mouse or
// with the frame menu (right button): the graph, logo 1, logo 2 and the run
// information, which may instead stand alone on page 2. The printout places
// every frame on paper where it stands on the preview page, at the printer's
// resolution; each frame of the preview shows what its place on paper gets,
// drawn in the paper's pixels and scaled to the page, so that the preview
// shows what prints in any view and at any size of the window. The
// arrangement, the logos and the run-information font are kept per
// orientation under the preview's settings key.
#pragma once

#include <QDialog>
#include <QFont>
#include <QImage>
#include <QPointer>
#include <QStringList>
#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "gauges/ResizerPanel.h"
#include "graph/drawing/GraphPageView.h"
#include "print/PrintLayout.h"
#include "print/RunInfoText.h"

class QAction;
class QLabel;
class QMenu;
class QScrollArea;
class QSvgRenderer;
class QToolBar;
class QToolButton;

namespace talmik7 {
class TFrameDraw2;
class TGphData;
}  // namespace talmik7

namespace talmik7::print {

class TPrinterAccess;

// The printer's page in device units; a US Letter page without a printer.
TPrinterMetrics PrinterMetricsOf(TPrinterAccess& access);

// One paper page: its frames scale with it; the printable area is outlined.
class TPreviewPanel : public TResizerPanel {
  Q_OBJECT
 public:
  explicit TPreviewPanel(QWidget* owner);
  QRect PrintableRect;
  // Runs before the frames are scaled to a new size.
  std::function<void()> OnSized;
  void WMSize(int clientWidth, int clientHeight) override;

 protected:
  void paintEvent(QPaintEvent* e) override;
};

// A logo: a picture file (BMP, PNG, JPEG or SVG) or the built-in logo.
class TLogo {
 public:
  TLogo();
  ~TLogo();
  // Loads the file; false (and the built-in logo) when it cannot be used.
  bool Load(const QString& file);
  void LoadBuiltIn();
  QSize Size() const;
  // The picture stretched over `r`: an SVG as its outlines, a bitmap
  // scaled by the painter from its own pixels.
  void Paint(QPainter& p, const QRectF& r) const;

 private:
  QImage image_;
  std::unique_ptr<QSvgRenderer> svg_;
};

class TPreviewForm : public QDialog {
  Q_OBJECT

 public:
  TPreviewForm(TPrinterAccess& printer, QWidget* owner);
  ~TPreviewForm() override;

  // ---- what the printout builder hands over ----
  // What the page takes of the graph's view and the runs it shows (its
  // page's model): drawn when both are set.
  std::optional<TGraphPageView> Graph;
  TGphData* Model = nullptr;
  QSize GraphPictureSize;  // the graph's aspect
  TRunTexts Runs;
  QString SettingsKey;
  bool SaveOnClose = false;

  // ---- the run information and the logos ----
  bool ShowRunInfoNotes = true, ShowRunInfoTitles = true, ShowRunInfoMaxValues = true;
  bool RunInfoPageChosen = false;
  QFont RunInfoFont;
  QString Logo1FileName, Logo2FileName;
  TLogo Logo1Picture, Logo2Picture;

  // ---- pages ----
  TPrinterMetrics Metrics;
  QRect PreviewPrintable;
  std::array<TPreviewPanel*, 2> Pages{};
  static constexpr int PageCount = 2;
  int CurrentPage = 0;
  double Zoom = 1.0;
  TFrameDraw2 *GraphFrame, *Logo1Frame, *Logo2Frame, *RunInfoFrame;
  QRect RunInfoPage1Rect;

  // ---- the window's controls ----
  QToolBar* ToolBar;
  QAction *PrintNow, *Prev, *Next, *ZoomIn, *ZoomOut, *CloseForm, *LockAspectRatio, *Options;
  // One page or two side by side; offered while the run information stands
  // on a page of its own.
  QAction *SinglePage, *DoublePage;
  QMenu* OptionsMenu;
  QAction *ShowLogo1, *SetLogo1, *ShowLogo2, *SetLogo2, *ShowGraph, *ShowNotesPage1, *ShowNotesPage2, *SelectRunInfo,
      *Organize, *RestoreDefaults1, *PrinterOptions1;
  QMenu* PopupMenuFrame;
  QAction *ActionCenterFrame, *ActionSendFrameToBack, *ActionBringFrameToFront, *ActionMaxFrameHeight,
      *ActionMaxFrameWidth, *ActionRunInfoFont, *ActionSelectRunInfo;
  QToolButton *FirstPage, *LastPage, *GotoPage;
  QLabel *StatusPage, *StatusZoom;
  QScrollArea* ScrollBox;

  // ---- operations ----
  bool PrinterInstalled() const;
  // Prints with the print dialog first (no printer: its message).
  void PrintNowExecute();
  // Prints the pages as they stand; false when nothing was printed.
  bool PrintPages();
  // The run information laid out `width` pixels wide on the paper `m`.
  TRunInfoText RunInfoText(int width, const TPrinterMetrics& m) const;
  void UpdatePageGeometry();
  void FormResize();
  void NextExecute();
  void PrevExecute();
  void FirstPageClick();
  void LastPageClick();
  // The current page and the next side by side, unzoomed.
  void DoublePageClick();
  void SinglePageClick();
  bool TwoPagesShown() const;
  // Asks for a page number (1 to the last page) and shows that page.
  void GotoPageClick();
  void ZoomInExecute();
  void ZoomOutExecute();
  void OrganizeClick();
  void RestoreDefaults();
  // The run information onto page 1 or 2; `byOperator` marks the choice to
  // be kept.
  void ShowNotesPage1Click(bool byOperator);
  void ShowNotesPage2Click(bool byOperator);
  bool RunInfoOnPage2() const;
  void LoadSettings();
  void SaveSettings();
  // The frame the frame menu acts on.
  QPointer<TFrameDraw2> MenuFrame;

 protected:
  void showEvent(QShowEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void done(int r) override;

 private:
  void BuildControls();
  TFrameDraw2* MakeFrame(const char* name);
  void FormShow();
  void ShowStatus();
  void NavEnable(bool prev, bool next);
  // The last page that can be the current one (one before the last with two shown).
  int LastCurrentPage() const;
  // The current page shown, and the next one with two pages; the others hidden.
  void ShowCurrentPages();
  void SetLogo(int which);
  void ToggleFrame(QAction* item, TFrameDraw2* frame);
  void PrinterOptionsClick();
  void SelectRunInfoClick();
  void MaxFrame(bool horizontal);
  void RunInfoFontClick();
  // After a change of what the run information shows or its font: on a page
  // of its own its frame takes the height of its text, which prints whole.
  void RunInfoChanged();
  void Refit(TFrameDraw2* frame, QSize picture);
  void FrameMouseUp(TFrameDraw2* frame, Qt::MouseButton button, QPoint at);
  // The three frames of page 1 and the run information as page 1 records them.
  void Rerecord();
  // The height on the preview page of the run information in a frame
  // `width` pixels wide there.
  int MeasureRunInfo(int width);
  // The printable area of the page a frame stands on.
  const QRect& PrintableOf(const QWidget* frame) const;
  // What a frame prints, drawn into `dest` of the paper `m` (its pixels),
  // its lines `penWidth` pixels wide.
  void PaintOnPaper(QPainter& p, const TFrameDraw2* frame, const QRect& dest, const TPrinterMetrics& m, int penWidth);
  // A frame's OnPaint: what it prints, scaled to the frame.
  void PaintAsPrinted(TFrameDraw2* frame);

  TPrinterAccess& printer_;
  bool shown_ = false;
  bool saved_ = false;
};

}  // namespace talmik7::print
