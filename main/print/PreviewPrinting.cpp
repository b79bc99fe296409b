// The print preview on paper: what each frame prints, drawn on paper or
// scaled onto the preview's page, and the printing of the pages with the
// abort dialog's progress and Cancel.
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPrinter>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <string_view>

#include "FileOps.h"
#include "Resource.h"
#include "UserPrompt.h"
#include "gauges/FrameDraw.h"
#include "graph/drawing/GraphPage.h"
#include "print/PreviewForm.h"
#include "print/PrinterAccess.h"
#include "vcl/AbortDialog.h"

namespace talmik7::print {

namespace {

// A printout file is an ordinary document: the user's umask decides who reads it.
constexpr mode_t kPrintoutMode = 0666;

// A PDF file that was written to its end: its header, and its end-of-file
// marker last (only line ends may follow it).
bool WholePdf(std::string_view bytes) {
  if (!bytes.starts_with("%PDF-")) return false;
  while (!bytes.empty() && (bytes.back() == '\n' || bytes.back() == '\r')) bytes.remove_suffix(1);
  return bytes.ends_with("%%EOF");
}

void Error(const std::string& text) {
  platform::MessageBox(text, StrId(850, "Error"), platform::MB_OK | platform::MB_ICONERROR);
}

}  // namespace

TRunInfoText TPreviewForm::RunInfoText(int width, const TPrinterMetrics& m) const {
  return TRunInfoText(Runs, {ShowRunInfoTitles, ShowRunInfoMaxValues, ShowRunInfoNotes}, RunInfoFont, m.DpiX, m.DpiY,
                      width);
}

const QRect& TPreviewForm::PrintableOf(const QWidget* frame) const {
  for (const TPreviewPanel* page : Pages)
    if (frame->parentWidget() == page) return page->PrintableRect;
  return PreviewPrintable;
}

void TPreviewForm::PaintOnPaper(QPainter& p, const TFrameDraw2* frame, const QRect& dest, const TPrinterMetrics& m,
                                int penWidth) {
  if (frame == GraphFrame) {
    if (Graph && Model) TGraphPage(*Graph, *Model).Draw(p, dest, penWidth, m.DpiY);
  } else if (frame == RunInfoFrame) {
    // What does not fit the frame is left out on paper as on the page.
    p.save();
    p.setClipRect(dest, Qt::IntersectClip);
    RunInfoText(dest.width(), m).Draw(p, dest.topLeft());
    p.restore();
  } else {
    // The picture itself, scaled by the painter: the built-in logo and an
    // SVG file as their outlines, a bitmap from its own pixels.
    (frame == Logo1Frame ? Logo1Picture : Logo2Picture).Paint(p, dest);
  }
}

void TPreviewForm::PaintAsPrinted(TFrameDraw2* frame) {
  QPainter* p = frame->Canvas();
  if (!p) return;
  const QRect& P = PrintableOf(frame);
  const QRect paper = Metrics.PaperArea();
  p->save();
  p->setRenderHint(QPainter::SmoothPixmapTransform);
  p->setTransform(PaperToFrame(frame->geometry(), P, paper), true);
  // Lines about a pixel of the page wide where the paper's are thinner: those
  // would fall between the page's pixels.
  const int pixel = P.width() > 0 ? static_cast<int>(static_cast<double>(paper.width()) / P.width()) : 1;
  PaintOnPaper(*p, frame, FrameOnPaper(frame->geometry(), P, paper), Metrics, std::max(PaperPenWidth(Metrics), pixel));
  p->restore();
}

void TPreviewForm::PrintNowExecute() {
  // Without a printer the dialog still offers a PDF file.
  if (!printer_.PrintDialog(this)) return;
  UpdatePageGeometry();
  FormResize();
  PrintPages();
}

bool TPreviewForm::PrintPages() {
  if (!Graph && Runs.Headings.isEmpty()) return false;
  QPrinter& printer = printer_.Printer();
  if (printer.printerState() == QPrinter::Active) {
    platform::MessageBox(StrId(2260, "Already printing... Please try again later!"), StrId(2274, "Printing"));
    return false;
  }
  if (Pages[0]->width() <= 0 || Pages[0]->height() <= 0) return false;
  // A file is written under another name and takes its own only when whole.
  const QString target = printer.outputFormat() == QPrinter::PdfFormat ? printer.outputFileName() : QString();
  const QString partial = target.isEmpty() ? QString() : target + ".partial";
  if (!partial.isEmpty()) printer.setOutputFileName(partial);
  const auto restoreName = [&] {
    if (!target.isEmpty()) printer.setOutputFileName(target);
  };
  QPainter painter;
  if (!painter.begin(&printer)) {
    restoreName();
    QFile::remove(partial);
    Error(StrId(2273, "The printout could not be written:") + "\n" +
          (target.isEmpty() ? printer.printerName() : target).toStdString());
    return false;
  }
  const TPrinterMetrics m = PrinterMetricsOf(printer_);
  const QRect paper = m.PaperArea();
  shell::TAbortDialog dialog(this);
  dialog.setWindowTitle(QString::fromStdString(StrId(2274, "Printing")));
  dialog.show();
  shell::TAbortDialog* handle = &dialog;
  const int logos = (Logo1Frame->isVisibleTo(Pages[0]) ? 1 : 0) + (Logo2Frame->isVisibleTo(Pages[0]) ? 1 : 0);
  const std::uint32_t total = static_cast<std::uint32_t>(2 + logos);
  std::uint32_t done = 0;
  bool go = shell::PrintProgress(done, total, &handle);
  if (go && GraphFrame->isVisibleTo(Pages[0]))
    PaintOnPaper(painter, GraphFrame, FrameOnPaper(GraphFrame->geometry(), PreviewPrintable, paper), m,
                 PaperPenWidth(m));
  go = go && shell::PrintProgress(++done, total, &handle);
  // Each logo as the preview draws it: its outlines, or its bitmap scaled
  // once by the printer, never a picture of the paper's pixels.
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  for (TFrameDraw2* frame : {Logo1Frame, Logo2Frame}) {
    if (!go || !frame->isVisibleTo(Pages[0])) continue;
    PaintOnPaper(painter, frame, FrameOnPaper(frame->geometry(), PreviewPrintable, paper), m, PaperPenWidth(m));
    go = shell::PrintProgress(++done, total, &handle);
  }
  if (go && RunInfoFrame->isVisibleTo(RunInfoFrame->parentWidget())) {
    if (RunInfoOnPage2()) printer.newPage();
    PaintOnPaper(painter, RunInfoFrame, FrameOnPaper(RunInfoFrame->geometry(), PrintableOf(RunInfoFrame), paper), m,
                 PaperPenWidth(m));
    go = shell::PrintProgress(++done, total, &handle);
  }
  bool written = false;
  if (go) {
    written = painter.end();
  } else {
    printer.abort();
    painter.end();
  }
  dialog.hide();
  restoreName();
  if (!partial.isEmpty()) {
    // The PDF writer does not notice a full medium: the file is checked to be
    // whole before it replaces the earlier printout, through the file layer.
    int err = 0;
    if (written) {
      std::string bytes;
      err = platform::ReadWholeFile(partial.toStdString(), bytes);
      if (!err && !WholePdf(bytes)) err = ENOSPC;
      if (!err) err = platform::ReplaceFile(target.toStdString(), bytes.data(), bytes.size(), kPrintoutMode);
      written = err == 0;
    }
    QFile::remove(partial);
    if (!written && go)
      Error(StrId(2273, "The printout could not be written:") + "\n" + target.toStdString() +
            (err ? "\n" + std::string(std::strerror(err)) : std::string()));
  }
  if (!go) platform::MessageBox(StrId(2262, "User abort or other error!"), StrId(2274, "Printing"));
  return written;
}

}  // namespace talmik7::print
