// Where the frames of the print preview stand on its paper pages and where
// they land on paper: pure geometry over rectangles, so it is tested on its
// own. P is the printable area on the preview page (page-panel pixels).
#pragma once

#include <QPageLayout>
#include <QRect>
#include <QSize>
#include <QTransform>
#include <vector>

namespace talmik7::print {

// Rounds half away from zero.
int RoundToInt(double x);

// A printer's page in its device units.
struct TPrinterMetrics {
  int PhysicalWidth = 0, PhysicalHeight = 0;
  int DpiX = 0, DpiY = 0;
  int MarginLeft = 0, MarginTop = 0, MarginRight = 0, MarginBottom = 0;
  // The printable area on paper.
  QRect PrintableRect() const;
  // The printable area as a printer's painter has it: its corner at 0, 0.
  QRect PaperArea() const;
  bool operator==(const TPrinterMetrics&) const = default;
};

// Without a printer the preview shows a letter page at 600 dots per inch.
TPrinterMetrics NoPrinterMetrics();
// The same page for a printer that has none of its own (printing to a PDF
// file without a printer installed), so that the printout is the page the
// preview showed.
QPageLayout NoPrinterPageLayout();

// The printable area on a preview page of `page` pixels that stands for the
// whole paper page.
QRect PreviewPrintableRect(const TPrinterMetrics& m, QSize page);

// A frame sized to the picture's aspect inside P and centred there.
QRect FitToPrintableArea(QSize picture, const QRect& P);

// The aspect lock: the frame's new size, one side changed when its aspect
// differs from the picture's by more than 2 %.
QSize KeepAspect(QSize picture, QSize frame);

// The left edge that centres a frame on a page.
int CenterHorizontally(int pageWidth, int frameWidth);

// A rectangle of a preview page `from` pixels large on one `to` pixels large:
// each edge at the same share of the page. As it is without a `from`.
QRect ScaleToPage(const QRect& r, QSize from, QSize to);

// A stored rectangle given to a frame, kept inside P and at least 10 pixels.
QRect ApplyFrameRect(const QRect& stored, const QRect& P);

// Maximise Frame Width (horizontal) or Height: the band from the printable
// edge (1 pixel inside) to 5 pixels before the nearest other frame on each
// side that shares the frame's band.
QRect MaxFrameBand(const QRect& frame, const std::vector<QRect>& others, const QRect& P, bool horizontal);

// A preview rectangle on paper, relative to the printable area's corner
// (where a printer's painter starts): the graph, the logos and the run
// information all take this one mapping.
QRect FrameOnPaper(const QRect& frame, const QRect& previewPrintable, const QRect& paperPrintable);

// The inverse of FrameOnPaper for drawing: paper coordinates (relative to the
// printable area's corner) to the preview frame's own, so that the frame
// shows the picture the paper gets, scaled.
QTransform PaperToFrame(const QRect& frame, const QRect& previewPrintable, const QRect& paperPrintable);

// Lines on paper: a hundredth of an inch wide, at least one dot.
int PaperPenWidth(const TPrinterMetrics& m);

// The zoom steps: in by half as much again up to 5, out by two thirds down
// to 1.
double ZoomInStep(double zoom);
double ZoomOutStep(double zoom);
inline constexpr double kMaxZoom = 5.0;

// Where a page of the paper's aspect stands in a view: one page centred and
// zoomed, or two side by side, each of the paper's aspect as large as both
// fit with a gap between them.
struct TPagePlace {
  QRect first, second;  // second: empty with one page
  QSize extent;         // the area the pages are centred in
};
TPagePlace PlacePages(QSize view, const TPrinterMetrics& m, double zoom, bool twoPages);

// Organize: the tops of the shown frames stacked from P's top (logo 1, logo
// 2, graph, run information on page 1), a hundredth of P's height apart
// before the graph and the run information. -1 for a hidden frame.
struct TStack {
  int logo1 = -1, logo2 = -1, graph = -1, runInfo = -1;
};
TStack OrganizeTops(const QRect& P, int logo1Height, int logo2Height, int graphHeight, bool runInfoOnPage1,
                    bool showLogo1, bool showLogo2, bool showGraph, bool showRunInfo);

}  // namespace talmik7::print
