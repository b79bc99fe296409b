// What the suites of the gauge property dialogs share: the main window on
// the make-run screen with three channels in its run set-up (the speed
// carries a set point), gauges added to its panel, the clicks that select
// and open them, and the helpers that work the dialogs' fields and choosers
// and grab the forms.
#pragma once

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QFontDialog>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <functional>
#include <memory>

#include "Hwchannel.h"
#include "MainTestSupport.h"
#include "Makeruninfo.h"
#include "Resource.h"
#include "gaugeedit/GaugeEditForms.h"
#include "gaugepanel/GaugeCommands.h"
#include "gaugepanel/MakeRunPanel.h"
#include "gauges/Gauge.h"
#include "gauges/QKBar.h"
#include "gauges/QKMultiBar.h"
#include "makerun/MakeRunCommands.h"
#include "makerun/MakeRunConnection.h"
#include "makerun/RunLoopGlue.h"
#include "vcl/PropertyTable.h"

namespace talmik7::shell {

using gaugeedit::GAUGE_INFO;

constexpr ChannelId kSpeed = ChannelType::Speed, kRpm = ChannelType::RPM, kHumidity = ChannelType::Humidity;
constexpr int kJapaneseLangId = 0x0411, kEnglishLangId = 0x0409;

inline void Leave(QLineEdit* e, const QString& text) {
  e->setFocus();
  e->setText(text);
  emit e->editingFinished();
}

template <class C>
std::vector<TPropValue> Snapshot(const C& gauge) {
  std::vector<TPropValue> values;
  for (const auto& row : C::Properties()) values.push_back(row.Get(gauge));
  return values;
}

template <class C>
void ExpectSameProperties(const C& gauge, const std::vector<TPropValue>& before) {
  const auto& table = C::Properties();
  // The value shown is the live channel's, which the next refresh brings.
  for (std::size_t i = 0; i < table.size(); ++i)
    if (table[i].Name != "DisplayValue") {
      EXPECT_EQ(table[i].Get(gauge), before[i]) << table[i].Name;
    }
}

class GaugePropertiesTest : public MainRunsTest {
 protected:
  // What a Cancel must give back: the gauge's properties and its panel record.
  struct TBeforeEdit {
    std::vector<TPropValue> properties;
    GAUGE_INFO record;
  };
  // Edit mode on, the gauge selected, the template marked unchanged.
  template <class G>
  TBeforeEdit EditGauge(G* gauge, int index) {
    Main().Action(TCommand::EditMode)->trigger();
    Select(gauge);
    Panel()->FModified = false;
    return {Snapshot(*gauge), Panel()->Gauge(index)};
  }
  // After Cancel: every property, channel and step as before, the template unchanged.
  template <class G>
  void ExpectGivenBack(const G& gauge, int index, const TBeforeEdit& before) {
    ExpectSameProperties(gauge, before.properties);
    EXPECT_EQ(Panel()->Gauge(index).ChannelId, before.record.ChannelId);
    EXPECT_EQ(Panel()->Gauge(index).LineIds, before.record.LineIds);
    EXPECT_EQ(Panel()->Gauge(index).Step, before.record.Step);
    EXPECT_FALSE(Panel()->FModified);
  }

