/*
 * Leads the user through five steps that zero the torque cells, take the calibration mass and span
 * one cell, with the host doing the measuring. step_ holds the position: the Next and Previous
 * handlers change it and ShowStep calls the matching routine, which picks the page, sets the
 * buttons and, for zeroing and span, does the work before it returns. FormShow resets this state
 * and fills the texts each time the dialog is opened. A timer reads the cell in cell_ for the
 * gauge; the zeroing loop, the combo box and the span step share that same field.
 */
#include "setup/TorqueCalib.h"

#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <cmath>

#include "Clock.h"
#include "QtText.h"
#include "Resource.h"
#include "UserPrompt.h"
#include "gauges/Gauge.h"
#include "vcl/Dialogs.h"
#include "vcl/Fonts.h"
#include "vcl/Format.h"
#include "vcl/Numbers.h"

namespace talmik7 {

namespace {

// The form's layout (pixels): the pages share one place left of the gauge.
constexpr int kClientWidth = 526, kClientHeight = 322;
// The pages end at 8 + 329 = 337, eight pixels before the gauge, and the gauge ends at 345 + 173 =
// 518, eight pixels before the client edge at 526.
constexpr int kPageLeft = 8, kPageTop = 8, kPageWidth = 329, kPageHeight = 265;
constexpr int kGaugeLeft = 345, kGaugeTop = 40, kGaugeSize = 173;
constexpr int kCalibButtonTop = 287, kCalibButtonWidth = 90, kCalibButtonHeight = 25;

// The label belongs to its page and so hides with it. Its height is fixed, so it must be chosen to
// hold the wrapped text at a width of 329 - 24 = 305 pixels.
QLabel* PageLabel(QGroupBox* page, const char* name, int top, int height) {
  auto* l = new QLabel(page);
  l->setObjectName(name);
  l->setWordWrap(true);
  l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  l->setGeometry(12, top, kPageWidth - 24, height);
  return l;
}

}  // namespace

// The host is kept by reference and used from the timer too, so it must outlive the form.
TTorqueCalibForm::TTorqueCalibForm(QWidget* owner, TTorqueCalibHost& host, std::uint8_t cellCount)
    : QDialog(owner), host_(host), cellCount_(cellCount) {
  setObjectName("TorqueCalibForm");
  setModal(true);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  QFont font = MakeFontPt("MS Sans Serif", 8);
  LanguageFormFont(font);
  setFont(font);
  setFixedSize(kClientWidth, kClientHeight);

  auto page = [this](const char* name) {
    auto* g = new QGroupBox(this);
    g->setObjectName(name);
    g->setGeometry(kPageLeft, kPageTop, kPageWidth, kPageHeight);
    g->hide();
    return g;
  };
  GroupBox1 = page("GroupBox1");
  Label1 = PageLabel(GroupBox1, "Label1", 30, 40);
  Label2 = PageLabel(GroupBox1, "Label2", 80, 40);
  Label3 = PageLabel(GroupBox1, "Label3", 130, 40);
  GroupBox2 = page("GroupBox2");
  Label4 = PageLabel(GroupBox2, "Label4", 30, 90);
  GroupBox0 = page("GroupBox0");
  Label8 = PageLabel(GroupBox0, "Label8", 24, 45);
  Label5 = PageLabel(GroupBox0, "Label5", 76, 110);
  Edit1 = new QLineEdit(GroupBox0);
  Edit1->setObjectName("Edit1");
  Edit1->setGeometry(12, 200, 120, 22);
  GroupBox3 = page("GroupBox3");
  Label10 = PageLabel(GroupBox3, "Label10", 24, 60);
  Label6 = PageLabel(GroupBox3, "Label6", 112, 18);
  TorqueComboBox = new QComboBox(GroupBox3);
  TorqueComboBox->setObjectName("TorqueComboBox");
  TorqueComboBox->setGeometry(12, 134, 90, 22);
  GroupBox4 = page("GroupBox4");
  Label12 = PageLabel(GroupBox4, "Label12", 30, 90);

  TorqueGauge = new RGauge(this);
  TorqueGauge->setObjectName("TorqueGauge");
  TorqueGauge->setGeometry(kGaugeLeft, kGaugeTop, kGaugeSize, kGaugeSize);

  auto button = [this](const char* name, int left) {
    auto* b = new QPushButton(this);
    b->setObjectName(name);
    // Qt makes a focused auto-default button the dialog's default; turning that off keeps the
    // Enter key with the button chosen by setDefault.
    b->setAutoDefault(false);
    b->setGeometry(left, kCalibButtonTop, kCalibButtonWidth, kCalibButtonHeight);
    return b;
  };
  // The buttons are counted from the right in strides of 98 pixels: 232, 330 and 428. The last one
  // ends at 518, in line with the gauge.
  ButtonPrevious = button("ButtonPrevious", kClientWidth - 3 * (kCalibButtonWidth + 8));
  ButtonNext = button("ButtonNext", kClientWidth - 2 * (kCalibButtonWidth + 8));
  ButtonCancelFinish = button("ButtonCancelFinish", kClientWidth - (kCalibButtonWidth + 8));
  ButtonNext->setDefault(true);

  TorqueTimer = new QTimer(this);
  TorqueTimer->setObjectName("TorqueTimer");
  TorqueTimer->setInterval(kGaugeTickMs);
  // Ticks start with construction and not with a page; cell_ is 0 until something changes it, so
  // the first readings are of the first cell.
  TorqueTimer->start();

  connect(ButtonPrevious, &QPushButton::clicked, this, [this] { ButtonPreviousClick(); });
  connect(ButtonNext, &QPushButton::clicked, this, [this] { ButtonNextClick(); });
  // closeResult_ is read at the click, so one button can close with Rejected or Accepted depending
  // on the step.
  connect(ButtonCancelFinish, &QPushButton::clicked, this, [this] { done(closeResult_); });
  // textChanged also fires when code sets a different text, which ShowMassPage relies on. The
  // combo box's activated signal fires only on a user's choice, so setting its index from code
  // leaves cell_ alone.
  connect(Edit1, &QLineEdit::textChanged, this, [this] { Edit1Change(); });
  connect(TorqueComboBox, &QComboBox::activated, this, [this](int i) { TorqueComboBoxChange(i); });
  connect(TorqueTimer, &QTimer::timeout, this, [this] { TorqueTimerTimer(); });
}

void TTorqueCalibForm::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // Spontaneous show events come from the window system, for instance when a minimised window is
  // restored; running FormShow then would throw the user back to the first step.
  if (!e->spontaneous()) FormShow();
}

