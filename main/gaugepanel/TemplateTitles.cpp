#include "gaugepanel/TemplateTitles.h"

#include <QLabel>
#include <array>
#include <filesystem>
#include <vector>

#include "Paths.h"
#include "Resource.h"
#include "gaugepanel/MakeRunPanel.h"
#include "gauges/Gauge.h"
#include "gauges/QKBar.h"
#include "gauges/QKMultiBar.h"
#include "gauges/QKTrend.h"

namespace talmik7::gaugepanel {

namespace {

constexpr const char* kShippedTemplate = "Templates/Default.tem";

// The string ids of the titles the shipped template's gauges carry. A gauge
// added to that template takes a title from this list (or an id added here).
std::vector<int> TitleIds() {
  // StrId names each id with its English text; the table check holds the two together.
  static_cast<void>(StrId(2304, "Speed"));
  static_cast<void>(StrId(2306, "Engine Speed"));
  static_cast<void>(StrId(2309, "Air/Fuel Ratio"));
  static_cast<void>(StrId(2312, "Pressure"));
  static_cast<void>(StrId(2314, "Humidity"));
  static_cast<void>(StrId(2316, "Air Temperature"));
  static_cast<void>(StrId(2318, "% Braking"));
  static_cast<void>(StrId(2326, "Power"));
  static_cast<void>(StrId(2342, "Torque"));
  static_cast<void>(StrId(2489, "Power and Torque"));
  return {2304, 2306, 2309, 2312, 2314, 2316, 2318, 2326, 2342, 2489};
}

// The offsets of the languages of the string table (English first).
constexpr std::array<int, 9> kLanguageOffsets{0, 2500, 5000, 7500, 10000, 12500, 15000, 17500, 20000};

// The text of a title without a unit in brackets; `before` and `after` receive the unit's part.
std::string SplitUnit(const std::string& title, std::string& before, std::string& after) {
  before.clear();
  after.clear();
  if (title.starts_with('(')) {
    if (const std::size_t close = title.find(") "); close != std::string::npos) {
      before = title.substr(0, close + 2);
      return title.substr(close + 2);
    }
  }
  if (title.ends_with(')')) {
    if (const std::size_t open = title.rfind(" ("); open != std::string::npos) {
      after = title.substr(open);
      return title.substr(0, open);
    }
  }
  return title;
}

std::string Translated(const std::string& name) {
  if (name.empty()) return name;
  for (int id : TitleIds()) {
    for (int offset : kLanguageOffsets) {
      if (name == LoadStringFromDllIdOffset(id, offset)) return LoadStringFromDllId(id);
    }
  }
  return name;
}

std::vector<std::string> TranslatedLines(std::vector<std::string> lines) {
  for (std::string& line : lines) line = TranslatedTemplateTitle(line);
  return lines;
}

}  // namespace

std::string ShippedTemplatePath() { return platform::FindDataFile(kShippedTemplate); }

bool IsShippedTemplate(const std::string& path) {
  if (path.empty()) return false;
  const std::string shipped = ShippedTemplatePath();
  std::error_code ec;
  return !shipped.empty() && (path == shipped || std::filesystem::equivalent(path, shipped, ec));
}

std::string TranslatedTemplateTitle(const std::string& title) {
  std::string before, after;
  const std::string name = SplitUnit(title, before, after);
  const std::string translated = Translated(name);
  return translated == name ? title : before + translated + after;
}

void TranslateTemplateTitles(TMakeRunPanel& panel) {
  for (int i = 0; i < panel.GaugeCount(); ++i) {
    QWidget* c = panel.Control(i);
    if (auto* l = qobject_cast<QLabel*>(c)) {
      l->setText(QString::fromStdString(TranslatedTemplateTitle(l->text().toStdString())));
    } else if (auto* g = qobject_cast<RGauge*>(c)) {
      g->SetUpperTitle(TranslatedTemplateTitle(g->TitleUpper()));
    } else if (auto* m = qobject_cast<TQKMultiBar*>(c)) {
      m->SetTitle1(TranslatedTemplateTitle(m->TitlePrimary()));
      m->SetTitle2(TranslatedLines(m->TitleSecondary()));
      m->ReInit();
    } else if (auto* b = qobject_cast<TQKBar*>(c)) {
      b->SetTitle1(TranslatedTemplateTitle(b->Title1()));
    } else if (auto* t = qobject_cast<TQKTrend*>(c)) {
      t->SetTitle1(TranslatedTemplateTitle(t->TitlePrimary()));
      t->SetTitle2(TranslatedLines(t->TitleSecondary()));
      t->ReInit();
    }
  }
}

}  // namespace talmik7::gaugepanel
