/*
 * Builds the print preview window: two white pages inside a scroll area, with movable frames for
 * the graph, two logos and the run information. The constructor creates every control once through
 * BuildControls, while the work that needs the real window size waits for the first show event,
 * which runs FormShow. FormShow places the window, lays out the pages, fits the picture frames and
 * then loads the stored settings over those defaults. The logos hold either a vector or a bitmap
 * picture, and their sizes decide the shape of their frames. SettingsKey and GraphPictureSize are
 * read in FormShow, so the caller sets them before showing the form.
 */
#include "print/PreviewForm.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPrinter>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSvgRenderer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "Resource.h"
#include "UserPrompt.h"
#include "gauges/FrameDraw.h"
#include "print/PageOrientation.h"
#include "print/PreviewSettings.h"
#include "print/PrintBitmaps.h"
#include "print/PrinterAccess.h"
#include "print/SelectRunInfo.h"
#include "vcl/Pictures.h"
#include "vcl/StringText.h"

namespace talmik7::print {

namespace {

// Hints stand nine blanks in, as the tool bar shows them.
QString Hint(int id, const char* english) { return QString(9, ' ') + S(id, english); }

// Frames of the preview have a three-pixel band to grab.
constexpr int kFrameBorder = 3;

}  // namespace

// ---------------------------------------------------------------------------
// Pages and logos.

TPreviewPanel::TPreviewPanel(QWidget* owner) : TResizerPanel(owner) {
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::white);
  setPalette(pal);
  SetActive(true);
  // Until the form works out a printable area, the whole panel counts as printable.
  PrintableRect = rect();
}

void TPreviewPanel::WMSize(int clientWidth, int clientHeight) {
  // The callback runs before the base class handles the new size, so the form's UpdatePageGeometry
  // has finished by then. It may be empty: a panel can be resized before the form attaches its
  // handler.
  if (OnSized) OnSized();
  TResizerPanel::WMSize(clientWidth, clientHeight);
}

void TPreviewPanel::paintEvent(QPaintEvent* e) {
  TResizerPanel::paintEvent(e);
  QPainter p(this);
  // The fill covers whatever the base class painted, so the page shows only white paper and the
  // dashed border of the printable area. The frames are child widgets and are painted on top
  // afterwards.
  p.fillRect(rect(), Qt::white);
  p.setPen(QPen(Qt::black, 1, Qt::DashLine));
  p.drawRect(PrintableRect);
}

// Starting from the built-in picture means Size and Paint have something to work with before any
// file is loaded.
TLogo::TLogo() { LoadBuiltIn(); }
TLogo::~TLogo() = default;

// Exactly one of the two pictures is in use: svg_ when it is set, otherwise image_. Each path that
// changes the logo sets one and clears the other, because Size and Paint test svg_ alone.
void TLogo::LoadBuiltIn() {
  image_ = QImage();
  svg_ = std::make_unique<QSvgRenderer>(BuiltInPicture(TBuiltInPicture::Logo));
}

// Picks the reader by the file's extension, ignoring case. The current logo is replaced whether or
// not the load succeeds: an unknown extension, an unreadable file or a bad picture brings back the
// built-in logo and returns false.
bool TLogo::Load(const QString& file) {
  const QString ext = QFileInfo(file).suffix().toLower();
  if (ext == "svg") {
    auto svg = std::make_unique<QSvgRenderer>(file);
    // A drawing without a default size is refused, since Size would then give the frame fitting no
    // proportions to work with.
    if (svg->isValid() && !svg->defaultSize().isEmpty()) {
      svg_ = std::move(svg);
      image_ = QImage();
      return true;
    }
  } else if (ext == "bmp" || ext == "png" || ext == "jpg" || ext == "jpeg") {
    QFile f(file);
    if (f.open(QIODevice::ReadOnly)) {
      // The file is read once, so the size check and the decoder see the same bytes.
      const QByteArray bytes = f.readAll();
      // A bitmap is taken only when every size in it fits the bytes present.
      const bool sound = ext != "bmp" || ReadDibFromStream(bytes).has_value();
      QImage img;
      if (sound && img.loadFromData(bytes) && !img.isNull()) {
        image_ = img;
        svg_.reset();
        return true;
      }
    }
  }
  LoadBuiltIn();
  return false;
}