void TTorqueCalibForm::keyPressEvent(QKeyEvent* e) {
  // Escape closes the wizard only where its button has the cancel role.
  if (e->key() == Qt::Key_Escape && !cancelRole_) {
    // The key is consumed here because QDialog would reject the dialog on Escape, and the span and
    // completion pages are meant to close with Accepted.
    e->accept();
    return;
  }
  QDialog::keyPressEvent(e);
}

void TTorqueCalibForm::FormShow() {
  setWindowTitle(Q(StrId(1350, "Torque Cell Calibration")));
  GroupBox0->setTitle(Q(StrId(1351, "Calibration Mass")));
  GroupBox1->setTitle(Q(StrId(1352, "Zero Calibration")));
  GroupBox2->setTitle(Q(StrId(1353, "Calibrating")));
  GroupBox3->setTitle(Q(StrId(1354, "Span Calibration")));
  GroupBox4->setTitle(Q(StrId(1355, "Calibration is complete.")));
  Label5->setText(Q(StrId(1356,
                          "Enter the number stamped on the calibration arm extension. (NOTE: If you don't "
                          "have enough room to install the extension, use the number stamped on the main "
                          "bar.)  If the number shown below matches the calibration arm, then press next "
                          "to continue.")));
  Label4->setText(Q(StrId(1357,
                          "The hardware is now zeroing all torque cells.  If the unit does not calibrate, "
                          "recheck the setup and retry.  This process should only take a few moments.")));
  Label1->setText(Q(StrId(1359, "Remove the calibration arm and mass if installed.")));
  Label2->setText(Q(StrId(1360, "The brake must be off.")));
  Label3->setText(Q(StrId(1361, "All drums should be stopped, but free to rotate.")));
  Label12->setText(Q(StrId(1362,
                           "Press previous to calibrate a different torque cell.  Otherwise, remove the "
                           "calibration arm and mass.  You are now ready to use your dyno.")));
  Label8->setText(Q(StrId(1363,
                          "This step is optional.  It is only required periodically.  If you do not wish "
                          "to perform this step press Finish.")));
  Label10->setText(Q(StrId(1364,
                           "Please install the calibration arm and place the mass on the peg.  Press next "
                           "to finish the calibration procedure.")));
  Label6->setText(Q(StrId(1369, "Select Torque Cell:")));
  ButtonPrevious->setText(Q("< " + StrId(1365, "Previous")));
  ButtonNext->setText(Q(StrId(1366, "Next") + " >"));
  ButtonCancelFinish->setText(Q(StrId(1367, "Cancel")));

  cell_ = 0;
  TorqueComboBox->clear();
  // Numbers are shown from 1 while list indexes run from 0, so an index can be used as the cell
  // number. The counter is an int because an 8-bit one could not get past a cellCount_ of 255.
  for (int i = 1; i <= cellCount_; ++i) TorqueComboBox->addItem(QString::number(i));
  TorqueComboBox->setCurrentIndex(-1);
  TorqueComboBox->setEnabled(cellCount_ > 1);

  failed_ = 0;
  step_ = kZeroPage;
  TorqueGauge->SetMrkerOn(false);
  TorqueGauge->SetMaxValue(kGaugeFloor);
  TorqueGauge->SetHiCautionArc(false);
  TorqueGauge->SetHiDangerArc(false);
  ShowStep();
}

