// The print preview's settings: read when the window opens and after a
// confirmed printer set-up; written when it closes after a preview and
// before the printer set-up.
#include "print/PreviewSettings.h"

#include <QAction>
#include <QPrinter>
#include <QScreen>
#include <cstdint>
#include <cstring>
#include <optional>

#include "Registry.h"
#include "Resource.h"
#include "SettingsWrite.h"
#include "UserPrompt.h"
#include "gauges/FrameDraw.h"
#include "print/PreviewForm.h"
#include "print/PrinterAccess.h"
#include "vcl/FontRecord.h"

namespace talmik7::print {

namespace {

constexpr const char* kFontPrefix = "NotesFont";
// Pixels of the preview either way from its origin that a stored frame edge
// may lie at.
constexpr std::int32_t kFarthestCoord = 100000;

// A rectangle as stored: left, top, right, bottom, 32-bit little-endian.
std::optional<QRect> ReadRect(const platform::Registry& reg, const std::string& name) {
  const std::vector<std::uint8_t> b = reg.ReadBinary(name, {});
  if (b.size() != 16) return std::nullopt;
  std::int32_t v[4];
  for (int i = 0; i < 4; ++i)
    v[i] = static_cast<std::int32_t>(b[4 * i] | (b[4 * i + 1] << 8) | (b[4 * i + 2] << 16) |
                                     (static_cast<std::uint32_t>(b[4 * i + 3]) << 24));
  // A frame lies on the preview's page, a few thousand pixels at most; one
  // beyond this, or turned inside out, is no arrangement of ours and reads as
  // missing (the frame takes its default place).
  for (std::int32_t c : v)
    if (c < -kFarthestCoord || c > kFarthestCoord) return std::nullopt;
  if (v[2] <= v[0] || v[3] <= v[1]) return std::nullopt;
  return QRect(QPoint(v[0], v[1]), QPoint(v[2] - 1, v[3] - 1));
}

void WriteRect(platform::Registry& reg, const std::string& name, const QRect& r) {
  const std::int32_t v[4] = {r.left(), r.top(), r.right() + 1, r.bottom() + 1};
  std::uint8_t b[16];
  for (int i = 0; i < 4; ++i)
    for (int k = 0; k < 4; ++k) b[4 * i + k] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(v[i]) >> (8 * k));
  reg.WriteBinaryData(name, b, sizeof b);
}

// The run information's font: a height in pixels when negative, points when positive.
constexpr TFontValues kNotesFontValues{"Height", -1000, 1000, false};

// All eight values or none; a font without a face or a size is none.
std::optional<QFont> ReadFont(const platform::Registry& reg) {
  const std::string p = kFontPrefix;
  for (const char* n : {"Name", "Height", "Bold", "Italic", "Underline", "StrikeOut", "Pitch", "Color"})
    if (!reg.ValueExists(p + n)) return std::nullopt;
  TFontRecord r;
  ReadFontRecord(reg, p, kNotesFontValues, TFontRecord{}, r);
  if (r.Name.empty() || r.Size == 0 || r.Size < -1000 || r.Size > 1000) return std::nullopt;
  QFont font("Arial", 8);
  font.setFamily(QString::fromStdString(r.Name));
  if (r.Size < 0)
    font.setPixelSize(-r.Size);
  else
    font.setPointSize(r.Size);
  font.setBold(r.Bold);
  font.setItalic(r.Italic);
  font.setUnderline(r.Underline);
  font.setStrikeOut(r.StrikeOut);
  font.setFixedPitch(r.Pitch == 2);
  return font;
}

// Missing or of another type: empty, and the widget keeps its own state.
std::optional<bool> Flag(const platform::Registry& reg, const char* name) {
  if (reg.GetDataType(name) != platform::RegDataType::Integer) return std::nullopt;
  return reg.ReadBool(name, false);
}

void WriteFont(platform::Registry& reg, const QFont& font) {
  TFontRecord r{font.family().toStdString(), font.pixelSize() > 0 ? -font.pixelSize() : font.pointSize()};
  r.Bold = font.bold();
  r.Italic = font.italic();
  r.Underline = font.underline();
  r.StrikeOut = font.strikeOut();
  r.Pitch = font.fixedPitch() ? 2 : 0;
  WriteFontRecord(reg, kFontPrefix, kNotesFontValues, r);
}

constexpr const char* kFrameNames[] = {"GraphRect", "Logo0Rect", "Logo1Rect", "NotesRect", "PageRect"};

}  // namespace

