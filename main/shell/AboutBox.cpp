/*
 * Shows the program's name, its version and those of three shared libraries in a small tool
 * window. The constructor builds the widgets, fixed texts and layout; each show event has FormShow
 * fill in the version lines and then centres the window on the primary screen.
 */
#include "AboutBox.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "ProgramFolder.h"
#include "QtText.h"
#include "Resource.h"
#include "ShellResources.h"
#include "Versioninfo.h"
#include "vcl/Fonts.h"

namespace talmik7::shell {

TAboutBox::TAboutBox(QWidget* owner) : QDialog(owner, Qt::Tool) {
  // Must come before the icon is loaded, since a ":/" path is found only once its Qt resources are
  // registered.
  InitShellResources();
  setObjectName("AboutBox");
  if (QFont font; LanguageFormFont(font, kJapaneseFormFont)) setFont(font);

  ProgramIcon = new QLabel(this);
  ProgramIcon->setPixmap(QIcon(":/shell/icons/Talmik7.svg").pixmap(64, 64));
  ProgramIcon->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

  ProductName = new QLabel("Talmik 7", this);
  // Copied from the dialog's font, so it has to follow the setFont above to pick up a
  // language-specific face; a 9 point font gives a 15 point title.
  QFont big = font();
  big.setPointSize(big.pointSize() + 6);
  big.setBold(true);
  ProductName->setFont(big);
  Version = new QLabel(this);
  KavrinVersion = new QLabel(this);
  ResourceVersion = new QLabel(this);
  SolmetVersion = new QLabel(this);
  for (QLabel* l : {KavrinVersion, ResourceVersion, SolmetVersion}) l->setAlignment(Qt::AlignCenter);
  Comments = new QLabel(this);
  Comments->setWordWrap(true);
  OKButton = new QPushButton(this);
  OKButton->setDefault(true);

  setWindowTitle(Q(StrId(1176, "About")));
  OKButton->setText(Q(StrId(1, "OK")));
  Comments->setText(Q(StrId(1179, "Copyright ")) + QString::fromUtf8(kLegalNotice) +
                    Q(StrId(1180, "All rights reserved.")));

  auto* text = new QVBoxLayout;
  text->addWidget(ProductName);
  text->addWidget(Version);
  text->addSpacing(8);
  text->addWidget(KavrinVersion);
  text->addWidget(ResourceVersion);
  text->addWidget(SolmetVersion);
  text->addStretch();
  auto* top = new QHBoxLayout;
  top->addWidget(ProgramIcon);
  top->addSpacing(12);
  top->addLayout(text, 1);
  auto* buttons = new QHBoxLayout;
  // Equal stretches on both sides keep the button centred at any width.
  buttons->addStretch();
  buttons->addWidget(OKButton);
  buttons->addStretch();
  auto* all = new QVBoxLayout(this);
  all->setContentsMargins(16, 16, 16, 12);
  all->addLayout(top);
  all->addSpacing(8);
  all->addWidget(Comments);
  all->addLayout(buttons);
  setMinimumWidth(380);

  connect(OKButton, &QPushButton::clicked, this, [this] { OKButtonClick(); });
}

void TAboutBox::showEvent(QShowEvent* e) {
  FormShow();
  QDialog::showEvent(e);
  // The screen's own origin is added because a primary screen need not start at 0: at 1920 pixels
  // a box 380 wide lands 770 from its left edge. Without a screen the position is left alone.
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->geometry();
    move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
  }
}

void TAboutBox::FormShow() {
  const QString version = Q(StrId(1177, "Version")) + " ";
  // The box is part of the program, so the program's record is the one
  // compiled in here; an executable cannot be opened like a library to ask it.
  Version->setText(version + Q(VersionText(kBuildVersion)));
  // Pairs each label with its library, so another library needs a label and a row here. The file
  // name serves both as the displayed name and as the key for the version lookup.
  const struct {
    QLabel* label;
    const char* file;
  } libraries[] = {
      {KavrinVersion, "libKavrin32.so"}, {ResourceVersion, "libResource.so"}, {SolmetVersion, "libSolmet32.so"}};
  for (const auto& lib : libraries) {
    lib.label->setText(QString(lib.file) + " " + version + Q(VersionTextOfFile(lib.file)));
  }
}

// The box closes with the dialog's OK result.
void TAboutBox::OKButtonClick() { accept(); }

}  // namespace talmik7::shell
