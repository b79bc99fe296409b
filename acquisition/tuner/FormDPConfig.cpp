/*
 * Lets the operator choose the tuner's port and PIDs, and runs the slow tuner work on a worker
 * thread. A button handler reads what it needs from the controls, then RunOnWorker disables them,
 * runs the job and posts its completion back to the GUI thread; the two halves share their results
 * through shared pointers. The check marks edit the device's own PID list directly, and rows refer
 * to it by index. While busy_ is set the worker has the device, so the dialog refuses to close.
 */
#include "tuner/FormDPConfig.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTimer>
#include <QVBoxLayout>

#include "QtText.h"
#include "SerialPort.h"
#include "ThreadHandOver.h"
#include "UserPrompt.h"
#include "framework/AcqText.h"
#include "tuner/DiabloPredator.h"

namespace talmik7 {

namespace {

constexpr int kImageWidth = 90, kListWidth = 361, kProgressWidth = 10;

// The picture at the left: a handheld tuner with its screen and keys.
QPixmap TunerPicture() {
  QPixmap picture(72, 132);
  picture.fill(Qt::transparent);
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(40, 40, 40), 2));
  p.setBrush(QColor(70, 70, 78));
  p.drawRoundedRect(QRectF(4, 4, 64, 124), 10, 10);
  p.setBrush(QColor(150, 190, 150));
  p.setPen(QPen(QColor(20, 20, 20), 1));
  p.drawRect(QRectF(12, 14, 48, 36));
  p.setPen(QPen(QColor(30, 70, 30), 1));
  // Stands for lines of text of uneven length: y = 20, 27, 34 and 41 give lengths 32, 9, 22 and
  // 35. The remainder stays below 36, so no line passes x = 51, inside the screen's right edge at
  // 60.
  for (int y = 20; y < 46; y += 7) p.drawLine(16, y, 16 + (y * 7) % 36, y);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(200, 40, 40));
  p.drawEllipse(QPointF(36, 68), 9, 9);
  p.setBrush(QColor(180, 180, 185));
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) p.drawRoundedRect(QRectF(14 + c * 16, 84 + r * 12, 12, 8), 2, 2);
  p.setBrush(QColor(90, 90, 98));
  p.drawRect(QRectF(30, 128, 12, 4));
  return picture;
}

QPushButton* Button(const char* name, const char* text, QWidget* parent) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(name);
  // Push buttons in a QDialog are auto-default, so Enter would press whichever has the focus. With
  // that off, Enter goes to the one default button, XiButton7.
  b->setAutoDefault(false);
  return b;
}

}  // namespace

