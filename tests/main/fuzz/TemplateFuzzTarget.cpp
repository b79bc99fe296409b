// Fuzz target: any bytes as a gauge template file. A file that is accepted is
// put on a panel and saved again; that save, read back onto a second panel
// of the same size, must save to the same bytes, with every stored size,
// height and count inside the bounds the reader holds them to (nothing of
// it taken inside again). The fuzzer's memory limit catches a value that
// makes a gauge allocate beyond what a panel shows.
#include <QApplication>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "gaugepanel/GaugeTemplate.h"
#include "gaugepanel/MakeRunPanel.h"
#include "tests/support/TestApplication.h"

using namespace talmik7::gaugepanel;

namespace {

void EnsureApp() {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  talmik7::test::EnsureApplication();
}

std::vector<std::uint8_t> Resaved(const TTemplateImage& image, std::vector<std::string>& bounded) {
  TNoPanelEvents events;
  TMakeRunPanel panel(events);
  panel.resize(640, 480);
  bounded = panel.ApplyTemplate(image);
  return panel.TemplateBytes();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  EnsureApp();
  TTemplateImage image;
  if (!ParseTemplate(std::span(data, size), image).empty()) return 0;
  std::vector<std::string> bounded;
  const std::vector<std::uint8_t> first = Resaved(image, bounded);
  TTemplateImage again;
  if (!ParseTemplate(first, again).empty()) std::abort();
  if (Resaved(again, bounded) != first) std::abort();
  if (!bounded.empty()) std::abort();
  return 0;
}

// Under the leak checker: fontconfig keeps a few allocations of its own for
// the life of the process once the panel's fonts are resolved.
extern "C" __attribute__((visibility("default"), used, weak)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig\n";
}
