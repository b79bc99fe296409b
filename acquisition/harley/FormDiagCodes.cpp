/*
 * Lists the trouble codes held in the scanner's store as plain text lines, lets the operator save
 * those lines or have the codes cleared, and supplies the wait that a scanner operation needs. The
 * lines are read from the store once, when the window is built. After that the list widget is the
 * only source, so saving writes what is on screen, including notices added since. An operation is
 * requested first and waited for second, because the wait takes an idle scanner to mean that the
 * work is done.
 */
#include "harley/FormDiagCodes.h"

#include <sys/stat.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <cstring>

#include "FileOps.h"
#include "QtText.h"
#include "UserPrompt.h"
#include "framework/AcqText.h"
#include "harley/HarleyScanner.h"

namespace talmik7 {

using namespace harley;

namespace {

constexpr int kWaitStepMs = 20;
constexpr mode_t kFileMode = 0644;
constexpr const char* kRule = "===========================================";

// One block of the listing: the store's list number, the text id and text handed together to
// AcqQText, and the indent put before each code. The order of kSections is the order on screen and
// so in the saved file.
struct Section {
  int list;
  int titleId;
  const char* title;
  const char* indent;
};
constexpr Section kSections[] = {
    {kHistoricEcm, 1872, "Historic ECU Trouble Codes", "  "},
    {kCurrentEcm, 1873, "Current ECU Trouble Codes", "   "},
    {kHistoricTssm, 1874, "Historic TSSM Trouble Codes", "   "},
    {kCurrentTssm, 1875, "Current TSSM Trouble Codes", "   "},
};

}  // namespace

// Call this after RequestOperation: with no operation pending, the first look ends the wait at
// once. The nested event loop keeps windows painting and timers firing, which a blocking wait
// would stop. progress may be null.
bool WaitForTroubleCodes(HarleyScanner& scanner, QProgressBar* progress) {
  QElapsedTimer waited;
  waited.start();
  bool timedOut = false;
  QEventLoop loop;
  QTimer tick;
  tick.setInterval(kWaitStepMs);
  const auto look = [&] {
    // The end is tested before the time limit, so an operation that finishes just as the limit
    // passes still counts as finished.
    if (scanner.Operation() == kOpNone || scanner.Failed()) {
      loop.quit();
      return;
    }
    if (waited.elapsed() > kTroubleCodeWaitMs) {
      scanner.RequestOperation(kOpNone);
      timedOut = true;
      loop.quit();
      return;
    }
    if (progress != nullptr) progress->setValue(std::min(scanner.Progress(), 100));
  };
  QObject::connect(&tick, &QTimer::timeout, &loop, look);
  tick.start();
  // The first look is queued rather than called, because quit() has no effect on a loop that is
  // not running yet. It also spares an operation that has already ended the wait for the first
  // tick.
  QTimer::singleShot(0, &loop, look);
  loop.exec();
  return !timedOut && !scanner.Failed();
}

TFormDiagCodes::TFormDiagCodes(HarleyScanner& scanner, QWidget* parent) : QDialog(parent), scanner_(scanner) {
  setObjectName("FormDiagCodes");
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  resize(kWidth, kHeight);
  setWindowTitle(AcqQText(1808, "Diagnostic Codes"));
  lstCodes = new QListWidget(this);
  lstCodes->setObjectName("lstCodes");
  QFont fixed("Monospace");
  // If no font has the name above, the hint makes Qt choose another fixed-width one.
  fixed.setStyleHint(QFont::TypeWriter);
  lstCodes->setFont(fixed);
  auto button = [this](const char* object, const QString& text) {
    auto* b = new QPushButton(text, this);
    b->setObjectName(object);
    // Push buttons in a dialog are auto-default unless told otherwise, and Enter could then press
    // Clear Codes.
    b->setAutoDefault(false);
    return b;
  };
  XiButton1 = button("XiButton1", AcqQText(1811, "Clear Codes"));
  XiButton2 = button("XiButton2", AcqQText(1809, "Save"));
  XiButton3 = button("XiButton3", AcqQText(1810, "Close"));
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(XiButton1);
  buttons->addStretch(1);
  buttons->addWidget(XiButton2);
  buttons->addWidget(XiButton3);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(lstCodes, 1);
  layout->addLayout(buttons);
  connect(XiButton1, &QPushButton::clicked, this, &TFormDiagCodes::XiButton1Click);
  connect(XiButton2, &QPushButton::clicked, this, &TFormDiagCodes::XiButton2Click);
  connect(XiButton3, &QPushButton::clicked, this, &QDialog::accept);
  AddLines(CodeLines(scanner_));
}

QStringList TFormDiagCodes::CodeLines(HarleyScanner& scanner) {
  QStringList lines;
  const DiagTroubleCode& store = scanner.Store();
  // It is all or nothing: one list without a value replaces the whole listing by a two-line
  // message. A list that is present but empty still gives its title, the end line and a blank
  // line, so four empty lists make 2 + 4 * 3 = 14 lines.
  bool whole = true;
  for (const Section& s : kSections) whole = whole && store.GetList(s.list).has_value();
  if (!whole) {
    lines << "    " + AcqQText(1877, "There was an internal problem receiving") + "     ";
    lines << "    " + AcqQText(1878, "the trouble codes.") + "     ";
    return lines;
  }
  lines << AcqQText(1871, "ECU ID:") + Q(store.GetInfo(0));
  lines << QString();
  const QString end = "           " + AcqQText(1876, "End of Codes") + "           ";
  for (const Section& s : kSections) {
    lines << "    " + AcqQText(s.titleId, s.title) + "    ";
    const std::vector<std::string> entries = store.GetList(s.list).value_or(std::vector<std::string>{});
    for (const std::string& entry : entries) lines << s.indent + Q(entry);
    lines << end;
    lines << QString();
  }
  return lines;
}

void TFormDiagCodes::AddLines(const QStringList& lines) {
  for (const QString& line : lines) lstCodes->addItem(line);
  lstCodes->scrollToBottom();
}

// The outcome is appended below the codes. The codes already listed stay as they were read, even
// after they have been cleared.
void TFormDiagCodes::XiButton1Click() {
  const int answer =
      platform::MessageBox(AcqQText(1870, "Are you sure you want to clear all DTCs?").toStdString(),
                           AcqQText(1811, "Clear Codes").toStdString(), platform::MB_YESNO | platform::MB_ICONQUESTION);
  if (answer != platform::IDYES) return;
  scanner_.RequestOperation(kOpClear);
  if (!WaitForTroubleCodes(scanner_, nullptr)) {
    AddLines({"=================" + AcqQText(1879, "Notice") + "====================",
              "*** " + AcqQText(1880, "Diagnostic Trouble Codes Could NOT be Cleared") + " ***", kRule});
    return;
  }
  AddLines({kRule, "*** " + AcqQText(1881, "Diagnostic Trouble Codes Cleared Successfully") + " ***", kRule});
}

int TFormDiagCodes::SaveCodesTo(const QString& path) const {
  QString text;
  // CR LF follows the last line too, and an empty list gives an empty file.
  for (int i = 0; i < lstCodes->count(); ++i) text += lstCodes->item(i)->text() + "\r\n";
  const QByteArray bytes = text.toUtf8();
  return platform::ReplaceFile(path.toStdString(), bytes.constData(), static_cast<std::size_t>(bytes.size()),
                               kFileMode);
}

void TFormDiagCodes::XiButton2Click() {
  QFileDialog dialog(this, AcqQText(1882, "DTC Save As"));
  dialog.setObjectName("SaveDialog1");
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  // A name typed without an extension gets this one: "codes" is saved as "codes.txt".
  dialog.setDefaultSuffix("txt");
  dialog.setNameFilters({AcqQText(1543, "Text Files") + " (*.txt)", AcqQText(1545, "All Files") + " (*)"});
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  const QString path = dialog.selectedFiles().front();
  if (const int e = SaveCodesTo(path))
    platform::MessageBox(AcqQText(1883, "The trouble codes could not be saved.").toStdString() + "\r\n\r\n" +
                             path.toStdString() + ": " + std::strerror(e),
                         windowTitle().toStdString(), platform::MB_OK | platform::MB_ICONERROR);
}

}  // namespace talmik7
