/*
 * Shows export text in a read-only view under a toolbar with three buttons, and prints or saves it
 * on request. The constructor leaves the view empty, so whoever opens the dialog has to fill
 * RichEdit1. Printing happens here, while saving is handed to OnSaveToFile.
 */
#include "export/DataExportPreviewDlg.h"

#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>

#include "Resource.h"
#include "UserPrompt.h"
#include "vcl/Fonts.h"
#include "vcl/StringText.h"

namespace talmik7 {

namespace {
constexpr int kButtonWidth = 100, kButtonHeight = 22, kButtonGap = 10;
}  // namespace

TDataExportPreviewDlg::TDataExportPreviewDlg(QWidget* owner) : QDialog(owner) {
  // The font changes only when LanguageFormFont supplies one; otherwise the inherited font stays.
  if (QFont font; LanguageFormFont(font, kJapaneseFormFont)) setFont(font);
  setWindowTitle(S(650, "Data Export Preview"));
  resize(808, 600);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  DataExportToolbar = new QToolBar(S(651, "Data Export Toolbar"), this);
  auto button = [&](int id, const char* english) {
    auto* b = new QPushButton(S(id, english), DataExportToolbar);
    b->setFixedSize(kButtonWidth, kButtonHeight);
    DataExportToolbar->addWidget(b);
    DataExportToolbar->addSeparator();
    return b;
  };
  PrintBtn = button(652, "Print");
  SaveBtn = button(653, "Save To File");
  CloseBtn = button(654, "Close");
  DataExportToolbar->layout()->setSpacing(kButtonGap);
  layout->addWidget(DataExportToolbar);
  RichEdit1 = new QPlainTextEdit(this);
  RichEdit1->setReadOnly(true);
  // Each line of the text stays one row on screen, however wide, so columns are not broken up.
  RichEdit1->setLineWrapMode(QPlainTextEdit::NoWrap);
  RichEdit1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  RichEdit1->clear();
  layout->addWidget(RichEdit1);
  connect(PrintBtn, &QPushButton::clicked, this, &TDataExportPreviewDlg::PrintBtnClick);
  connect(SaveBtn, &QPushButton::clicked, this, &TDataExportPreviewDlg::SaveBtnClick);
  connect(CloseBtn, &QPushButton::clicked, this, &TDataExportPreviewDlg::CloseBtnClick);
}

void TDataExportPreviewDlg::PrintBtnClick() {
  // Tested before the printer and its dialog are created, so without a default printer the
  // operator gets the message and nothing is printed.
  if (QPrinterInfo::defaultPrinter().isNull()) {
    platform::MessageBox(StrId(655, "No Default Printer"), StrId(656, "Printer Error"), platform::MB_OK);
    return;
  }
  QPrinter printer;
  QPrintDialog dialog(&printer, this);
  if (dialog.exec() != QDialog::Accepted) return;
  printer.setDocName(QString());
  RichEdit1->print(&printer);
}

void TDataExportPreviewDlg::SaveBtnClick() {
  // The dialog does not delete its target, so the target must stay alive, or the pointer be
  // nulled, while the button can be pressed.
  if (OnSaveToFile) OnSaveToFile->ExportBtnClick();
}

void TDataExportPreviewDlg::CloseBtnClick() { close(); }

}  // namespace talmik7
