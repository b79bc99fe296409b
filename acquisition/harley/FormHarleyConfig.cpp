/*
 * Runs the settings dialog around one repeating timer and the scanner's parameter table. Showing
 * the window rebuilds the check list from the table and starts the timer; each tick then either
 * probes the engine computer over an open link or tries to open the interface again. Ticking an
 * item changes the table at once, while the file changes only through the save button.
 * connectionState_ remembers how the link was last seen, so that finding the interface again can
 * close the dialog with its own result code.
 */
#include "harley/FormHarleyConfig.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstring>

#include "QtText.h"
#include "UserPrompt.h"
#include "framework/AcqText.h"
#include "harley/FormDiagCodes.h"
#include "harley/HarleyScanner.h"

namespace talmik7 {

using namespace harley;

// The texts given here are provisional: FormShow replaces the title and the button texts each time
// the window is shown.
TFormHarleyConfig::TFormHarleyConfig(HarleyScanner& scanner, QWidget* parent) : QDialog(parent), scanner_(scanner) {
  setObjectName("FormHarleyConfig");
  setWindowTitle("Quendal Obrix -  HD Delphi ECM");
  setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setMinimumSize(kMinWidth, kMinHeight);
  resize(kMinWidth, kMinHeight);

  Progress1 = new QProgressBar(this);
  Progress1->setObjectName("Progress1");
  Progress1->setOrientation(Qt::Vertical);
  Progress1->setRange(0, 100);
  Progress1->setValue(0);
  Progress1->setTextVisible(false);
  LabelConnect = new QLabel(this);
  LabelConnect->setObjectName("LabelConnect");
  LabelConnect->setWordWrap(true);
  LabelStatus = new QLabel(this);
  LabelStatus->setObjectName("LabelStatus");
  CheckListBox1 = new QListWidget(this);
  CheckListBox1->setObjectName("CheckListBox1");
  auto button = [this](const char* object, const char* text) {
    auto* b = new QPushButton(text, this);
    b->setObjectName(object);
    b->setAutoDefault(false);
    return b;
  };
  XiButton3 = button("XiButton3", "Select All");
  XiButton4 = button("XiButton4", "Unselect All");
  XiButton6 = button("XiButton6", "Save As Default");
  btnDiagCodes = button("btnDiagCodes", "Diagnostic Codes");
  btnDiagCodes->setEnabled(false);
  XiButton7 = button("XiButton7", "&Close");
  XiButton7->setDefault(true);

  auto* side = new QVBoxLayout;
  for (QPushButton* b : {XiButton3, XiButton4, XiButton6, btnDiagCodes}) side->addWidget(b);
  side->addStretch(1);
  side->addWidget(XiButton7);
  auto* middle = new QHBoxLayout;
  middle->addWidget(Progress1);
  middle->addWidget(CheckListBox1, 1);
  middle->addLayout(side);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(LabelConnect);
  layout->addLayout(middle, 1);
  layout->addWidget(LabelStatus);

  connect(CheckListBox1, &QListWidget::itemChanged, this, &TFormHarleyConfig::CheckListBox1ClickCheck);
  connect(XiButton3, &QPushButton::clicked, this, [this] { SetAllChecks(true); });
  connect(XiButton4, &QPushButton::clicked, this, [this] { SetAllChecks(false); });
  connect(XiButton6, &QPushButton::clicked, this, &TFormHarleyConfig::ButtonDefaultsClick);
  connect(btnDiagCodes, &QPushButton::clicked, this, &TFormHarleyConfig::btnDiagCodesClick);
  // Close is the cancel button too: Escape gives the same result.
  connect(XiButton7, &QPushButton::clicked, this, [this] { done(kClosed); });
  TimerStatus.setInterval(kStatusMs);
  // The timer is stopped during the update, so a slow search for the interface cannot be followed
  // at once by a tick that fell due meanwhile. It restarts only while the window is visible; after
  // the dialog closes, one last update may still run, and then the ticking ends.
  connect(&TimerStatus, &QTimer::timeout, this, [this] {
    TimerStatus.stop();
    StatusUpdate();
    if (isVisible()) TimerStatus.start();
  });
}

void TFormHarleyConfig::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FormShow();
  TimerStatus.start();
}

void TFormHarleyConfig::FormShow() {
  setWindowTitle(AcqQText(1800, "Quendal Obrix - HD Delphi ECM"));
  XiButton3->setText(AcqQText(1802, "Select All"));
  XiButton4->setText(AcqQText(1803, "Unselect All"));
  btnDiagCodes->setText(AcqQText(1805, "Diagnostic Codes"));
  XiButton6->setText(AcqQText(1806, "Save As Default"));
  XiButton7->setText(AcqQText(1807, "&Close"));
  // Given to the store before any codes are read from this window, so that their texts can use it.
  scanner_.Store().SetUnknownText(AcqQText(1884, kUnknownCode).toStdString());
  const HarleyPIDS& table = scanner_.Parameters();
  // The items already belong to the list when their data is set, so each setter emits itemChanged.
  // Without this flag, setData would call CheckListBox1ClickCheck while the item has no check
  // state yet; that counts as unchecked and would deselect the parameter before IsSelected is
  // asked below.
  filling_ = true;
  CheckListBox1->clear();
  for (int i = 0; i < table.GetCount(); ++i) {
    const std::int32_t id = table.GetId(i);
    if (!table.IsAvailable(id)) continue;
    auto* item = new QListWidgetItem(Q(table.GetName(id) + " - " + table.GetAbbreviation(id)), CheckListBox1);
    item->setData(Qt::UserRole, id);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(table.IsSelected(id) ? Qt::Checked : Qt::Unchecked);
  }
  filling_ = false;
}