TFormDPConfig::TFormDPConfig(DiabloPredator& device, int port, QWidget* parent)
    : QDialog(parent), device_(device), port_(port) {
  setObjectName("FormDPConfig");
  // The texts set here are the English ones; FormShow replaces them with those of the operator's
  // language.
  setWindowTitle("DiabloSport Predator Configuration Dialog");
  setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setMinimumSize(kMinWidth, kMinHeight);
  resize(kWidth, kHeight);
  QFont f("Arial");
  f.setPointSize(8);
  setFont(f);

  Image1 = new QLabel(this);
  Image1->setObjectName("Image1");
  Image1->setFixedWidth(kImageWidth);
  Image1->setAlignment(Qt::AlignCenter);
  Image1->setPixmap(TunerPicture());
  CheckListBox1 = new QListWidget(this);
  CheckListBox1->setObjectName("CheckListBox1");
  // Half the nominal width (361 / 2 = 180) is the least the list shrinks to; its stretch factor in
  // the row gives it the spare width.
  CheckListBox1->setMinimumWidth(kListWidth / 2);
  Progress1 = new QProgressBar(this);
  Progress1->setObjectName("Progress1");
  Progress1->setOrientation(Qt::Vertical);
  Progress1->setFixedWidth(kProgressWidth);
  Progress1->setTextVisible(false);
  Progress1->setMaximum(100);
  Progress1->hide();  // shown while the PIDs are asked for
  ComboComPort = new QComboBox(this);
  ComboComPort->setObjectName("ComboComPort");
  // As wide as its longest entry or its prompt in the language shown, never cut.
  ComboComPort->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  ComboComPort->setPlaceholderText("Select Com Port");
  ButtonComPort = Button("ButtonComPort", "Check Port", this);
  ButtonPIDSupport = Button("ButtonPIDSupport", "Get Supported PIDs", this);
  XiButton3 = Button("XiButton3", "Show All", this);
  XiButton4 = Button("XiButton4", "Show Supported", this);
  XiButton5 = Button("XiButton5", "Show Selected", this);
  XiButton6 = Button("XiButton6", "Save As Default", this);
  XiButton7 = Button("XiButton7", "&Close", this);
  XiButton7->setDefault(true);
  LabelStatus = new QLabel(this);
  LabelStatus->setObjectName("LabelStatus");
  LabelStatus->setAlignment(Qt::AlignCenter);
  LabelStatus->setWordWrap(true);  // a failed connect says why, which can take two lines
  QFont bold = LabelStatus->font();
  bold.setBold(true);
  LabelStatus->setFont(bold);
  TimerStatus = new QTimer(this);
  TimerStatus->setInterval(kStatusMs);
  TimerStatus->setSingleShot(false);

  auto* right = new QVBoxLayout;
  // The casts give the braced list a single element type, without which the loop cannot deduce it.
  for (QWidget* w : {static_cast<QWidget*>(ComboComPort), static_cast<QWidget*>(ButtonComPort),
                     static_cast<QWidget*>(ButtonPIDSupport)})
    right->addWidget(w);
  right->addSpacing(24);
  for (QPushButton* b : {XiButton3, XiButton4, XiButton5}) right->addWidget(b);
  right->addStretch(1);
  right->addWidget(XiButton6);
  right->addWidget(XiButton7);
  auto* row = new QHBoxLayout;
  row->addWidget(Image1);
  row->addWidget(CheckListBox1, 1);
  row->addWidget(Progress1);
  row->addLayout(right);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(row, 1);
  layout->addWidget(LabelStatus);

  connect(ButtonComPort, &QPushButton::clicked, this, &TFormDPConfig::ButtonComPortClick);
  connect(ButtonPIDSupport, &QPushButton::clicked, this, &TFormDPConfig::ButtonPIDSupportClick);
  connect(XiButton3, &QPushButton::clicked, this, &TFormDPConfig::ButtonAllClick);
  connect(XiButton4, &QPushButton::clicked, this, &TFormDPConfig::ButtonSupportedClick);
  connect(XiButton5, &QPushButton::clicked, this, &TFormDPConfig::ButtonSelectedClick);
  connect(XiButton6, &QPushButton::clicked, this, &TFormDPConfig::ButtonDefaultsClick);
  connect(XiButton7, &QPushButton::clicked, this, &TFormDPConfig::ButtonClose2Click);
  connect(CheckListBox1, &QListWidget::itemChanged, this, &TFormDPConfig::CheckListBox1ClickCheck);
  connect(TimerStatus, &QTimer::timeout, this, &TFormDPConfig::TimerStatusTimer);

  FillPorts(port);
}

TFormDPConfig::~TFormDPConfig() {
  // The scan looks at the flag between two PIDs, so the join waits at most for the command under
  // way; a port check runs to its end. The join is needed because the job uses this object and
  // destroying a joinable std::thread terminates the program. Calls still queued for the dialog
  // are dropped by Qt along with it.
  cancel_.store(true);
  if (worker_.joinable()) worker_.join();
}

void TFormDPConfig::FillPorts(int port) {
  ComboComPort->clear();
  for (int n = 1; n <= kMaxPorts; ++n) {
    const std::string path = platform::ResolvePortName("com" + std::to_string(n));
    // Ports that do not resolve are skipped, so a row is not a port number and the number goes
    // along as item data: with com1 and com4 present, rows 0 and 1 carry 1 and 4.
    if (path.empty()) continue;
    ComboComPort->addItem(QString("Com %1  (%2)").arg(n).arg(Q(path)), n);
  }
  // A port that is not in the list gives -1, which selects nothing and shows the prompt.
  // ChosenPort then falls back to port_, so a stored port survives its adapter being unplugged.
  ComboComPort->setCurrentIndex(ComboComPort->findData(port));
}

int TFormDPConfig::ChosenPort() const {
  const QVariant data = ComboComPort->currentData();
  return data.isValid() ? data.toInt() : port_;
}

void TFormDPConfig::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Runs at each show, so the texts and the list are current when the dialog is opened again.
  FormShow();
}

