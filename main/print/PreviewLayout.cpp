// The print preview's pages and frames: page geometry, one page in view and
// zoomed, navigation, the frame menu, the options that show and hide frames,
// Organize and the default arrangement.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QFontDialog>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPrinter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <algorithm>
#include <cmath>

#include "Resource.h"
#include "SettingsWrite.h"
#include "UserPrompt.h"
#include "gauges/FrameDraw.h"
#include "print/GotoDialog.h"
#include "print/PageOrientation.h"
#include "print/PreviewForm.h"
#include "print/PrinterAccess.h"
#include "print/SelectRunInfo.h"
#include "vcl/StringText.h"

namespace talmik7::print {

namespace {
// Frames keep this distance below the logos in the default arrangement.
constexpr int kLogoGap = 10;
// Pixels a frame sized to its run information has beyond it: its edges are
// rounded to the page's pixels once by the paper's mapping and once more
// whenever the page is scaled.
constexpr int kRoundingRoom = 2;
}  // namespace

// Device pixels of the printer's current page setup are the unit here, so the result has to be
// read again after any change of setup. A paper or page rectangle that comes back empty is treated
// like a missing printer.
TPrinterMetrics PrinterMetricsOf(TPrinterAccess& access) {
  // Output to a file needs no installed printer: a file name alone is enough for the real page to
  // be used.
  if (!access.Installed() && access.Printer().outputFileName().isEmpty()) return NoPrinterMetrics();
  QPrinter& printer = access.Printer();
  const QRect paper = printer.paperRect(QPrinter::DevicePixel).toRect();
  const QRect page = printer.pageRect(QPrinter::DevicePixel).toRect();
  if (paper.isEmpty() || page.isEmpty()) return NoPrinterMetrics();
  TPrinterMetrics m;
  m.DpiX = printer.logicalDpiX();
  m.DpiY = printer.logicalDpiY();
  m.PhysicalWidth = paper.width();
  m.PhysicalHeight = paper.height();
  m.MarginLeft = page.left() - paper.left();
  m.MarginTop = page.top() - paper.top();
  // The far margins are what the paper has left over. Paper 5100 wide with a page 4950 wide that
  // starts at 75 gives 5100 - 4950 - 75 = 75.
  m.MarginRight = m.PhysicalWidth - page.width() - m.MarginLeft;
  m.MarginBottom = m.PhysicalHeight - page.height() - m.MarginTop;
  return m;
}

// The printable rectangle is worked out once, from the size page 1 has at this moment, and given
// to both pages. It is therefore out of date as soon as the printer setup or the page size
// changes.
void TPreviewForm::UpdatePageGeometry() {
  Metrics = PrinterMetricsOf(printer_);
  PreviewPrintable = PreviewPrintableRect(Metrics, Pages[0]->size());
  for (TPreviewPanel* page : Pages) {
    page->PrintableRect = PreviewPrintable;
    page->update();
  }
}

void TPreviewForm::resizeEvent(QResizeEvent* e) {
  QDialog::resizeEvent(e);
  FormResize();
}

// Places the pages from Metrics, Zoom, CurrentPage and the one-or-two-page state, so callers
// change those first. A page that is not in view still gets the first place, which keeps its size
// and its frames in step for when it is shown.
void TPreviewForm::FormResize() {
  const bool two = TwoPagesShown();
  const TPagePlace place = PlacePages(ScrollBox->viewport()->size(), Metrics, Zoom, two);
  ScrollBox->widget()->resize(place.extent);
  for (int i = 0; i < PageCount; ++i)
    Pages[static_cast<std::size_t>(i)]->setGeometry(two && i == CurrentPage + 1 ? place.second : place.first);
  // The view goes back to the top left corner on each call; a caller that wants another position
  // sets it afterwards, as ZoomInExecute does.
  ScrollBox->horizontalScrollBar()->setValue(0);
  ScrollBox->verticalScrollBar()->setValue(0);
}

// The check mark is the only record of the two-page view. It has to be set before FormResize,
// ShowCurrentPages or LastCurrentPage is called, since they all ask here.
bool TPreviewForm::TwoPagesShown() const { return DoublePage->isChecked(); }

// An index counted from 0. With two pages in all it is 0 while both are shown, because the current
// page needs one after it, and 1 otherwise.
int TPreviewForm::LastCurrentPage() const { return TwoPagesShown() ? PageCount - 2 : PageCount - 1; }

void TPreviewForm::ShowCurrentPages() {
  for (int i = 0; i < PageCount; ++i)
    Pages[static_cast<std::size_t>(i)]->setVisible(i == CurrentPage || (TwoPagesShown() && i == CurrentPage + 1));
}

void TPreviewForm::ShowStatus() {
  StatusPage->setText(S(945, "Page") + QString(": %1").arg(CurrentPage + 1));
  StatusZoom->setText(S(942, "Zoom") + QString(" = %1%").arg(static_cast<int>(Zoom * 100)));
}

void TPreviewForm::NavEnable(bool prev, bool next) {
  Prev->setEnabled(prev);
  FirstPage->setEnabled(prev);
  Next->setEnabled(next);
  LastPage->setEnabled(next);
}

// The guard looks only at the page number, not at whether page 2 is in use; ShowNotesPage1Click
// disables the buttons for that case. Prev can be enabled outright, since the step has just left
// the first page.
void TPreviewForm::NextExecute() {
  if (CurrentPage >= LastCurrentPage()) return;
  ++CurrentPage;
  FormResize();
  ShowCurrentPages();
  NavEnable(true, CurrentPage < LastCurrentPage());
  ShowStatus();
}

void TPreviewForm::PrevExecute() {
  if (CurrentPage <= 0) return;
  --CurrentPage;
  FormResize();
  ShowCurrentPages();
  NavEnable(CurrentPage > 0, true);
  ShowStatus();
}

void TPreviewForm::FirstPageClick() {
  while (CurrentPage > 0) PrevExecute();
}

// Goes through NextExecute so that placement, visibility, buttons and status follow each step. The
// loop ends because every step raises CurrentPage by one.
void TPreviewForm::LastPageClick() {
  while (CurrentPage < LastCurrentPage()) NextExecute();
}

void TPreviewForm::DoublePageClick() {
  // A second page stands only for the run information.
  if (!RunInfoOnPage2()) return;
  // The current page must have a successor to stand beside it: from page 2 (index 1) this goes
  // back to index 0.
  CurrentPage = std::min(CurrentPage, PageCount - 2);
  DoublePage->setChecked(true);
  Zoom = 1.0;
  ScrollBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  ScrollBox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  FormResize();
  ShowCurrentPages();
  NavEnable(CurrentPage > 0, CurrentPage < LastCurrentPage());
  // Both pages are in view: nothing to zoom into and no page to go to.
  ZoomIn->setEnabled(false);
  ZoomOut->setEnabled(false);
  GotoPage->setEnabled(false);
  for (TFrameDraw2* f : {GraphFrame, Logo1Frame, Logo2Frame, RunInfoFrame}) f->SetActive(true);
  ShowStatus();
}

// DoublePageClick left Zoom at 1.0, so only ZoomIn is considered here and ZoomOut stays disabled
// on the way back from two pages. Checking the action comes first because the calls below read the
// view from the check marks.
void TPreviewForm::SinglePageClick() {
  SinglePage->setChecked(true);
  FormResize();
  ShowCurrentPages();
  NavEnable(CurrentPage > 0, RunInfoOnPage2() && CurrentPage < LastCurrentPage());
  GotoPage->setEnabled(RunInfoOnPage2());
  ZoomIn->setEnabled(Zoom < kMaxZoom);
  ShowStatus();
}

void TPreviewForm::GotoPageClick() {
  if (PageCount < 2 || !RunInfoOnPage2() || TwoPagesShown()) return;
  TGotoDialog dialog(CurrentPage + 1, PageCount, this);
  if (dialog.exec() != QDialog::Accepted) return;
  // The dialog counts pages from 1 and CurrentPage from 0, so an answer of 2 becomes index 1. The
  // clamp keeps the index in range, without which a loop below might never reach it.
  const int page = std::clamp(dialog.PageNumber, 1, PageCount) - 1;
  while (CurrentPage < page) NextExecute();
  while (CurrentPage > page) PrevExecute();
}

void TPreviewForm::ZoomInExecute() {
  if (Zoom >= 4.5 || TwoPagesShown()) return;
  // The point in the middle of the view stays there.
  QScrollArea& box = *ScrollBox;
  const QWidget* page = Pages[static_cast<std::size_t>(CurrentPage)];
  // The middle of the view as a point on the unzoomed page, taken before Zoom and the layout
  // change. A view 800 wide, scrolled by 200 at zoom 2 with the page at 0, gives (400 + 200) / 2 =
  // 300.
  const int cx =
      static_cast<int>((box.viewport()->width() / 2.0 + box.horizontalScrollBar()->value() - page->x()) / Zoom);
  const int cy =
      static_cast<int>((box.viewport()->height() / 2.0 + box.verticalScrollBar()->value() - page->y()) / Zoom);
  Zoom = ZoomInStep(Zoom);
  ZoomOut->setEnabled(true);
  ZoomIn->setEnabled(Zoom < kMaxZoom);
  box.setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  box.setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  FormResize();
  // Must follow FormResize, which resets the scroll bars and gives the page its new place. For the
  // point 300 at a zoom of 2.5 and a page at 0 the bar goes to 750 - 400 = 350.
  box.horizontalScrollBar()->setValue(static_cast<int>(cx * Zoom - box.viewport()->width() / 2.0 + page->x()));
  box.verticalScrollBar()->setValue(static_cast<int>(cy * Zoom - box.viewport()->height() / 2.0 + page->y()));
  ShowStatus();
}

// Unlike zooming in, this does not hold the middle of the view: FormResize leaves it at the top
// left corner. At 1.0 or below, the zoom is set to exactly 1.0 and the scroll bars are turned off.
void TPreviewForm::ZoomOutExecute() {
  Zoom = ZoomOutStep(Zoom);
  ZoomIn->setEnabled(true);
  if (Zoom <= 1.0) {
    Zoom = 1.0;
    ZoomOut->setEnabled(false);
    ScrollBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ScrollBox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  }
  FormResize();
  ShowStatus();
}

// Called once frames have been shown, hidden or moved between pages. Both pages are done, because
// a frame that changes page concerns the one it left as well as the one it joined.
void TPreviewForm::Rerecord() {
  for (TPreviewPanel* page : Pages) {
    page->ClearAll();
    page->Initialize();
  }
}

void TPreviewForm::ToggleFrame(QAction* item, TFrameDraw2* frame) {
  frame->setVisible(item->isChecked());
  if (frame != GraphFrame && frame->parentWidget() != Pages[0]) frame->setParent(Pages[0]);
  Rerecord();
}

void TPreviewForm::Refit(TFrameDraw2* frame, QSize picture) {
  const QSize size = KeepAspect(picture, frame->size());
  if (size != frame->size()) frame->resize(size);
}

void TPreviewForm::SetLogo(int which) {
  QFileDialog dialog(this, which == 1 ? S(933, "Set Logo 1") : S(935, "Set Logo 2"));
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilter(S(2272, "Logo Pictures") + " (*.bmp *.png *.jpg *.jpeg *.svg)");
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  const QString file = dialog.selectedFiles().front();
  TLogo& logo = which == 1 ? Logo1Picture : Logo2Picture;
  TFrameDraw2* frame = which == 1 ? Logo1Frame : Logo2Frame;
  // A failed load leaves the built-in logo in place, so the file name is cleared to match it.
  // Either way the picture may have a new shape, which is why the refit below runs in both cases.
  if (logo.Load(file)) {
    (which == 1 ? Logo1FileName : Logo2FileName) = file;
  } else {
    (which == 1 ? Logo1FileName : Logo2FileName).clear();
    platform::MessageBox(
        StrId(2264, "The logo could not be loaded; the built-in logo is used instead:") + "\n" + file.toStdString(),
        StrId(850, "Error"), platform::MB_OK | platform::MB_ICONERROR);
  }
  Refit(frame, logo.Size());
  frame->update();
  Pages[0]->RefreshSizes(frame);
}

// Grows the menu's frame in one direction within the printable area, with the other widgets on its
// page as obstacles. MenuFrame is a guarded pointer and may be null, in which case nothing
// happens.
void TPreviewForm::MaxFrame(bool horizontal) {
  if (!MenuFrame) return;
  auto* page = qobject_cast<TPreviewPanel*>(MenuFrame->parentWidget());
  if (!page) return;
  std::vector<QRect> others;
  // Only visible widgets count, so a hidden logo does not hold back the frame.
  for (QObject* child : page->children())
    if (auto* w = qobject_cast<QWidget*>(child); w && w != MenuFrame && w->isVisible()) others.push_back(w->geometry());
  MenuFrame->setGeometry(MaxFrameBand(MenuFrame->geometry(), others, PreviewPrintable, horizontal));
  page->RefreshSizes(MenuFrame);
}

void TPreviewForm::RunInfoFontClick() {
  bool ok = false;
  const QFont font = QFontDialog::getFont(&ok, RunInfoFont, this);
  if (ok) RunInfoFont = font;
  RunInfoChanged();
}

// On page 1 the frame keeps the size it was given and the text is only redrawn. On page 2 the new
// height is reported to the page after the resize, so that the page takes up the changed size.
void TPreviewForm::RunInfoChanged() {
  if (RunInfoOnPage2()) {
    RunInfoFrame->resize(RunInfoFrame->width(), MeasureRunInfo(RunInfoFrame->width()));
    Pages[1]->RefreshSizes(RunInfoFrame);
  }
  RunInfoFrame->update();
}

void TPreviewForm::SelectRunInfoClick() {
  TFormSelectRunInfo dialog(this);
  dialog.CheckBoxShowNotes->setChecked(ShowRunInfoNotes);
  dialog.CheckBoxShowMax->setChecked(ShowRunInfoMaxValues);
  dialog.CheckBoxShowTitles->setChecked(ShowRunInfoTitles);
  // Connected only after the boxes are set: a signal raised while they were being filled would
  // copy boxes not yet set back into the options. Changes apply while the dialog is open, and its
  // result is not looked at, so closing it undoes nothing.
  connect(&dialog, &TFormSelectRunInfo::SelectionChange, this, [this](TFormSelectRunInfo* d) {
    ShowRunInfoNotes = d->CheckBoxShowNotes->isChecked();
    ShowRunInfoMaxValues = d->CheckBoxShowMax->isChecked();
    ShowRunInfoTitles = d->CheckBoxShowTitles->isChecked();
    RunInfoChanged();
  });
  dialog.exec();
}

void TPreviewForm::FrameMouseUp(TFrameDraw2* frame, Qt::MouseButton button, QPoint at) {
  // The menu is shared by all frames, so entries hidden for the previous one are brought back
  // first.
  for (QAction* a : PopupMenuFrame->actions()) a->setVisible(true);
  if (frame != RunInfoFrame) {
    ActionRunInfoFont->setVisible(false);
    ActionSelectRunInfo->setVisible(false);
  }
  if (button != Qt::RightButton) return;
  // popup returns at once, before an entry is chosen, so the frame has to be remembered for the
  // actions that follow.
  MenuFrame = frame;
  PopupMenuFrame->popup(frame->mapToGlobal(at));
}

void TPreviewForm::PrinterOptionsClick() {
  if (!PrinterInstalled()) {
    QApplication::beep();
    platform::MessageBox(StrId(683, "No printer installed"), StrId(850, "Error"),
                         platform::MB_OK | platform::MB_ICONERROR);
    return;
  }
  // Settings are kept per orientation, so the arrangement is stored before the dialog can change
  // the orientation. This happens even if the dialog is then cancelled.
  SaveSettings();
  if (!printer_.SetupDialog(this)) return;
  if (!SettingsKey.isEmpty()) StoreOrientation(SettingsKey.toStdString(), printer_.Printer());
  // Metrics must be new before FormResize can give the pages their new shape. The arrangement for
  // the chosen orientation is loaded onto pages of that shape, and the second round takes the
  // printable rectangle from their final size.
  UpdatePageGeometry();
  FormResize();
  LoadSettings();
  UpdatePageGeometry();
  FormResize();
}

// The frame's parent is the only record of where the run information stands, so moving it between
// pages means changing its parent.
bool TPreviewForm::RunInfoOnPage2() const { return RunInfoFrame->parentWidget() == Pages[1]; }

void TPreviewForm::OrganizeClick() {
  // isVisibleTo asks whether a frame would show if page 1 did, so the answer holds while page 1
  // itself is out of view. A plain isVisible would then count its frames as hidden.
  const TStack s = OrganizeTops(PreviewPrintable, Logo1Frame->height(), Logo2Frame->height(), GraphFrame->height(),
                                !RunInfoOnPage2(), Logo1Frame->isVisibleTo(Pages[0]), Logo2Frame->isVisibleTo(Pages[0]),
                                GraphFrame->isVisibleTo(Pages[0]), !RunInfoFrame->isHidden());
  const auto place = [](TFrameDraw2* f, int top) {
    // A negative top means the frame has no place in the stack and stays where it is.
    if (top < 0) return;
    auto* page = static_cast<TPreviewPanel*>(f->parentWidget());
    f->move(CenterHorizontally(page->width(), f->width()), top);
    page->RefreshSizes(f);
  };
  place(Logo1Frame, s.logo1);
  place(Logo2Frame, s.logo2);
  place(GraphFrame, s.graph);
  place(RunInfoFrame, s.runInfo);
  UpdatePageGeometry();
}

// Sizes the frames from the top down, then lets OrganizeClick position them. Frames that are
// hidden take no room, and whether the graph and the run information are shown is left as it was.
void TPreviewForm::RestoreDefaults() {
  // The standard arrangement is made on one page.
  if (TwoPagesShown()) SinglePageClick();
  Logo1FileName.clear();
  Logo2FileName.clear();
  LockAspectRatio->setChecked(false);
  ShowLogo2->setChecked(false);
  Logo2Frame->hide();
  ShowLogo1->setChecked(true);
  Logo1Frame->show();
  const QRect& P = PreviewPrintable;
  for (auto [logo, frame] : {std::pair{&Logo1Picture, Logo1Frame}, std::pair{&Logo2Picture, Logo2Frame}}) {
    logo->LoadBuiltIn();
    const QSize size = logo->Size();
    // Each side is capped separately, which can distort the shape: a logo of 800 by 200 on a
    // printable width of 600 becomes 598 by 200. Refit then restores the proportions.
    frame->resize(std::min(size.width(), P.width() - 2), std::min(size.height(), P.height() - 2));
    Refit(frame, size);
  }
  RunInfoFont = QFont("Arial", 8);
  // V is the height still free, reduced by each shown frame and its gap. With 800 to start with
  // and a logo 90 high, 700 remain; a landscape graph takes 420 plus 10, leaving 270 for the run
  // information.
  int V = P.height();
  if (!Logo1Frame->isHidden()) V -= Logo1Frame->height() + kLogoGap;
  if (!Logo2Frame->isHidden()) V -= Logo2Frame->height() + kLogoGap;
  if (!GraphFrame->isHidden()) {
    GraphFrame->setParent(Pages[0]);
    // Qt hides a widget when its parent changes, so it has to be shown again.
    GraphFrame->show();
    const QSize pic = GraphPictureSize.isEmpty() ? QSize(4, 3) : GraphPictureSize;
    const bool landscape = Metrics.PhysicalWidth > Metrics.PhysicalHeight;
    // In landscape the height is scarce, so it is fixed first and the width follows from the
    // aspect. In portrait the width leads: a page 600 wide gives a 4:3 graph 540 by 405.
    if (landscape) {
      const int h = static_cast<int>(V * 0.6);
      GraphFrame->resize(std::min(RoundToInt(static_cast<double>(h) * pic.width() / pic.height()), P.width() - 2), h);
    } else {
      const int w = static_cast<int>(Pages[0]->width() * 0.9);
      GraphFrame->resize(w, static_cast<int>(static_cast<double>(w) * pic.height() / pic.width()));
    }
    V -= GraphFrame->height() + kLogoGap;
  }
  if (!RunInfoFrame->isHidden()) {
    // Back to page 1 first, since ShowNotesPage2Click returns early, without recording a place on
    // page 1, when the frame is already on page 2.
    ShowNotesPage1Click(false);
    const int h = MeasureRunInfo(P.width() - 2);
    RunInfoFrame->resize(P.width() - 2, h);
    if (V < h) {
      // Resized before the move because ShowNotesPage2Click records this geometry as the place to
      // return to. With 270 free, a text 300 high goes to page 2, while one 200 high stays and its
      // frame fills the 270.
      RunInfoFrame->resize(P.width() - 2, V);
      ShowNotesPage2Click(false);
    } else {
      RunInfoFrame->resize(P.width() - 2, V);
      ShowNotesPage1->setChecked(true);
    }
  }
  OrganizeClick();
  Rerecord();
}

// Undoes ShowNotesPage2Click, putting the frame back at the geometry recorded there. When the
// frame is on page 1 already, only the check mark is renewed and the choice is not marked as the
// operator's.
void TPreviewForm::ShowNotesPage1Click(bool byOperator) {
  if (!RunInfoOnPage2()) {
    ShowNotesPage1->setChecked(true);
    return;
  }
  if (byOperator) RunInfoPageChosen = true;
  for (TPreviewPanel* page : Pages) page->ClearAll();
  ShowNotesPage1->setChecked(true);
  RunInfoFrame->setParent(Pages[0]);
  RunInfoFrame->setGeometry(RunInfoPage1Rect);
  RunInfoFrame->show();
  Rerecord();
  // One page only: no choice between one and two.
  SinglePage->setChecked(true);
  SinglePage->setVisible(false);
  DoublePage->setVisible(false);
  // Page 2 is empty now, so the view must not remain on it.
  CurrentPage = 0;
  FormResize();
  ShowCurrentPages();
  NavEnable(false, false);
  GotoPage->setEnabled(false);
  ZoomIn->setEnabled(Zoom < kMaxZoom);
  ShowStatus();
}

void TPreviewForm::ShowNotesPage2Click(bool byOperator) {
  if (RunInfoOnPage2()) {
    ShowNotesPage2->setChecked(true);
    return;
  }
  if (byOperator) RunInfoPageChosen = true;
  // Taken before the frame changes parent and size; ShowNotesPage1Click restores it.
  RunInfoPage1Rect = RunInfoFrame->geometry();
  for (TPreviewPanel* page : Pages) page->ClearAll();
  ShowNotesPage2->setChecked(true);
  RunInfoFrame->setParent(Pages[1]);
  const QRect& P = Pages[1]->PrintableRect;
  // The frame spans the full printable width, and its height follows from the text laid out at
  // that width.
  RunInfoFrame->setGeometry(P.left(), P.top(), P.width(), MeasureRunInfo(P.width()));
  RunInfoFrame->show();
  NavEnable(CurrentPage > 0, CurrentPage < LastCurrentPage());
  // With both pages in view there is no page to go to.
  GotoPage->setEnabled(!TwoPagesShown());
  SinglePage->setVisible(true);
  DoublePage->setVisible(true);
  Rerecord();
  FormResize();
}

int TPreviewForm::MeasureRunInfo(int width) {
  // Laid out as it prints from a frame that wide, its height brought back
  // to the page, with room for the rounding of the frame's edges there.
  const QRect& P = PreviewPrintable;
  const QRect paper = Metrics.PaperArea();
  // Only the width matters here; the height of 1 and the lower bound on the width just keep the
  // rectangle from being empty.
  const QRect onPaper = FrameOnPaper(QRect(P.left(), P.top(), std::max(width, 1), 1), P, paper);
  const int height = RunInfoText(onPaper.width(), Metrics).Height();
  // Without a height on either side there is no scale, and a paper height of zero would be divided
  // by.
  if (paper.height() <= 0 || P.height() <= 0) return height;
  // Rounded up so that the last line is not cut off. If 6400 paper pixels stand for 800 on the
  // page, a text 1001 high comes to 125.1, so 126, and 128 with the extra room.
  return static_cast<int>(std::ceil(static_cast<double>(height) * P.height() / paper.height())) + kRoundingRoom;
}

}  // namespace talmik7::print
