#include "ReadmeForm.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "Resource.h"
#include "UserPrompt.h"
#include "vcl/Format.h"

namespace talmik7::shell {

namespace {
// Wide enough for the manual's tables, tall enough for a screenful.
constexpr int kWidthPx = 760;
constexpr int kHeightPx = 560;
}  // namespace

TReadmeForm::TReadmeForm(const QString& text, QWidget* owner) : QDialog(owner) {
  setObjectName("ReadmeForm");
  setWindowTitle(QString::fromStdString(StrId(721, "View &Readme")).remove('&'));
  auto* layout = new QVBoxLayout(this);
  Text = new QTextBrowser(this);
  Text->setObjectName("Text");
  // The readme is the manual's Markdown: shown with its headings, lists and
  // emphasis, never its marks; links to other pages open outside.
  Text->setOpenExternalLinks(true);
  Text->setMarkdown(text);
  layout->addWidget(Text, 1);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  resize(kWidthPx, kHeightPx);
}

void ShowReadme(const std::string& path, QWidget* owner) {
  QFile file(QString::fromStdString(path));
  if (path.empty() || !file.open(QIODevice::ReadOnly)) {
    platform::MessageBox(
        Format(StrId(1936, "The readme file %s cannot be read."), path.empty() ? std::string("readme.txt") : path),
        StrId(321, "ERROR"), platform::MB_OK | platform::MB_ICONERROR);
    return;
  }
  TReadmeForm form(QString::fromUtf8(file.readAll()), owner);
  form.exec();
}

}  // namespace talmik7::shell