void TFormDPConfig::FormShow() {
  setWindowTitle(Q(AcqText(1820, "DiabloSport Predator Configuration Dialog")));
  ButtonComPort->setText(Q(AcqText(1821, "Check Port")));
  ButtonPIDSupport->setText(Q(AcqText(1822, "Get Supported PIDs")));
  XiButton3->setText(Q(AcqText(1823, "Show All")));
  XiButton4->setText(Q(AcqText(1824, "Show Supported")));
  XiButton5->setText(Q(AcqText(1825, "Show Selected")));
  XiButton6->setText(Q(AcqText(1826, "Save As Default")));
  XiButton7->setText(Q(AcqText(1827, "&Close")));
  ComboComPort->setPlaceholderText(Q(AcqText(1828, "Select Com Port")));
  // Its prompt is as long as the language makes it: the box takes its width.
  QStyleOptionComboBox box;
  // The style adds the frame and the arrow to the bare text size, so the minimum width fits the
  // prompt and not just its letters.
  box.initFrom(ComboComPort);
  const QFontMetrics fm = ComboComPort->fontMetrics();
  const QSize prompt(fm.horizontalAdvance(ComboComPort->placeholderText()), fm.height());
  ComboComPort->setMinimumWidth(
      ComboComPort->style()->sizeFromContents(QStyle::CT_ComboBox, &box, prompt, ComboComPort).width());
  ButtonAllClick();
}

void TFormDPConfig::Status(const std::string& text) {
  // Stopping first gives the new report its full time: one made 2 s after another is cleared 3 s
  // later, not 1 s later.
  TimerStatus->stop();
  LabelStatus->setText(Q(text));
  TimerStatus->start();
}

void TFormDPConfig::Failure(const std::string& text) {
  // Stops the timer of an earlier report, which would otherwise wipe the failure text.
  TimerStatus->stop();
  LabelStatus->setText(Q(text));
}

void TFormDPConfig::TimerStatusTimer() {
  // The timer repeats by itself; stopping it at its first tick makes it act once per report.
  TimerStatus->stop();
  LabelStatus->clear();
}

void TFormDPConfig::Post(std::function<void()> call) {
  // The call was made on the worker thread: handed to this one through Qt's
  // queue, told to the thread checker (platform/ThreadHandOver.h).
  platform::HandOverSent();
  // With this dialog as context, Qt runs the call in the dialog's thread, and discards it if the
  // dialog is gone by then.
  QMetaObject::invokeMethod(
      this,
      [call = std::move(call)] {
        platform::HandOverReceived();
        call();
      },
      Qt::QueuedConnection);
}

void TFormDPConfig::SetWaiting(bool waiting) {
  // Read and written on the GUI thread only, so it needs no lock. Besides the controls it governs
  // RunOnWorker, closeEvent and reject.
  busy_ = waiting;
  for (QWidget* w : std::initializer_list<QWidget*>{CheckListBox1, ComboComPort, ButtonComPort, ButtonPIDSupport,
                                                    XiButton3, XiButton4, XiButton5, XiButton6, XiButton7})
    w->setEnabled(!waiting);
  if (waiting)
    setCursor(Qt::BusyCursor);
  else
    unsetCursor();
}

void TFormDPConfig::RunOnWorker(std::function<void()> job, std::function<void()> done) {
  if (busy_) return;
  // Assigning to a std::thread that is still joinable terminates the program, so a finished worker
  // is joined first.
  if (worker_.joinable()) worker_.join();
  SetWaiting(true);
  worker_ = std::thread([this, job = std::move(job), done = std::move(done)] {
    job();
    // Posting is the worker's last act, so the join in the posted call is short. After it the
    // job's writes are visible here, and the controls are enabled again before done() reports or
    // refills the list.
    Post([this, done] {
      if (worker_.joinable()) worker_.join();
      SetWaiting(false);
      done();
    });
  });
}

void TFormDPConfig::ButtonComPortClick() {
  auto result = std::make_shared<std::uint16_t>(0);
  // Read here because widgets may be touched on the GUI thread only; the job gets the number by
  // value.
  const int port = ChosenPort();
  RunOnWorker(
      [this, result, port] {
        *result = device_.Connect(port);
        // A check leaves the port closed. Connect closes it itself when it fails, so this matters
        // after a success.
        if (device_.IsOpen()) device_.ClosePredator();
      },
      [this, result] {
        if (*result == 0)
          Status(AcqText(1829, "Device Found"));
        else
          Failure(tuner::ConnectFailureText(*result));
      });
}