// Drawing units for a vector logo, pixels for a bitmap. FormShow and the aspect lock pass it on to
// shape the frames.
QSize TLogo::Size() const { return svg_ ? svg_->defaultSize() : image_.size(); }

void TLogo::Paint(QPainter& p, const QRectF& r) const {
  if (svg_)
    svg_->render(&p, r);
  else
    p.drawImage(r, image_);
}

// ---------------------------------------------------------------------------
// The form.

TPreviewForm::TPreviewForm(TPrinterAccess& printer, QWidget* owner) : QDialog(owner), printer_(printer) {
  setObjectName("PreviewForm");
  setWindowTitle(S(788, "Print Preview"));
  // A provisional size; FormShow replaces it with the stored place or a share of the screen.
  resize(800, 570);
  RunInfoFont = QFont("Arial", 8);
  Metrics = NoPrinterMetrics();
  BuildControls();
}

TPreviewForm::~TPreviewForm() = default;

// Creates one frame on the first page with the behaviour all four share. Pages[0] must exist
// already, so BuildControls makes the pages first.
TFrameDraw2* TPreviewForm::MakeFrame(const char* name) {
  auto* f = new TFrameDraw2(Pages[0]);
  f->setObjectName(name);
  f->SetFullBorder(true);
  f->SetFullCaption(true);
  f->SetBorderWidth(kFrameBorder);
  // Paper white, whatever the page's palette.
  f->SetParentColor(false);
  f->SetColor(clWhite);
  f->SetPopupMenu(nullptr);
  f->OnMove = [this](QObject* s) { Pages[0]->RefreshSizes(static_cast<QWidget*>(s)); };
  // The parent is looked up at each resize rather than captured, so a frame that was moved to
  // another page refreshes the page it now stands on. A frame without a parent, or on some other
  // widget, is skipped.
  f->OnResize = [](QObject* s) {
    if (auto* w = qobject_cast<QWidget*>(s); w && w->parentWidget()) {
      if (auto* page = qobject_cast<TPreviewPanel*>(w->parentWidget())) page->RefreshSizes(w);
    }
  };
  f->OnMouseUp = [this, f](QObject*, Qt::MouseButton b, TShiftState, int x, int y) {
    FrameMouseUp(f, b, QPoint(x, y));
  };
  f->OnPaint = [this, f](QObject*) { PaintAsPrinted(f); };
  // With this policy Qt delivers right clicks as plain mouse events and does not pass a context
  // menu request on to the page, so OnMouseUp sees the right button too.
  f->setContextMenuPolicy(Qt::PreventContextMenu);
  return f;
}