void TTorqueCalibForm::ShowStep() {
  // Plain functions: the sanitizer build misreads a table of member pointers.
  using Routine = void (*)(TTorqueCalibForm&);
  // step_ indexes this table, so its order must match the Step enum: 0 shows the zero page, 1 runs
  // the zeroing, 4 runs the span. A new step needs an entry in both places.
  static constexpr Routine kRoutines[] = {
      [](TTorqueCalibForm& f) { f.ShowZeroPage(); }, [](TTorqueCalibForm& f) { f.RunZeroing(); },
      [](TTorqueCalibForm& f) { f.ShowMassPage(); }, [](TTorqueCalibForm& f) { f.ShowSpanPage(); },
      [](TTorqueCalibForm& f) { f.RunSpan(); }};
  if (step_ < std::size(kRoutines)) kRoutines[step_](*this);
}

void TTorqueCalibForm::ShowPage(QGroupBox* page) {
  for (QGroupBox* g : {GroupBox0, GroupBox1, GroupBox2, GroupBox3, GroupBox4}) g->setVisible(g == page);
}

void TTorqueCalibForm::SetButtons(bool previous, bool next, bool finishEnabled, bool finish, bool cancelRole,
                                  bool defaultRole, int result) {
  ButtonPrevious->setEnabled(previous);
  ButtonNext->setEnabled(next);
  ButtonCancelFinish->setEnabled(finishEnabled);
  ButtonCancelFinish->setText(Q(finish ? StrId(1368, "Finish") : StrId(1367, "Cancel")));
  cancelRole_ = cancelRole;
  ButtonCancelFinish->setDefault(defaultRole);
  closeResult_ = result;
}

void TTorqueCalibForm::ShowZeroPage() {
  ShowPage(GroupBox1);
  // The cancel role stays as it was.
  SetButtons(false, true, true, false, cancelRole_, false, QDialog::Rejected);
}

void TTorqueCalibForm::RunZeroing() {
  ShowPage(GroupBox2);
  SetButtons(false, false, false, false, false, false, QDialog::Rejected);
  // The loop below keeps the screen; the page is painted before and during it.
  repaint();
  // Cells are zeroed one after another, and the first failure ends the loop before the remaining
  // cells are started.
  for (std::uint8_t i = 0; i < cellCount_ && failed_ == 0; ++i) {
    cell_ = i;
    host_.Calibrate(kStartZero, 0.0, i);
    setCursor(Qt::BusyCursor);
    repaint();
    bool finished = false;
    // A status of 0.0 means done. The query comes before the wait, so a finished cell costs no
    // delay; 50 polls of 100 ms give each cell about 5 seconds.
    for (int poll = 0; poll < kStatusPolls; ++poll) {
      if (host_.Calibrate(kStatus, 0.0, i) == 0.0) {
        finished = true;
        break;
      }
      platform::Sleep(kPollMs);
      repaint();
    }
    if (finished) {
      // Storing must come before the reset, since the reload is meant to pick up the new zero.
      host_.Calibrate(kStoreZero, 0.0, i);
      host_.ResetRunState();
    } else {
      // The zeroing is stopped before the message box opens, so it does not go on while the box
      // waits for the user.
      host_.Calibrate(kStopZero, 0.0, i);
      failed_ = 1;
      platform::MessageBox(Format(StrId(1927, "Module %s - Calibration failed."), std::to_string(i + 1)),
                           StrId(1928, "Error"), platform::MB_OK);
    }
    unsetCursor();
  }
  cell_ = 0;
  // failed_ must be cleared before a retry, because the cell loop tests it and would otherwise
  // skip every cell.
  if (failed_ != 0) {
    failed_ = 0;
    step_ = kZeroPage;
  } else {
    step_ = kMassPage;
  }
  // Moves on without a click. The nested call ends there, as neither the zero page nor the mass
  // page starts another step.
  ShowStep();
}