void TFormDPConfig::ButtonPIDSupportClick() {
  Status(AcqText(1831, "Building Supported PID List") + "...");
  const std::string currentText = AcqText(1832, "Current PID:");
  auto result = std::make_shared<std::uint16_t>(0);
  auto connected = std::make_shared<bool>(false);
  const int port = ChosenPort();
  const int count = static_cast<int>(device_.PidList().Count());
  // At least 1, because a range of 0 to 0 turns a QProgressBar into an endless busy indicator.
  Progress1->setRange(0, std::max(count, 1));
  Progress1->setValue(0);
  Progress1->show();
  RunOnWorker(
      [this, result, connected, port, currentText] {
        *result = device_.Connect(port);
        // *connected stays false, which tells the completion that the result is a connect error
        // with a text of its own, not a failure of the scan.
        if (*result != 0) return;
        *connected = true;
        *result = device_.SendPrepare();
        TPIDList& list = device_.PidList();
        // The first error ends the scan. A PID the tuner does not acknowledge is no error: its
        // query returns 0 and the loop goes on.
        for (std::size_t i = 0; i < list.Count() && *result == 0 && !cancel_.load(); ++i) {
          TPIDControl& pid = *list.Item(i);
          *result = device_.QueryPIDSupport(pid);
          // The text is built here and handed over by value, so the posted call does not read the
          // definition while the worker is changing the list.
          const QString status = Q(currentText + " " + pid.name);
          const int at = static_cast<int>(i);
          Post([this, status, at] {
            TimerStatus->stop();
            LabelStatus->setText(status);
            TimerStatus->start();
            Progress1->setValue(at);
          });
        }
        // Reached after a full, a failed and a cancelled scan alike, so the port does not stay
        // open.
        device_.ClosePredator();
      },
      [this, result, connected] {
        Progress1->setValue(0);
        Progress1->hide();
        if (!*connected) {
          Failure(tuner::ConnectFailureText(*result));
          return;
        }
        if (*result != 0) {
          Failure(AcqText(1834, "Error building PID list"));
          return;
        }
        Status(AcqText(1833, "Supported PID List Built Successfully"));
        ButtonSupportedClick();
      });
}

void TFormDPConfig::ShowList(const std::function<bool(const TPIDControl&)>& shown) {
  // Setting a check state emits itemChanged, which would run CheckListBox1ClickCheck for rows
  // still being built.
  const QSignalBlocker quiet(CheckListBox1);
  CheckListBox1->clear();
  TPIDList& list = device_.PidList();
  for (std::size_t i = 0; i < list.Count(); ++i) {
    TPIDControl& pid = *list.Item(i);
    if (!shown(pid)) continue;
    // The three texts go in with a single arg() call, so a "%1" inside a name or description is
    // not replaced in turn. The item is owned by the list widget, whose clear() deletes it.
    auto* item = new QListWidgetItem(
        QString("%1 %2: %3").arg(pid.supported ? "Y" : "N", Q(pid.name), Q(pid.description)), CheckListBox1);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    // The index in the whole list, not the row: when definitions 3 and 7 are the ones shown, rows
    // 0 and 1 carry 3 and 7.
    item->setData(Qt::UserRole, static_cast<qulonglong>(i));
    item->setCheckState(pid.selected ? Qt::Checked : Qt::Unchecked);
  }
}

void TFormDPConfig::ButtonAllClick() {
  ShowList([](const TPIDControl&) { return true; });
}

void TFormDPConfig::ButtonSupportedClick() {
  ShowList([](const TPIDControl& pid) { return pid.supported; });
}

void TFormDPConfig::ButtonSelectedClick() {
  // The filter runs once, at the click: a row unchecked in this view stays visible until the list
  // is filled again.
  ShowList([](const TPIDControl& pid) { return pid.selected; });
}

// Only the lines shown change: a definition the view hides keeps its choice.
void TFormDPConfig::CheckListBox1ClickCheck(QListWidgetItem* item) {
  if (item == nullptr) return;
  TPIDControl* pid = device_.PidList().Item(item->data(Qt::UserRole).toULongLong());
  // Takes effect in the device's list at once, however the dialog is closed later; saving as
  // default merely writes the list to the file.
  if (pid != nullptr) pid->selected = item->checkState() == Qt::Checked;
}

void TFormDPConfig::ButtonDefaultsClick() {
  if (device_.SavePIDList() == 0) {
    Status(AcqText(1835, "Defaults Saved"));
    return;
  }
  // A message box rather than the status line, so the path is not cleared after three seconds.
  platform::ShowMessage(AcqText(2433, "The PID list could not be saved to") + " " + tuner::PidFilePath() + ".");
}

// The result kClosed differs from the 0 that reject() gives, so the caller can tell the Close
// button from Esc or the window's close box.
void TFormDPConfig::ButtonClose2Click() { done(kClosed); }

void TFormDPConfig::closeEvent(QCloseEvent* event) {
  if (busy_) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

void TFormDPConfig::reject() {
  // Esc calls reject() without a close event, so the busy check in closeEvent does not cover it.
  if (!busy_) QDialog::reject();
}

}  // namespace talmik7