std::optional<TPreviewSettings> TPreviewSettings::Read(const std::string& key) {
  std::optional<TPreviewSettings> read;
  platform::ReadSettings(key, [&read](const platform::Registry& reg) {
    TPreviewSettings s;
    s.place = reg.ReadBinary("WP", {});
    s.runInfoFont = ReadFont(reg);
    s.lockAspectRatio = Flag(reg, "LockAspectRatio");
    s.showLogo1 = Flag(reg, "Show Logo 1");
    s.showLogo2 = Flag(reg, "Show Logo 2");
    s.showGraph = Flag(reg, "Show Graph");
    s.logo1Name = QString::fromStdString(reg.ReadString("Logo1Name", ""));
    s.logo2Name = QString::fromStdString(reg.ReadString("Logo2Name", ""));
    s.showRunInfoNotes = reg.ReadBool("ShowRunInfoNotes", true);
    s.showRunInfoTitles = reg.ReadBool("ShowRunInfoTitles", true);
    s.showRunInfoMaxValues = reg.ReadBool("ShowRunInfoMaxValues", true);
    s.showNotes = reg.ReadInteger("Show Notes", 0);
    s.show2Pages = Flag(reg, "Show2Pages");
    s.landscape = reg.ReadBool("Orientation", false);
    for (const char* letter : {"L", "P"})
      for (const char* frame : kFrameNames) {
        const std::string name = std::string(letter) + frame;
        if (const std::optional<QRect> r = ReadRect(reg, name)) s.rects[name] = *r;
      }
    read = std::move(s);
  });
  return read;
}

bool TPreviewSettings::Write(const std::string& key) const {
  return platform::WriteSettings([this, &key](platform::Registry& reg) {
    if (!reg.OpenKey(key, true)) return;
    if (runInfoFont) WriteFont(reg, *runInfoFont);
    const std::uint8_t none = 0;
    reg.WriteBinaryData("WP", place.empty() ? &none : place.data(), place.size());
    if (lockAspectRatio) reg.WriteBool("LockAspectRatio", *lockAspectRatio);
    reg.WriteBool("Orientation", landscape);
    if (showLogo1) reg.WriteBool("Show Logo 1", *showLogo1);
    if (showLogo2) reg.WriteBool("Show Logo 2", *showLogo2);
    if (showGraph) reg.WriteBool("Show Graph", *showGraph);
    reg.WriteBool("Show2Pages", show2Pages.value_or(false));
    reg.WriteBool("ShowRunInfoTitles", showRunInfoTitles);
    reg.WriteBool("ShowRunInfoNotes", showRunInfoNotes);
    reg.WriteBool("ShowRunInfoMaxValues", showRunInfoMaxValues);
    if (showNotes) reg.WriteInteger("Show Notes", *showNotes);
    for (const auto& [name, r] : rects) WriteRect(reg, name, r);
    reg.WriteString("Logo1Name", logo1Name.toStdString());
    reg.WriteString("Logo2Name", logo2Name.toStdString());
  });
}

