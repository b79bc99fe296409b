/*
 * Carries the page orientation between a QPrinter and the settings key the caller names, as one
 * landscape flag.
 */
#include "print/PageOrientation.h"

#include <QPrinter>

#include "Registry.h"
#include "SettingsWrite.h"

namespace talmik7::print {

namespace {

constexpr const char* kOrientationValue = "Orientation";

bool Landscape(const QPrinter& printer) { return printer.pageLayout().orientation() == QPageLayout::Landscape; }

}  // namespace

void ApplyStoredOrientation(const std::string& key, QPrinter& printer) {
  // The printer's present orientation is the default twice over: for ReadBool when the value is
  // missing, and for the last line when the read sets nothing.
  bool landscape = Landscape(printer);
  platform::ReadSettings(
      key, [&landscape](const platform::Registry& reg) { landscape = reg.ReadBool(kOrientationValue, landscape); });
  printer.setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
}

bool StoreOrientation(const std::string& key, const QPrinter& printer) {
  const bool landscape = Landscape(printer);
  return platform::WriteSettings([&key, landscape](platform::Registry& reg) {
    if (reg.OpenKey(key, true)) reg.WriteBool(kOrientationValue, landscape);
  });
}

}  // namespace talmik7::print