  void SetUp() override {
    MainRunsTest::SetUp();
    TMain& main = Main();
    main.resize(1024, 700);
    main.show();
    main.ChangeTabSheet(kMakeRunScreen);
    // The run set-up's channels: the speed carries a set point, the others do not.
    for (auto [id, name, flags] :
         {std::tuple{kSpeed, "Speed", THWChannel::kFlagSetPoint}, std::tuple{kRpm, "Engine Speed", std::int16_t{0}},
          std::tuple{kHumidity, "Humidity", std::int16_t{0}}}) {
      auto ch = std::make_unique<THWChannel>();
      ch->id = ChannelId(id);
      ch->name = name;
      ch->flags = flags;
      main.MakeRun().RunLoopGlue()->Run().channelIndex.push_back(ch.get());
      channels_.push_back(std::move(ch));
    }
    main.MakeRun().Connection()->GaugeDefaultTitles = false;
    main.MakeRun().Connection()->GaugeDisplayUnits = false;
  }
  void TearDown() override {
    if (main_) main_->MakeRun().RunLoopGlue()->Run().channelIndex.clear();
    MainRunsTest::TearDown();
  }
  gaugepanel::TMakeRunPanel* Panel() { return Main().MakeRun().GaugeCommands()->Panel(); }
  int Add(std::int32_t kind, int w, int h, ChannelId channel) {
    GAUGE_INFO g = gaugeedit::DrawnGaugeInfo(kind, 20, 20, w, h);
    g.ChannelId = channel;
    return Panel()->addGauge(g);
  }
  void Select(QWidget* gauge) {
    const QPointF p(gauge->width() / 2.0, gauge->height() / 2.0);
    const QPointF g(gauge->mapToGlobal(p));
    QMouseEvent press(QEvent::MouseButtonPress, p, p, g, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(gauge, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, p, p, g, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(gauge, &release);
  }
  void DoubleClick(QWidget* gauge) {
    const QPointF p(gauge->width() / 2.0, gauge->height() / 2.0);
    const QPointF g(gauge->mapToGlobal(p));
    QMouseEvent e(QEvent::MouseButtonDblClick, p, p, g, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(gauge, &e);
  }
  // Opens the selected gauge's dialog with the command and lets `act` work it.
  template <class F>
  bool RunDialog(const std::function<void(F&)>& act) {
    return RunForm<F>(TCommand::GaugeProperties, act);
  }
  // Triggers the command and lets `act` work the form it opens; false when
  // another window opened.
  template <class F>
  bool RunForm(TCommand command, const std::function<void(F&)>& act) {
    bool shown = false;
    WhenModalShows([&](QWidget* w) {
      auto* form = qobject_cast<F*>(w);
      shown = form != nullptr;
      if (form) {
        // The form holds the keyboard, so that leaving a field is seen.
        QApplication::setActiveWindow(form);
        act(*form);
      } else {
        ADD_FAILURE() << "another window showed: \"" << ModalText(w) << "\"";
        w->close();
      }
    });
    Main().Action(command)->trigger();
    return shown;
  }
  // The font dialog opened by `button`: the font chosen in it shows at once
  // and stays when the font dialog is cancelled. Returns that font.
  static QFont PickFont(QPushButton* button, int pointSize) {
    QFont chosen;
    WhenModalShows([pointSize, &chosen](QWidget* w) {
      auto* d = qobject_cast<QFontDialog*>(w);
      ASSERT_NE(d, nullptr);
      QFont f = d->currentFont();
      for (const QString& family : QFontDatabase::families())
        if (family != f.family()) {
          f.setFamily(family);
          break;
        }
      f.setPointSize(pointSize);
      d->setCurrentFont(f);
      chosen = d->currentFont();
      d->reject();
    });
    button->click();
    return chosen;
  }
  static void PickColour(QPushButton* button, QColor c) {
    WhenModalShows([c](QWidget* w) {
      auto* d = qobject_cast<QColorDialog*>(w);
      ASSERT_NE(d, nullptr);
      d->setCurrentColor(c);
      d->accept();
    });
    button->click();
  }
  void Grab(QWidget* form, const QString& name) {
    form->adjustSize();
    EXPECT_TRUE(form->grab().save(ShotFile(name)));
    // Nothing clipped: every child fits in the form at its size hint.
    for (QWidget* child : form->findChildren<QWidget*>()) {
      if (!child->isVisibleTo(form) || qobject_cast<QWidget*>(child->parent()) != form) continue;
      EXPECT_GE(child->width(), std::min(child->sizeHint().width(), child->minimumSizeHint().width()))
          << child->objectName().toStdString();
    }
  }

  std::vector<std::unique_ptr<THWChannel>> channels_;
};

}  // namespace talmik7::shell
