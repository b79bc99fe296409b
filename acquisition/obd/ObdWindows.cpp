#include "obd/ObdWindows.h"

#include <QApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QThread>
#include <QVBoxLayout>

#include "ThreadHandOver.h"
#include "framework/AcqText.h"

namespace talmik7::obd {

namespace {
constexpr int kStatusWidth = 400, kStatusHeight = 100;
constexpr int kDebugWidth = 677, kDebugHeight = 474;
}  // namespace

TFormStatus::TFormStatus() : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setObjectName("FormStatus");
  setWindowTitle("Status");
  setFixedSize(kStatusWidth, kStatusHeight);
  setAutoFillBackground(true);
  QPalette p = palette();
  p.setColor(QPalette::Window, p.color(QPalette::ToolTipBase));
  p.setColor(QPalette::WindowText, p.color(QPalette::ToolTipText));
  setPalette(p);
  GroupBox1 = new QGroupBox(this);
  GroupBox1->setGeometry(10, 10, 380, 80);
  auto* row = new QVBoxLayout(GroupBox1);
  LblStatus = new QLabel("LblStatus", GroupBox1);
  LblStatus->setObjectName("LblStatus");
  LblStatus->setWordWrap(true);
  row->addWidget(LblStatus);
  BtnCancel = new QPushButton("Cancel", GroupBox1);
  BtnCancel->setObjectName("BtnCancel");
  BtnCancel->hide();
  row->addWidget(BtnCancel, 0, Qt::AlignHCenter);
  QObject::connect(BtnCancel, &QPushButton::clicked, this, [this] { cancelled = true; });
}

void TFormStatus::SetStatus(const std::string& text) {
  status_ = text;
  LblStatus->setText(QString::fromStdString(text));
  if (isVisible()) repaint();
}

void TFormStatus::CenterOver(const QWidget* form) {
  if (!form) return;
  const QRect f = form->frameGeometry();
  move(f.left() + (f.width() - width()) / 2, f.top() + (f.height() - height()) / 2);
  placed_ = true;
}

void TFormStatus::showEvent(QShowEvent* e) {
  BtnCancel->setText(AcqQText(1759, "Cancel"));
  if (!placed_) {
    if (const QWidget* owner = QApplication::activeWindow(); owner && owner != this)
      move(owner->frameGeometry().center() - rect().center());
    else if (const QScreen* screen = QApplication::primaryScreen())
      move(screen->availableGeometry().center() - rect().center());
  }
  QWidget::showEvent(e);
}

void TFormStatus::mousePressEvent(QMouseEvent* e) {
  dragging_ = true;
  last_ = e->globalPosition().toPoint();
  grabMouse();
}

void TFormStatus::mouseMoveEvent(QMouseEvent* e) {
  if (!dragging_) return;
  const QPoint now = e->globalPosition().toPoint();
  move(pos() + (now - last_));
  last_ = now;
}

void TFormStatus::mouseReleaseEvent(QMouseEvent*) {
  dragging_ = false;
  releaseMouse();
}

TFormDebug::TFormDebug() {
  setObjectName("FormDebug");
  setWindowTitle("Debug");
  resize(kDebugWidth, kDebugHeight);
  MemoDebug = new QPlainTextEdit(this);
  MemoDebug->setObjectName("MemoDebug");
  MemoDebug->setReadOnly(true);
  MemoDebug->setGeometry(8, 16, 649, 409);
}

void TFormDebug::Log(const std::string& line) {
  MemoDebug->appendPlainText(QString::fromStdString(line));
  if (isVisible()) repaint();
}

namespace {
// The acquisition library's exports run on the program's acquisition
// thread; windows live on the GUI thread. False when the caller is not on
// it: the work is then handed over (never waited for, as the GUI thread may
// be waiting for the caller).
bool OnGuiThread() {
  return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr &&
         QThread::currentThread() == QCoreApplication::instance()->thread();
}

// The queued call goes through Qt's event queue, which the thread checker
// does not see: the work is told to it as handed over (ThreadHandOver.h).
template <class F>
void OnGui(F work) {
  if (OnGuiThread()) {
    work();
  } else if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
    auto handed = [work = std::move(work)]() mutable {
      platform::HandOverReceived();
      work();
    };
    platform::HandOverSent(handed);
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(handed), Qt::QueuedConnection);
  }
}
}  // namespace

ObdWindows::ObdWindows() = default;

ObdWindows::~ObdWindows() {
  // Ended on another thread, the windows go on the GUI thread, after the
  // work handed there before.
  if (!OnGuiThread()) OnGui([gui = std::move(gui_)] {});
}

TFormStatus& ObdWindows::Status() {
  if (!gui_->status) gui_->status = std::make_unique<TFormStatus>();
  return *gui_->status;
}

TFormDebug& ObdWindows::Debug() {
  if (!gui_->debug) {
    gui_->debug = std::make_unique<TFormDebug>();
    for (const std::string& l : gui_->lines) gui_->debug->Log(l);
  }
  return *gui_->debug;
}

void ObdWindows::ShowStatusOn(Gui& gui, const std::string& text) {
  if (!gui.status) gui.status = std::make_unique<TFormStatus>();
  TFormStatus& s = *gui.status;
  s.SetStatus(text);
  s.show();
  s.raise();
  s.repaint();
}

void ObdWindows::ShowStatus(const std::string& text) {
  OnGui([gui = gui_, text] { ShowStatusOn(*gui, text); });
}

void ObdWindows::HideStatus() {
  OnGui([gui = gui_] {
    if (gui->status) gui->status->hide();
  });
}

void ObdWindows::Logged(const std::string& line) {
  OnGui([gui = gui_, line] {
    gui->lines.push_back(line);
    if (gui->debug) gui->debug->Log(line);
  });
}

std::string ObdWindows::Text(int id, const char* english) {
  // The program's text callback is for the GUI thread only.
  return OnGuiThread() ? AcqQText(id, english).toStdString() : std::string(english);
}

}  // namespace talmik7::obd