// Order matters here: the tool bar needs its actions before a button can be looked up, the frames
// need the pages, and the bottom row reuses Prev and Next. Handlers are connected last, to
// triggered and clicked, which setChecked does not emit, so checking an action from code never
// runs its handler.
void TPreviewForm::BuildControls() {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  ToolBar = new QToolBar(this);
  ToolBar->setObjectName("ToolBar");
  ToolBar->setWindowTitle(S(900, "Print Preview Tools"));
  ToolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
  const auto action = [this](const char* name, int id, const char* text, int hintId, const char* hint) {
    auto* a = new QAction(S(id, text), this);
    a->setObjectName(name);
    if (hintId) a->setStatusTip(Hint(hintId, hint));
    // Adding the action to the form as well as to the tool bar keeps it attached to the window
    // itself.
    addAction(a);
    return a;
  };
  PrintNow = action("PrintNow", 760, "&Print", 919, "Print the Page(s)");
  Prev = action("Prev", 920, "Pre&v", 921, "Move to Previous Page in Document");
  Next = action("Next", 922, "&Next", 923, "Advance to Next Page in Document");
  ZoomIn = action("ZoomIn", 924, "Zoom &In", 925, "Zoom In on the Page");
  ZoomOut = action("ZoomOut", 926, "Zoom &Out", 927, "Zoom Out of the Page");
  // One blank more than the other hints: ten instead of nine.
  ZoomOut->setStatusTip(" " + ZoomOut->statusTip());
  CloseForm = action("CloseForm", 928, "&Close", 929, "Close the Print Preview window");
  LockAspectRatio = action("LockAspectRatio", 930, "&Lock Aspect Ratio", 931, "Maintain locked aspect ratio");
  LockAspectRatio->setCheckable(true);
  Options = action("Options", 695, "Options", 905,
                   "Options menu. Select to show or hide components, set logos and select templates");
  SinglePage = action("SinglePage", 907, "Single Page", 906, "View one page");
  DoublePage = action("DoublePage", 909, "Double Page", 908, "View two pages");
  for (QAction* a :
       {PrintNow, Prev, Next, ZoomIn, ZoomOut, CloseForm, LockAspectRatio, Options, SinglePage, DoublePage})
    ToolBar->addAction(a);
  // The group is exclusive, so checking one page view unchecks the other. Both start hidden, with
  // the single page chosen.
  auto* pageView = new QActionGroup(this);
  for (QAction* a : {SinglePage, DoublePage}) {
    a->setCheckable(true);
    a->setVisible(false);
    pageView->addAction(a);
  }
  SinglePage->setChecked(true);
  Prev->setEnabled(false);
  Next->setEnabled(false);
  ZoomOut->setEnabled(false);
  layout->addWidget(ToolBar);

  OptionsMenu = new QMenu(this);
  OptionsMenu->setObjectName("OptionsMenu");
  ShowLogo1 = OptionsMenu->addAction(S(932, "Show Logo 1"));
  SetLogo1 = OptionsMenu->addAction(S(933, "Set Logo 1"));
  ShowLogo2 = OptionsMenu->addAction(S(934, "Show Logo 2"));
  SetLogo2 = OptionsMenu->addAction(S(935, "Set Logo 2"));
  ShowGraph = OptionsMenu->addAction(S(936, "Show Graph"));
  OptionsMenu->addSeparator();
  ShowNotesPage1 = OptionsMenu->addAction(S(938, "Show Notes Page 1"));
  ShowNotesPage2 = OptionsMenu->addAction(S(939, "Show Notes Page 2"));
  SelectRunInfo = OptionsMenu->addAction(S(475, "Select Run Information"));
  OptionsMenu->addSeparator();
  Organize = OptionsMenu->addAction(S(941, "Organize"));
  RestoreDefaults1 = OptionsMenu->addAction(S(949, "Restore Defaults"));
  PrinterOptions1 = OptionsMenu->addAction(S(950, "Printer Options"));
  for (QAction* a : {ShowLogo1, ShowLogo2, ShowGraph, ShowNotesPage1, ShowNotesPage2}) a->setCheckable(true);
  // These checks match the frames as they are created below: the graph and the first logo visible,
  // the second logo hidden.
  ShowLogo1->setChecked(true);
  ShowGraph->setChecked(true);
  ShowNotesPage1->setChecked(true);
  // Exclusive as well: the run information belongs to one page at a time, and choosing one page
  // clears the other's mark.
  auto* notes = new QActionGroup(this);
  notes->addAction(ShowNotesPage1);
  notes->addAction(ShowNotesPage2);
  Options->setMenu(OptionsMenu);
  // The tool bar made this button when the action was added. InstantPopup opens the menu on the
  // press, so no separate arrow is needed.
  if (auto* b = qobject_cast<QToolButton*>(ToolBar->widgetForAction(Options)))
    b->setPopupMode(QToolButton::InstantPopup);

  PopupMenuFrame = new QMenu(this);
  PopupMenuFrame->setObjectName("PopupMenuFrame");
  ActionCenterFrame = PopupMenuFrame->addAction(S(956, "Center Frame"));
  ActionSendFrameToBack = PopupMenuFrame->addAction(S(952, "Send Frame To Back"));
  ActionBringFrameToFront = PopupMenuFrame->addAction(S(951, "Bring Frame To Front"));
  ActionMaxFrameHeight = PopupMenuFrame->addAction(S(953, "Maximize Frame Height"));
  ActionMaxFrameWidth = PopupMenuFrame->addAction(S(954, "Maximize Frame Width"));
  ActionRunInfoFont = PopupMenuFrame->addAction(S(955, "Change Run Information Font"));
  ActionSelectRunInfo = PopupMenuFrame->addAction(S(475, "Select Run Information"));

  ScrollBox = new QScrollArea(this);
  ScrollBox->setObjectName("ScrollBox");
  ScrollBox->setFrameShape(QFrame::NoFrame);
  // The bars stay hidden and the inner widget is not stretched to the view, so the size of the
  // page area is whatever the form gives it.
  ScrollBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  ScrollBox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  ScrollBox->setWidgetResizable(false);
  ScrollBox->setMinimumSize(100, 100);
  ScrollBox->setBackgroundRole(QPalette::Dark);
  // Made without a parent because setWidget takes ownership. Both pages are its children and
  // scroll together.
  auto* extent = new QWidget;
  extent->setObjectName("Extent");
  ScrollBox->setWidget(extent);
  layout->addWidget(ScrollBox, 1);
  for (int i = 0; i < PageCount; ++i) {
    Pages[static_cast<std::size_t>(i)] = new TPreviewPanel(extent);
    Pages[static_cast<std::size_t>(i)]->setObjectName(QString("Page%1").arg(i + 1));
    Pages[static_cast<std::size_t>(i)]->OnSized = [this] { UpdatePageGeometry(); };
  }
  Pages[1]->hide();

  // Later siblings stack above earlier ones, so the graph begins at the bottom and the run
  // information on top.
  GraphFrame = MakeFrame("GraphFrame");
  Logo1Frame = MakeFrame("Logo1Frame");
  Logo2Frame = MakeFrame("Logo2Frame");
  RunInfoFrame = MakeFrame("RunInfoFrame");
  Logo2Frame->hide();

  auto* bottom = new QWidget(this);
  bottom->setObjectName("BtmPanel");
  bottom->setFixedHeight(30);
  auto* row = new QHBoxLayout(bottom);
  row->setContentsMargins(4, 0, 4, 0);
  const auto navButton = [&](const char* name, int id, const char* text, int hintId, const char* hint) {
    auto* b = new QToolButton(bottom);
    b->setObjectName(name);
    b->setText(S(id, text));
    b->setStatusTip(Hint(hintId, hint));
    row->addWidget(b);
    return b;
  };
  FirstPage = navButton("FirstPage", 913, "FirstPage", 912, "Go to First Page in Document");
  // A button with a default action follows that action's text and enabled state, so enabling Prev
  // or Next updates the tool bar and this row together. FirstPage, LastPage and GotoPage have no
  // action and must be enabled one by one.
  auto* left = new QToolButton(bottom);
  left->setDefaultAction(Prev);
  row->addWidget(left);
  auto* right = new QToolButton(bottom);
  right->setDefaultAction(Next);
  row->addWidget(right);
  LastPage = navButton("LastPage", 915, "LastPage", 914, "Go to Last Page in Document");
  GotoPage = navButton("GotoPage", 917, "GotoPage", 916, "Go to Page by Page Number");
  FirstPage->setEnabled(false);
  LastPage->setEnabled(false);
  GotoPage->setEnabled(false);
  StatusPage = new QLabel(S(943, "Page: 1"), bottom);
  StatusPage->setObjectName("StatusPage");
  StatusPage->setFixedWidth(90);
  StatusPage->setAlignment(Qt::AlignCenter);
  StatusPage->setToolTip(S(910, "Displays Current Page Number"));
  StatusZoom = new QLabel(bottom);
  StatusZoom->setObjectName("StatusZoom");
  StatusZoom->setFixedWidth(130);
  StatusZoom->setAlignment(Qt::AlignCenter);
  row->addWidget(StatusPage);
  row->addWidget(StatusZoom);
  row->addStretch(1);
  layout->addWidget(bottom);

  connect(PrintNow, &QAction::triggered, this, &TPreviewForm::PrintNowExecute);
  connect(Prev, &QAction::triggered, this, &TPreviewForm::PrevExecute);
  connect(Next, &QAction::triggered, this, &TPreviewForm::NextExecute);
  connect(FirstPage, &QToolButton::clicked, this, &TPreviewForm::FirstPageClick);
  connect(LastPage, &QToolButton::clicked, this, &TPreviewForm::LastPageClick);
  connect(GotoPage, &QToolButton::clicked, this, &TPreviewForm::GotoPageClick);
  connect(SinglePage, &QAction::triggered, this, &TPreviewForm::SinglePageClick);
  connect(DoublePage, &QAction::triggered, this, &TPreviewForm::DoublePageClick);
  connect(ZoomIn, &QAction::triggered, this, &TPreviewForm::ZoomInExecute);
  connect(ZoomOut, &QAction::triggered, this, &TPreviewForm::ZoomOutExecute);
  connect(CloseForm, &QAction::triggered, this, &QDialog::accept);
  // Only switching the lock on changes anything: the three picture frames are fitted again to
  // their pictures' proportions. The run information frame holds text and is left out, and
  // switching the lock off keeps the frames as they stand.
  connect(LockAspectRatio, &QAction::triggered, this, [this](bool on) {
    if (!on) return;
    Refit(GraphFrame, GraphPictureSize);
    Refit(Logo1Frame, Logo1Picture.Size());
    Refit(Logo2Frame, Logo2Picture.Size());
  });
  connect(ShowLogo1, &QAction::triggered, this, [this] { ToggleFrame(ShowLogo1, Logo1Frame); });
  connect(ShowLogo2, &QAction::triggered, this, [this] { ToggleFrame(ShowLogo2, Logo2Frame); });
  connect(ShowGraph, &QAction::triggered, this, [this] { ToggleFrame(ShowGraph, GraphFrame); });
  connect(SetLogo1, &QAction::triggered, this, [this] { SetLogo(1); });
  connect(SetLogo2, &QAction::triggered, this, [this] { SetLogo(2); });
  connect(ShowNotesPage1, &QAction::triggered, this, [this] { ShowNotesPage1Click(true); });
  connect(ShowNotesPage2, &QAction::triggered, this, [this] { ShowNotesPage2Click(true); });
  connect(SelectRunInfo, &QAction::triggered, this, &TPreviewForm::SelectRunInfoClick);
  connect(ActionSelectRunInfo, &QAction::triggered, this, &TPreviewForm::SelectRunInfoClick);
  connect(Organize, &QAction::triggered, this, &TPreviewForm::OrganizeClick);
  connect(RestoreDefaults1, &QAction::triggered, this, &TPreviewForm::RestoreDefaults);
  connect(PrinterOptions1, &QAction::triggered, this, &TPreviewForm::PrinterOptionsClick);
  connect(ActionCenterFrame, &QAction::triggered, this, [this] {
    // MenuFrame is the frame the menu commands act on and may be null. Only the horizontal
    // position changes; the frame keeps its height on the page.
    if (!MenuFrame || !MenuFrame->parentWidget()) return;
    MenuFrame->move(CenterHorizontally(MenuFrame->parentWidget()->width(), MenuFrame->width()), MenuFrame->y());
  });
  connect(ActionSendFrameToBack, &QAction::triggered, this, [this] {
    if (MenuFrame) MenuFrame->lower();
  });
  connect(ActionBringFrameToFront, &QAction::triggered, this, [this] {
    if (MenuFrame) MenuFrame->raise();
  });
  connect(ActionMaxFrameWidth, &QAction::triggered, this, [this] { MaxFrame(true); });
  connect(ActionMaxFrameHeight, &QAction::triggered, this, [this] { MaxFrame(false); });
  connect(ActionRunInfoFont, &QAction::triggered, this, &TPreviewForm::RunInfoFontClick);
  ShowStatus();
}

