#include "ReadmeForm.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QFontDatabase>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "Resource.h"
#include "UserPrompt.h"

namespace talmik7::shell {

namespace {
// Wide enough for 80 columns of the fixed font, tall enough for a screenful.
constexpr int kWidthPx = 760;
constexpr int kHeightPx = 560;
}  // namespace

TReadmeForm::TReadmeForm(const QString& text, QWidget* owner) : QDialog(owner) {
  setObjectName("ReadmeForm");
  setWindowTitle(QString::fromStdString(StrId(721, "View &Readme")).remove('&'));
  auto* layout = new QVBoxLayout(this);
  Text = new QTextBrowser(this);
  Text->setObjectName("Text");
  Text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  Text->setPlainText(text);
  layout->addWidget(Text, 1);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  resize(kWidthPx, kHeightPx);
}

void ShowReadme(const std::string& path, QWidget* owner) {
  QFile file(QString::fromStdString(path));
  if (path.empty() || !file.open(QIODevice::ReadOnly)) {
    platform::MessageBox("Cannot read the readme file " + (path.empty() ? std::string("readme.txt") : path) + ".",
                         StrId(321, "ERROR"), platform::MB_OK | platform::MB_ICONERROR);
    return;
  }
  TReadmeForm form(QString::fromUtf8(file.readAll()), owner);
  form.exec();
}

}  // namespace talmik7::shell
