// The page "Expansion Systems": a row per acquisition system the library
// found, with the operator's choice and the system's own settings.
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <algorithm>

#include "AcqSysType.h"
#include "AcqSystem.h"
#include "Makeruninfo.h"
#include "QtText.h"
#include "Resource.h"
#include "UserPrompt.h"
#include "config/ConfigForm.h"
#include "runfiles/ConfigKeys.h"

namespace talmik7 {

namespace {

// Compared with a system's type code when its row is built, where a match gets a box that is
// ticked and cannot be changed.
constexpr std::uint8_t kBreakoutBoard = kAcqTheta;  // always taking part
constexpr std::int16_t kSupportedStatus = 0x0001;   // listed under "Supported Systems"
constexpr int kButtonWidth = 100, kRowGap = 10, kMargin = 10;

// Both lookups give 0 for a null entry or one without a system behind it, so callers need no null
// check. A status of 0 has no bits set and puts the row in the left panel.
std::uint8_t TypeCode(const AcqSystem* s) { return s && s->GetSystem() ? s->GetSystem()->GetTypeCode() : 0; }
std::int16_t Status(const AcqSystem* s) { return s && s->GetSystem() ? s->GetSystem()->GetStatus() : 0; }

// One width for every button of the column, wide enough for the longer of its
// two captions in this language (at least the English width).
int ButtonWidth(const QPushButton& button) {
  const QFontMetrics metrics(button.font());
  const auto width = [&metrics](const QString& caption) { return metrics.size(Qt::TextShowMnemonic, caption).width(); };
  const int text = std::max(width(Q(StrId(1297, "Configure"))), width(Q(StrId(1298, "Not Configurable"))));
  const QStyle& style = *button.style();
  // Margin and frame count on both sides of the text. With 5 pixels a side, a text 130 wide gives
  // 140, while one 80 wide gives 90 and is raised to kButtonWidth, 100.
  const int margins = 2 * (style.pixelMetric(QStyle::PM_ButtonMargin, nullptr, &button) +
                           style.pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &button));
  return std::max(kButtonWidth, text + margins);
}

}  // namespace

// Rebuilds the rows from nothing: the old widgets are deleted first, which also takes them out of
// their panels. The titles must already have their final height, because the first row is placed
// below them; FormShow therefore sets the captions before calling this.
void TConfigForm::BuildExpansionSystems() {
  for (QCheckBox* c : SystemCheckBoxes) delete c;
  for (QPushButton* b : SystemButtons) delete b;
  SystemCheckBoxes.clear();
  SystemButtons.clear();
  SystemCount = 0;
  if (Run == nullptr || Run->acqSystems.empty()) return;
  int leftTop = XiPanel1->frameWidth() + LabelQuendal->height() + kRowGap;
  int rightTop = XiPanel2->frameWidth() + LabelSupported->height() + kRowGap;
  SystemCount = static_cast<int>(Run->acqSystems.size());
  // Both lists keep the index of Run->acqSystems. A null system leaves a null pointer in its
  // place, so entry i means the same system when the choices are saved.
  SystemCheckBoxes.assign(static_cast<std::size_t>(SystemCount), nullptr);
  SystemButtons.assign(static_cast<std::size_t>(SystemCount), nullptr);
  for (int i = 0; i < SystemCount; ++i) {
    AcqSystem* system = Run->acqSystems[static_cast<std::size_t>(i)];
    if (system == nullptr) continue;
    // Tests one bit, whatever the others hold: status 0x0003 goes to the right panel, 0x0002 to
    // the left.
    const bool right = (Status(system) & kSupportedStatus) != 0;
    QFrame* panel = right ? XiPanel2 : XiPanel1;
    int& top = right ? rightTop : leftTop;
    auto* button = new QPushButton(panel);
    button->setObjectName(QString("SystemButton%1").arg(i));
    button->setAutoDefault(false);
    button->setEnabled(system->IsEnabled() && system->HasSettings());
    button->setText(Q(system->HasSettings() ? StrId(1297, "Configure") : StrId(1298, "Not Configurable")));
    const int buttonWidth = ButtonWidth(*button);
    // Measured on XiPanel1 for both panels, so the two button columns line up alike. A panel 350
    // wide and a button 100 wide give 350 - 100 - 10 = 240.
    const int buttonLeft = XiPanel1->contentsRect().width() + 2 * XiPanel1->frameWidth() - buttonWidth - kMargin;
    button->setGeometry(buttonLeft, top, buttonWidth, button->sizeHint().height());
    // Captures the index instead of the system pointer; the handler looks the system up again and
    // checks the range.
    connect(button, &QPushButton::clicked, this, [this, i] { ExpansionSettingsClick(i); });
    auto* box = new QCheckBox(panel);
    box->setObjectName(QString("SystemCheckBox%1").arg(i));
    const std::uint8_t code = TypeCode(system);
    if (code == kBreakoutBoard) {
      box->setChecked(true);
      box->setEnabled(false);
    } else {
      // A ticked system that did not answer can still be unticked: only
      // ticking one the hardware lacks is kept from the operator.
      box->setChecked(system->IsChecked());
      box->setEnabled(system->IsEnabled() || system->IsChecked());
    }
    const std::string name = system->GetName();
    // A system without a name is shown by its position counted from 1, so entry 0 reads "1".
    box->setText(Q(name.empty() ? std::to_string(i + 1) : name));
    box->setProperty("tag", code);
    const int boxLeft = panel->frameWidth() + kMargin;
    box->setGeometry(boxLeft, top, buttonLeft - boxLeft, button->height());
    // Qt leaves a child hidden when it is added to a parent that is already visible, so both
    // widgets are shown explicitly.
    box->show();
    button->show();
    top += button->height() + kRowGap;
    SystemCheckBoxes[static_cast<std::size_t>(i)] = box;
    SystemButtons[static_cast<std::size_t>(i)] = button;
  }
}

void TConfigForm::ExpansionSettingsClick(int entry) {
  if (Run == nullptr || entry < 0 || static_cast<std::size_t>(entry) >= Run->acqSystems.size()) return;
  AcqSystem* system = Run->acqSystems[static_cast<std::size_t>(entry)];
  if (system != nullptr && system->GetSystem() != nullptr) system->GetSystem()->Configure(this);
}

// Hands over one pair of type code and tick per row. With no rows it returns before storing, so an
// empty page does not overwrite the stored choice.
void TConfigForm::SaveExpansionSystems() {
  if (Run == nullptr || SystemCheckBoxes.empty()) return;
  std::vector<std::pair<std::int32_t, bool>> checked;
  // Bounded by both lists, since the run's list may have become shorter after the rows were built.
  for (std::size_t i = 0; i < SystemCheckBoxes.size() && i < Run->acqSystems.size(); ++i) {
    if (SystemCheckBoxes[i] == nullptr) continue;
    checked.emplace_back(static_cast<std::int32_t>(TypeCode(Run->acqSystems[i])), SystemCheckBoxes[i]->isChecked());
  }
  settings_.StoreCheckedSystems(checked);
}

}  // namespace talmik7
