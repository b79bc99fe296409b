/*
 * Shows a text with a picture and an OK button in a dialog whose size is fitted to that text. The
 * constructor does nearly all the work: it nests fixed-size panels around a message panel,
 * measures the text in the label's font, and then fixes the window size, narrower for a short text
 * or taller for one that has to wrap. The OK button lies outside the layouts, so PlaceOKButton
 * centres it after construction and again at each resize.
 */
#include "makerun/QKMessageForm.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSvgRenderer>
#include <QVBoxLayout>

#include "Resource.h"
#include "makerun/RunBars.h"
#include "vcl/Fonts.h"

namespace talmik7::makerun {

namespace {

constexpr int kButtonPanelHeight = 45;
constexpr int kTopSpacerHeight = 15;
constexpr int kPicturePanelWidth = 73;
constexpr int kRightSpacerWidth = 15;
constexpr int kImageSize = 49;
constexpr int kImageLeft = 16;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 33;
constexpr int kLabelFontHeight = 30;

QWidget* Panel(QWidget* parent, const char* name) {
  auto* w = new QWidget(parent);
  w->setObjectName(QString::fromLatin1(name));
  return w;
}

}  // namespace

// Draws the SVG at the requested size instead of scaling a bitmap, so the picture is rendered for
// the pixels it fills.
QPixmap MessagePicture(int size) {
  // Called before the ":/" path below is opened, since that path is looked up among the registered
  // Qt resources.
  InitMakeRunResources();
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  // A new QImage has undefined pixels; without the fill, stray ones could show around the drawing.
  image.fill(Qt::transparent);
  QSvgRenderer svg(QStringLiteral(":/makerun/icons/Message.svg"));
  QPainter painter(&image);
  svg.render(&painter, QRectF(0, 0, size, size));
  painter.end();
  return QPixmap::fromImage(image);
}

TQKMessageForm::TQKMessageForm(QWidget* owner, const QString& text) : QDialog(owner) {
  setObjectName(QStringLiteral("QKMessageForm"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  QFont formFont = MakeFont(QStringLiteral("MS Sans Serif"), -11, 0);
  LanguageFormFont(formFont);
  setFont(formFont);
  setWindowTitle(QString::fromStdString(StrId(141, "Message")));

  TopSpacerPanel = Panel(this, "TopSpacerPanel");
  TopSpacerPanel->setFixedHeight(kTopSpacerHeight);
  PicturePanel = Panel(this, "PicturePanel");
  PicturePanel->setFixedWidth(kPicturePanelWidth);
  PicturePanel->setMinimumHeight(kImageSize);
  Image1 = new QLabel(PicturePanel);
  Image1->setObjectName(QStringLiteral("Image1"));
  Image1->setGeometry(kImageLeft, 0, kImageSize, kImageSize);
  Image1->setPixmap(MessagePicture(kImageSize));
  RightSpacerPanel = Panel(this, "RightSpacerPanel");
  RightSpacerPanel->setFixedWidth(kRightSpacerWidth);
  MessagePanel = Panel(this, "MessagePanel");
  MessagePanel->setMinimumHeight(kImageSize);
  ButtonPanel = Panel(this, "ButtonPanel");
  ButtonPanel->setFixedHeight(kButtonPanelHeight);
  OKBitBtn = new QPushButton(QString::fromStdString(StrId(1, "OK")), ButtonPanel);
  OKBitBtn->setObjectName(QStringLiteral("OKBitBtn"));
  OKBitBtn->setDefault(true);
  OKBitBtn->setAutoDefault(true);
  OKBitBtn->resize(kButtonWidth, kButtonHeight);
  connect(OKBitBtn, &QPushButton::clicked, this, &TQKMessageForm::OKBitBtnClick);

  auto* middle = new QHBoxLayout;
  middle->setContentsMargins(0, 0, 0, 0);
  middle->setSpacing(0);
  middle->addWidget(PicturePanel);
  middle->addWidget(MessagePanel, 1);
  middle->addWidget(RightSpacerPanel);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(TopSpacerPanel);
  column->addLayout(middle, 1);
  column->addWidget(ButtonPanel);

  MessageLabel = new QLabel(MessagePanel);
  MessageLabel->setObjectName(QStringLiteral("MessageLabel"));
  // Markup in the text is shown literally: "<b>" appears as typed and does not turn on bold.
  MessageLabel->setTextFormat(Qt::PlainText);
  MessageLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  MessageLabel->setFont(MakeFont(font().family(), kLabelFontHeight, 0, true));
  auto* panelLayout = new QVBoxLayout(MessagePanel);
  panelLayout->setContentsMargins(0, 0, 0, 0);
  panelLayout->setSpacing(0);
  panelLayout->addWidget(MessageLabel);
  panelLayout->addStretch(1);

  // Fit the window to the text.
  int width = kDesignWidth;
  int height = kDesignHeight;
  // The side panels take 73 + 15 = 88 pixels of the width, the spacer and button panels 15 + 45 =
  // 60 of the height.
  const int panelWidth = kDesignWidth - kPicturePanelWidth - kRightSpacerWidth;
  const int panelHeight = kDesignHeight - kTopSpacerHeight - kButtonPanelHeight;
  const int textWidth = QFontMetrics(MessageLabel->font()).horizontalAdvance(text);
  MessageLabel->setText(text);
  // A text that fits on one line takes the unused width off the window, which leaves 88 plus the
  // text width: 200 pixels of text give 288. The height stays at the design value.
  if (textWidth < panelWidth) {
    width -= panelWidth - textWidth;
  } else {
    // Wrapping goes on before the height is asked for, so that it covers the wrapped lines. The
    // window only grows by what is lacking: a label of 120 in a panel of 90 adds 30.
    MessageLabel->setWordWrap(true);
    const int labelHeight = MessageLabel->heightForWidth(panelWidth);
    if (panelHeight < labelHeight) height += labelHeight - panelHeight;
  }
  setFixedSize(width, height);
  // Placed directly because Qt holds back the resize event of a window that is not yet shown.
  PlaceOKButton();
}

TQKMessageForm::~TQKMessageForm() = default;

// Goes the same way as the title bar's close button, so the dialog's result is Rejected, not
// Accepted.
void TQKMessageForm::OKBitBtnClick() { close(); }

void TQKMessageForm::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  PlaceOKButton();
}

// The button panel spans the whole window, so the window's width centres the button: at 288 wide
// it starts at 144 - 37 = 107, and 6 pixels down.
void TQKMessageForm::PlaceOKButton() {
  OKBitBtn->move(width() / 2 - kButtonWidth / 2, (kButtonPanelHeight - kButtonHeight) / 2);
}

}  // namespace talmik7::makerun