void TPreviewForm::LoadSettings() {
  if (SettingsKey.isEmpty()) return;
  // The arrangement is kept as one page shows it (SaveSettings); two pages
  // come back once the frames stand.
  const bool twoPages = TwoPagesShown();
  if (twoPages) SinglePageClick();
  const std::optional<TPreviewSettings> read = TPreviewSettings::Read(SettingsKey.toStdString());
  if (!read) {
    UpdatePageGeometry();
    RestoreDefaults();
    if (twoPages) DoublePageClick();
    return;
  }
  const TPreviewSettings& s = *read;
  RunInfoFont = s.runInfoFont.value_or(QFont("Arial", 8));
  LockAspectRatio->setChecked(s.lockAspectRatio.value_or(LockAspectRatio->isChecked()));
  const auto show = [&](const std::optional<bool>& stored, QAction* item, TFrameDraw2* frame) {
    const bool on = stored.value_or(item->isChecked());
    if (on == item->isChecked()) return;
    item->setChecked(on);
    frame->setVisible(on);
  };
  show(s.showLogo1, ShowLogo1, Logo1Frame);
  show(s.showLogo2, ShowLogo2, Logo2Frame);
  show(s.showGraph, ShowGraph, GraphFrame);
  bool logoFailed = false;
  QString failedName;
  for (auto [stored, file, logo, frame] : {std::tuple{&s.logo1Name, &Logo1FileName, &Logo1Picture, Logo1Frame},
                                           std::tuple{&s.logo2Name, &Logo2FileName, &Logo2Picture, Logo2Frame}}) {
    *file = *stored;
    if (file->isEmpty()) continue;
    if (!logo->Load(*file)) {
      // A logo that is gone or unusable: the built-in one, and the operator is told.
      logoFailed = true;
      failedName = *file;
      file->clear();
    }
    frame->setGeometry(FitToPrintableArea(logo->Size(), PreviewPrintable));
  }
  ShowRunInfoNotes = s.showRunInfoNotes;
  ShowRunInfoTitles = s.showRunInfoTitles;
  ShowRunInfoMaxValues = s.showRunInfoMaxValues;
  const int notes = s.showNotes.value_or(0);
  if (notes == 1)
    ShowNotesPage1Click(false);
  else if (notes == 2 && !RunInfoFrame->isHidden())
    ShowNotesPage2Click(false);
  else
    ShowNotesPage1->setChecked(!RunInfoOnPage2());
  const QString letter = Metrics.PhysicalWidth > Metrics.PhysicalHeight ? "L" : "P";
  const auto stored = [&](const char* name) -> std::optional<QRect> {
    const auto it = s.rects.find((letter + name).toStdString());
    if (it == s.rects.end()) return std::nullopt;
    return it->second;
  };
  // Frames kept from a page of another size (another screen, a window sized
  // otherwise) stand where they stood on it, at this page's size.
  const QSize keptPage = stored("PageRect").value_or(QRect()).size();
  const auto rect = [&](const char* name) -> std::optional<QRect> {
    const std::optional<QRect> r = stored(name);
    if (!r) return r;
    return ScaleToPage(*r, keptPage, Pages[0]->size());
  };
  const std::optional<QRect> graph = rect("GraphRect"), logo0 = rect("Logo0Rect"), logo1 = rect("Logo1Rect"),
                             notesRect = rect("NotesRect");
  if (graph) GraphFrame->setGeometry(ApplyFrameRect(*graph, PreviewPrintable));
  if (logo0) Logo1Frame->setGeometry(ApplyFrameRect(*logo0, PreviewPrintable));
  if (logo1) Logo2Frame->setGeometry(ApplyFrameRect(*logo1, PreviewPrintable));
  if (notesRect && !RunInfoOnPage2()) {
    RunInfoFrame->setGeometry(ApplyFrameRect(*notesRect, PreviewPrintable));
    const int needed = MeasureRunInfo(RunInfoFrame->width());
    if (RunInfoFrame->height() < needed) ShowNotesPage2Click(false);
  }
  const bool arranged = graph && logo0 && logo1 && (notesRect || RunInfoOnPage2());
  if (!arranged) {
    UpdatePageGeometry();
    RestoreDefaults();
  } else {
    Rerecord();
  }
  // Two pages as the operator left them when he put the run information on
  // page 2 himself; else as they are now.
  const bool showTwo = notes == 2 && s.show2Pages ? *s.show2Pages : twoPages;
  if (showTwo && RunInfoOnPage2()) DoublePageClick();
  if (logoFailed)
    platform::MessageBox(StrId(2264, "The logo could not be loaded; the built-in logo is used instead:") + "\n" +
                             failedName.toStdString(),
                         StrId(850, "Error"), platform::MB_OK | platform::MB_ICONERROR);
}

void TPreviewForm::SaveSettings() {
  while (Zoom > 1.0) ZoomOutExecute();
  if (SettingsKey.isEmpty()) return;
  // The frames are kept where one page shows them, so that they come back
  // right in either view.
  const bool twoPages = TwoPagesShown();
  if (twoPages) SinglePageClick();
  TPreviewSettings s;
  s.show2Pages = twoPages;
  s.runInfoFont = RunInfoFont;
  const QByteArray place = saveGeometry();
  s.place.assign(place.begin(), place.end());
  s.lockAspectRatio = LockAspectRatio->isChecked();
  const bool landscape = Metrics.PhysicalWidth > Metrics.PhysicalHeight;
  s.landscape = PrinterInstalled() && landscape;
  s.showLogo1 = ShowLogo1->isChecked();
  s.showLogo2 = ShowLogo2->isChecked();
  s.showGraph = ShowGraph->isChecked();
  s.showRunInfoTitles = ShowRunInfoTitles;
  s.showRunInfoNotes = ShowRunInfoNotes;
  s.showRunInfoMaxValues = ShowRunInfoMaxValues;
  if (RunInfoPageChosen) s.showNotes = RunInfoOnPage2() ? 2 : 1;
  const std::string letter = landscape ? "L" : "P";
  s.rects[letter + "GraphRect"] = GraphFrame->geometry();
  if (!RunInfoOnPage2()) s.rects[letter + "NotesRect"] = RunInfoFrame->geometry();
  s.rects[letter + "Logo0Rect"] = Logo1Frame->geometry();
  s.rects[letter + "Logo1Rect"] = Logo2Frame->geometry();
  s.rects[letter + "PageRect"] = Pages[0]->rect();
  s.logo1Name = Logo1FileName;
  s.logo2Name = Logo2FileName;
  if (twoPages) DoublePageClick();
  s.Write(SettingsKey.toStdString());
}

void TPreviewForm::done(int r) {
  if (SaveOnClose && !saved_) {
    saved_ = true;
    SaveSettings();
  }
  QDialog::done(r);
}

void TPreviewForm::closeEvent(QCloseEvent* e) { QDialog::closeEvent(e); }

}  // namespace talmik7::print