// Runs for the operator's clicks and for SetAllChecks alike, so the table follows the list
// whichever way a check changes.
void TFormHarleyConfig::CheckListBox1ClickCheck(QListWidgetItem* item) {
  if (filling_ || item == nullptr) return;
  scanner_.Parameters().SetSelected(item->data(Qt::UserRole).toInt(), item->checkState() == Qt::Checked);
}

void TFormHarleyConfig::SetAllChecks(bool checked) {
  for (int i = 0; i < CheckListBox1->count(); ++i) {
    QListWidgetItem* item = CheckListBox1->item(i);
    // Items already in the wanted state are passed over, so the current row moves only to items
    // that change.
    if ((item->checkState() == Qt::Checked) == checked) continue;
    CheckListBox1->setCurrentRow(i);
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);  // CheckListBox1ClickCheck follows
  }
}

// Restarting the timer gives a full interval before the next tick. A timer that was stopped stays
// stopped, so a text set during an update does not start it early.
void TFormHarleyConfig::SetStatus(const QString& text) {
  const bool running = TimerStatus.isActive();
  TimerStatus.stop();
  LabelStatus->setText(text);
  if (running) TimerStatus.start();
}

void TFormHarleyConfig::ButtonDefaultsClick() {
  const std::string& file = scanner_.SelectionFile();
  if (const int e = scanner_.Parameters().SaveSelection(file)) {
    platform::MessageBox(AcqQText(1885, "The parameter choice could not be saved to").toStdString() + " " + file +
                             ": " + std::strerror(e),
                         windowTitle().toStdString(), platform::MB_OK | platform::MB_ICONERROR);
    return;
  }
  SetStatus(AcqQText(1835, "Defaults Saved"));
}

// A missing interface moves the state from 0 to 2 or from 1 to 3, and it stays there until a tick
// finds the link open. That tick ends the dialog with kFoundAgain from 2 or kFoundAfterLoss from
// 3.
void TFormHarleyConfig::StatusUpdate() {
  if (scanner_.IsConnected()) {
    QString text = AcqQText(1812, "Device Connected");
    if (connectionState_ == 2)
      done(kFoundAgain);
    else if (connectionState_ == 3)
      done(kFoundAfterLoss);
    // Set after done(), which only hides the dialog and returns: the rest of the update still
    // runs, and the result is given once per reconnection.
    connectionState_ = 1;
    // With 250 ms ticks kProbesPerSecond is 1000 / 250 - 1 = 3: three ticks send a probe, the
    // fourth weighs the answers and starts the count again. communicating_ starts false and is
    // cleared on a loss, so the text reports an error until the next weighing.
    if (probeCount_ < kProbesPerSecond) {
      scanner_.SendProbe();
      rememberedGood_ = scanner_.GoodFrames();
      ++probeCount_;
    } else {
      communicating_ = scanner_.TakeProbeAnswered() || rememberedGood_ > 0;
      probeCount_ = 0;
    }
    if (communicating_) {
      text += " - " + AcqQText(1813, "ECU Communicating");
      btnDiagCodes->setEnabled(scanner_.ThreadRunning());
    } else {
      text += " - " + AcqQText(1814, "ERROR Communicating with ECU");
      btnDiagCodes->setEnabled(false);
    }
    LabelConnect->setText(text);
    return;
  }
  btnDiagCodes->setEnabled(false);
  communicating_ = false;
  if (connectionState_ == 0)
    connectionState_ = 2;
  else if (connectionState_ == 1)
    connectionState_ = 3;
  // The old connection is closed before the search, and then the first interface found is opened.
  // Success shows at the next tick, when IsConnected is asked again; until then the label keeps
  // its error heading without a reason below it.
  scanner_.Close();
  scanner_.FindDevices();
  std::uint16_t opened = ComResult::kOk;
  if (scanner_.GetDeviceCount() > 0) opened = scanner_.Open(scanner_.GetDevicePath(0));
  // What failed, and what to do about it.
  QString why;
  if (scanner_.GetDeviceCount() == 0)
    why = AcqQText(2397, "No motorcycle interface was found on USB: plug it in, and it is connected by itself.");
  else if (opened != ComResult::kOk)
    why = AcqQText(2398,
                   "The motorcycle interface was found but did not start (%1): unplug it and plug it in again; "
                   "if that does not help, another program may be using it.")
              .arg(opened);
  LabelConnect->setText("*** " + AcqQText(1815, "Error Connecting to Device") + " ***" +
                        (why.isEmpty() ? QString() : "\n" + why));
}

void TFormHarleyConfig::btnDiagCodesClick() {
  Progress1->setValue(0);
  // The request must come before the wait, which would otherwise find the scanner idle and report
  // at once.
  scanner_.RequestOperation(kOpRead);
  SetStatus(AcqQText(1816, "Retrieving Trouble Codes"));
  if (!WaitForTroubleCodes(scanner_, Progress1)) {
    SetStatus(AcqQText(1818, "Error Receiving Trouble Codes"));
    return;
  }
  SetStatus(AcqQText(1817, "Trouble Codes Received!"));
  // The wait returns as soon as the operation ends, without a last progress update, so the bar is
  // filled here.
  Progress1->setValue(100);
  {
    TFormDiagCodes codes(scanner_, this);
    codes.exec();
  }
  Progress1->setValue(0);
  SetStatus(QString());
}

}  // namespace talmik7