void TTorqueCalibForm::ShowMassPage() {
  // Cleared before the text is set, so that a text differing from the field's marks it edited and
  // Next will check and write it. If the field already holds the same text, no signal comes and
  // Next goes on without writing.
  massEdited_ = 0;
  ShowPage(GroupBox0);
  // Finish on this page closes with Rejected, although the zeros are already stored by then.
  SetButtons(true, true, true, true, true, false, QDialog::Rejected);
  // The mass is read from the first cell only, whereas Next writes it to all of them; zero or less
  // selects the default text.
  const double m = host_.Calibrate(kReadMass, 0.0, 0);
  // Setting a different text counts as an edit, as typing does.
  Edit1->setText(m > 0.0 ? QFloatToStr(m) : QString(kDefaultMass));
}

void TTorqueCalibForm::ShowSpanPage() {
  // cell_ survives a return from the completion page, so the last choice is shown again; a cell
  // outside the list leaves the box blank.
  TorqueComboBox->setCurrentIndex(cell_ < TorqueComboBox->count() ? cell_ : -1);
  ShowPage(GroupBox3);
  SetButtons(true, true, true, true, false, true, QDialog::Accepted);
}

void TTorqueCalibForm::RunSpan() {
  ButtonPrevious->setEnabled(false);
  ButtonNext->setEnabled(false);
  host_.Calibrate(kSpan, 0.0, cell_);
  ShowPage(GroupBox4);
  // Next stays off because this is the last step, while Previous leads back to the span page for
  // another cell.
  SetButtons(true, false, true, true, false, true, QDialog::Accepted);
  ButtonNext->setDefault(false);
  host_.ResetRunState();
}

void TTorqueCalibForm::ButtonNextClick() {
  if (step_ == kMassPage && massEdited_ != 0) {
    double m = 0.0;
    if (!TryStrToFloat(Edit1->text().toStdString(), m)) {
      // Not a number: said so, and the page stays.
      vcl::MessageDlg("'" + Edit1->text().trimmed().toStdString() + "' is not a valid floating point value",
                      vcl::TMsgDlgType::mtError, platform::MB_OK);
      // Returning without ShowStep keeps the typed text for correction.
      return;
    }
    // Both bounds are accepted. For a mass such as 100 step_ does not move, and ShowStep builds
    // the mass page again, replacing the entry with the stored or default mass.
    if (m >= kMinMass && m <= kMaxMass) {
      for (std::uint8_t i = 0; i < cellCount_; ++i) host_.Calibrate(kWriteMass, m, i);
      step_ = kSpanPage;
    }
  } else {
    ++step_;
  }
  ShowStep();
}

void TTorqueCalibForm::ButtonPreviousClick() {
  // From the mass page this lands on kZeroing, so the zeroing of all cells runs again.
  if (step_ > 0) --step_;
  ShowStep();
}

void TTorqueCalibForm::Edit1Change() { massEdited_ = 1; }

void TTorqueCalibForm::TorqueComboBoxChange(int index) {
  if (index >= 0) cell_ = static_cast<std::uint8_t>(index);
}

void TTorqueCalibForm::TorqueTimerTimer() {
  // Without a new reading torque_ keeps its last value, and the gauge stays where it was.
  host_.ReadTorqueCell(&torque_, cell_);
  torque_ = std::fabs(torque_);
  const double max = TorqueGauge->MaximumValue();
  // Full scale follows the reading both ways but stays at 500 or more: 620 raises it to 620, a
  // following 550 lowers it to 550, and 300 brings it back to 500. It is set before the value, so
  // the needle fits the scale.
  if (torque_ > max)
    TorqueGauge->SetMaxValue(torque_);
  else if (max > kGaugeFloor && torque_ < max)
    TorqueGauge->SetMaxValue(torque_ > kGaugeFloor ? torque_ : kGaugeFloor);
  TorqueGauge->SetValue(torque_);
}

}  // namespace talmik7
