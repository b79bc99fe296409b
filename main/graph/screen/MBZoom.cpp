#include "graph/screen/MBZoom.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "Resource.h"
#include "UserPrompt.h"
#include "vcl/Fonts.h"
#include "vcl/Format.h"
#include "vcl/StringText.h"

namespace talmik7 {

namespace {

// The text as a number in the user's form (decimal separator of the locale);
// false when it is none.
bool ToFactor(const QString& text, float& out) {
  QString t = text.trimmed();
  const QString sep = QString::fromStdString(FormatSettings().DecimalSeparator);
  if (!sep.isEmpty() && sep != ".") t.replace(sep, ".");
  bool ok = false;
  const double v = t.toDouble(&ok);
  if (ok) out = static_cast<float>(v);
  return ok;
}

}  // namespace

TMBZoom::TMBZoom(float* x, float* y, QWidget* owner) : QDialog(owner), x_(x), y_(y) {
  setObjectName(QStringLiteral("MBZoom"));
  if (QFont font; LanguageFormFont(font, kJapaneseFormFont)) setFont(font);
  Label1 = new QLabel(this);
  Label2 = new QLabel(this);
  zoomXText = new QLineEdit(this);
  zoomYText = new QLineEdit(this);
  zoomOK = new QPushButton(this);
  zoomCancel = new QPushButton(this);
  HelpBtn = new QPushButton(this);
  zoomOK->setDefault(true);
  auto* grid = new QGridLayout(this);
  grid->addWidget(Label1, 0, 0);
  grid->addWidget(zoomXText, 0, 1);
  grid->addWidget(Label2, 1, 0);
  grid->addWidget(zoomYText, 1, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(zoomOK);
  buttons->addWidget(zoomCancel);
  buttons->addWidget(HelpBtn);
  grid->addLayout(buttons, 2, 0, 1, 2);
  connect(zoomOK, &QPushButton::clicked, this, &TMBZoom::zoomOKClick);
  connect(zoomCancel, &QPushButton::clicked, this, &TMBZoom::zoomCancelClick);
  connect(HelpBtn, &QPushButton::clicked, this, &TMBZoom::HelpBtnClick);
  LocalizeCaptions();
  if (x_) zoomXText->setText(QFormat("%.2F", *x_));
  if (y_) zoomYText->setText(QFormat("%.2F", *y_));
}

void TMBZoom::LocalizeCaptions() {
  setWindowTitle(S(1185, "MagBox Zoom"));
  Label1->setText(S(1186, "Magnification Level X"));
  Label2->setText(S(1187, "Magnification Level Y"));
  zoomOK->setText(S(1, "OK"));
  zoomCancel->setText(S(2, "Cancel"));
  HelpBtn->setText(S(1190, "Help"));
}

void TMBZoom::zoomOKClick() {
  for (auto [edit, target] : {std::pair{zoomXText, x_}, std::pair{zoomYText, y_}}) {
    float v = 0;
    if (!ToFactor(edit->text(), v)) {
      const int answer = platform::MessageBox(StrId(1188, "Must Choose a Valid Scale Value"), StrId(1189, "Error"),
                                              platform::MB_OKCANCEL);
      if (answer == platform::IDCANCEL) reject();
      return;
    }
    if (target) *target = v;
  }
  accept();
}

void TMBZoom::zoomCancelClick() { reject(); }

void TMBZoom::HelpBtnClick() {
  platform::MessageBox(StrId(1191,
                             "Choose a magnification level in both the X and Y Directions\r\nFor Example:  5 X and 2 Y "
                             "would magnify the line 5 times in the X (Horizontal) direction\r\nand 2 times in the Y "
                             "(Vertical) direction"),
                       StrId(1190, "Help"), platform::MB_OK);
}

}  // namespace talmik7