bool TPreviewForm::PrinterInstalled() const { return printer_.Installed(); }

void TPreviewForm::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // Qt sends a show event each time the window reappears, for instance after being hidden. Running
  // FormShow again would reset the zoom and lay the frames out anew, so it runs once; the flag is
  // set first so that a show event raised during it does nothing.
  if (!shown_) {
    shown_ = true;
    FormShow();
  }
}

void TPreviewForm::FormShow() {
  // The window where it last stood, else 90 % of the screen's work area,
  // centred; the pages are laid out in it before anything is placed on them.
  bool placed = false;
  if (!SettingsKey.isEmpty()) {
    // Missing settings and an empty stored place are treated alike: placed stays false. It also
    // stays false when restoreGeometry rejects the bytes, and the centred default below applies.
    const std::optional<TPreviewSettings> stored = TPreviewSettings::Read(SettingsKey.toStdString());
    const std::vector<std::uint8_t> wp = stored ? stored->place : std::vector<std::uint8_t>{};
    if (!wp.empty())
      placed = restoreGeometry(QByteArray(reinterpret_cast<const char*>(wp.data()), static_cast<qsizetype>(wp.size())));
  }
  if (!placed && screen()) {
    const QRect work = screen()->availableGeometry();
    // A work area of 1920 by 1040 gives a window of 1728 by 936, set 96 in from the left and 52
    // down from the top of that area.
    const int w = static_cast<int>(work.width() * 0.9), h = static_cast<int>(work.height() * 0.9);
    setGeometry(work.left() + (work.width() - w) / 2, work.top() + (work.height() - h) / 2, w, h);
  }
  // Layouts are normally applied later, from the event loop. Forcing it now gives the scroll area
  // its real size before FormResize runs.
  layout()->activate();
  Zoom = 1.0;
  ZoomIn->setEnabled(true);
  ZoomOut->setEnabled(false);
  if (!SettingsKey.isEmpty()) {
    // The stored orientation is put on the printer before the pages are laid out below. With no
    // stored value the printer keeps its own.
    ApplyStoredOrientation(SettingsKey.toStdString(), printer_.Printer());
  }
  FormResize();
  UpdatePageGeometry();
  // Each picture frame starts fitted to the printable area by its picture's size. This needs
  // PreviewPrintable, so it follows the geometry calls, and it comes before LoadSettings, which
  // would otherwise have its placements overwritten.
  for (auto [frame, size] : {std::pair{GraphFrame, GraphPictureSize}, std::pair{Logo1Frame, Logo1Picture.Size()},
                             std::pair{Logo2Frame, Logo2Picture.Size()}})
    frame->setGeometry(FitToPrintableArea(size, PreviewPrintable));
  StatusPage->setText(S(943, "Page: 1"));
  SinglePage->setChecked(true);
  // The page drops what it had recorded and starts again from the frames as just placed, before
  // any stored settings are applied.
  Pages[0]->ClearAll();
  Pages[0]->Initialize();
  LoadSettings();
  // Remembers where the run information stands on page 1, read after LoadSettings so that the
  // loaded layout counts. When it is on page 2 there is no such place to read, so one is made at
  // the top left with the frame's width and the height its text needs. A graph frame whose bottom
  // edge is at 0 leaves the remembered place untouched; one at y 40 with height 300 ends at 340,
  // so the place is made.
  if (!RunInfoOnPage2())
    RunInfoPage1Rect = RunInfoFrame->geometry();
  else if (GraphFrame->y() + GraphFrame->height() != 0)
    RunInfoPage1Rect = QRect(0, 0, RunInfoFrame->width(), MeasureRunInfo(RunInfoFrame->width()));
  // The arrow tool: every frame can be dragged and sized.
  for (TFrameDraw2* f : {GraphFrame, Logo1Frame, Logo2Frame, RunInfoFrame}) f->SetActive(true);
}

}  // namespace talmik7::print
