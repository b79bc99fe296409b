// The print preview on paper: the run information drawn as text, its line
// height measured on the printer, and the printing of the pages with the
// abort dialog's progress and Cancel.
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPrinter>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string_view>

#include "FileOps.h"
#include "Resource.h"
#include "UserPrompt.h"
#include "gauges/FrameDraw.h"
#include "graph/drawing/GraphPage.h"
#include "print/PreviewForm.h"
#include "print/PrintBitmaps.h"
#include "print/PrinterAccess.h"
#include "vcl/AbortDialog.h"

namespace talmik7::print {

namespace {

// The text is kept this far (in screen pixels at 96 dots per inch) inside the
// frame's right edge.
constexpr int kRunInfoInset = 32;
// Logos go to the printer in this many bands, each a step of the progress.
constexpr int kLogoBands = 8;
// Without a printer the line height is measured at 600 dpi, the resolution
// the preview's US Letter page is laid out at.
constexpr int kNoPrinterDpi = 600;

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

void TPreviewForm::MeasureLineHeight() {
  // On the printer's own resolution, without starting a job.
  QImage letter(1, 1, QImage::Format_RGB32);
  letter.setDotsPerMeterX(static_cast<int>(kNoPrinterDpi / 0.0254 + 0.5));
  letter.setDotsPerMeterY(static_cast<int>(kNoPrinterDpi / 0.0254 + 0.5));
  const bool printer = Metrics != NoPrinterMetrics();
  const QPaintDevice* device = printer ? static_cast<QPaintDevice*>(&printer_.Printer()) : &letter;
  const int h = QFontMetrics(RunInfoFont, device).height();
  LineHeightRatio = Metrics.PhysicalHeight > 0 ? static_cast<float>(h) / Metrics.PhysicalHeight : 1.0f;
}

int TPreviewForm::DrawRunInfo(QPainter& p, const QRect& area, bool paper) {
  if (!Graph || !p.isActive()) return 0;
  p.save();
  const double dpiScale = p.device()->logicalDpiX() / 96.0;
  int width = area.width() - static_cast<int>(kRunInfoInset * dpiScale);
  if (width <= 0) width = std::max(1, area.width());
  QFont font = RunInfoFont;
  if (!paper && LineHeightRatio < 0.25f) {
    // The page's share of the printer's line: what prints is what shows.
    const int pageHeight = RunInfoFrame->parentWidget() ? RunInfoFrame->parentWidget()->height() : Pages[0]->height();
    const int line = static_cast<int>(pageHeight * LineHeightRatio + 1);
    const int natural = QFontMetrics(font, p.device()).height();
    font.setPixelSize(
        std::max(1, static_cast<int>(QFontInfo(font).pixelSize() * static_cast<double>(line) / std::max(1, natural))));
  }
  p.setFont(font);
  const QFontMetrics fm(font, p.device());
  const int t = fm.height();
  const int x = area.left(), left = static_cast<int>(x + 1.5 * t);
  int y = area.top(), total = 0;
  for (int d = 0; d < Runs.Headings.size(); ++d) {
    const auto ud = static_cast<std::size_t>(d);
    const QColor colour = Runs.Colors.empty() ? QColor(Qt::black) : Runs.Colors[std::min(ud, Runs.Colors.size() - 1)];
    p.setPen(colour);
    if (ud < Runs.Images.size() && !Runs.Images[ud].isNull()) p.drawImage(QRect(x, y, t, t), Runs.Images[ud]);
    QStringList texts{Runs.Headings[d]};
    const auto at = [d](const QStringList& list) { return d < list.size() ? list[d] : QString(); };
    if (ShowRunInfoTitles) texts << at(Runs.Titles);
    if (ShowRunInfoMaxValues) texts << at(Runs.MaxValues);
    if (ShowRunInfoNotes) texts << at(Runs.Notes);
    for (const QString& raw : texts) {
      const QString text = raw.trimmed();
      if (text.isEmpty()) continue;
      const QRect box = p.boundingRect(QRect(left, y, width, INT_MAX / 4), Qt::TextWordWrap, text);
      p.drawText(QRect(left, y, width, box.height()), Qt::TextWordWrap, text);
      y += box.height();
      total += box.height();
    }
    y += t / 2;
    total += t / 2;
  }
  p.restore();
  return total;
}

void TPreviewForm::PrintNowExecute() {
  // Without a printer the dialog still offers a PDF file.
  if (!printer_.PrintDialog(this)) {
    MeasureLineHeight();
    return;
  }
  MeasureLineHeight();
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
  const QRect paper(0, 0, m.PhysicalWidth - m.MarginLeft - m.MarginRight,
                    m.PhysicalHeight - m.MarginTop - m.MarginBottom);
  const int thickness = std::max(1, std::max(printer.logicalDpiX(), printer.logicalDpiY()) / 100);
  shell::TAbortDialog dialog(this);
  dialog.setWindowTitle(QString::fromStdString(StrId(2274, "Printing")));
  dialog.show();
  shell::TAbortDialog* handle = &dialog;
  const int logos = (Logo1Frame->isVisibleTo(Pages[0]) ? 1 : 0) + (Logo2Frame->isVisibleTo(Pages[0]) ? 1 : 0);
  const std::uint32_t total = static_cast<std::uint32_t>(2 + logos * kLogoBands);
  std::uint32_t done = 0;
  bool go = shell::PrintProgress(done, total, &handle);
  if (go && GraphFrame->isVisibleTo(Pages[0]) && Graph && Model)
    TGraphPage(*Graph, *Model).Draw(painter, FrameOnPaper(GraphFrame->geometry(), PreviewPrintable, paper), thickness);
  go = go && shell::PrintProgress(++done, total, &handle);
  bool failed = false;
  for (auto [logo, frame] : {std::pair{&Logo1Picture, Logo1Frame}, std::pair{&Logo2Picture, Logo2Frame}}) {
    if (!go || failed || !frame->isVisibleTo(Pages[0])) continue;
    const std::optional<TDib> dib = BitmapToDib(logo->Raster(frame->size()));
    if (!dib) {
      failed = true;
      break;
    }
    const QImage picture = logo->Raster(frame->size());
    const QRect dest = FrameOnPaper(frame->geometry(), PreviewPrintable, paper);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (int band = 0; band < kLogoBands && go; ++band) {
      const int top = picture.height() * band / kLogoBands, bottom = picture.height() * (band + 1) / kLogoBands;
      const int dTop = dest.top() + dest.height() * band / kLogoBands;
      const int dBottom = dest.top() + dest.height() * (band + 1) / kLogoBands;
      painter.drawImage(QRect(dest.left(), dTop, dest.width(), dBottom - dTop), picture,
                        QRect(0, top, picture.width(), bottom - top));
      go = shell::PrintProgress(++done, total, &handle);
    }
  }
  if (go && !failed && RunInfoFrame->isVisibleTo(RunInfoFrame->parentWidget())) {
    if (RunInfoOnPage2()) printer.newPage();
    const QRect dest =
        FrameOnPaper(RunInfoFrame->geometry(), RunInfoOnPage2() ? Pages[1]->PrintableRect : PreviewPrintable, paper);
    DrawRunInfo(painter, dest, true);
    go = shell::PrintProgress(++done, total, &handle);
  }
  bool written = false;
  if (go && !failed) {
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
    if (!written && go && !failed)
      Error(StrId(2273, "The printout could not be written:") + "\n" + target.toStdString() +
            (err ? "\n" + std::string(std::strerror(err)) : std::string()));
  }
  if (failed)
    Error(StrId(2261, "Bitmap load error"));
  else if (!go)
    platform::MessageBox(StrId(2262, "User abort or other error!"), StrId(2274, "Printing"));
  return written;
}

}  // namespace talmik7::print
