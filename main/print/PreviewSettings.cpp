// The print preview's settings under its key: the window's place, the
// arrangement per orientation ("L" or "P" in front of each rectangle), the
// logos, what the run information shows and its font. Read when the window
// opens and after a confirmed printer set-up; written when it closes after a
// preview and before the printer set-up.
#include <QAction>
#include <QPrinter>
#include <QScreen>
#include <cstdint>
#include <cstring>
#include <optional>

#include "Registry.h"
#include "SettingsWrite.h"
#include "Resource.h"
#include "UserPrompt.h"
#include "gauges/FrameDraw.h"
#include "print/PreviewForm.h"
#include "print/PrinterAccess.h"
#include "vcl/FontRecord.h"

namespace talmik7::print {

namespace {

constexpr const char* kFontPrefix = "NotesFont";

// A rectangle as stored: left, top, right, bottom, 32-bit little-endian.
std::optional<QRect> ReadRect(const platform::Registry& reg, const std::string& name) {
  const std::vector<std::uint8_t> b = reg.ReadBinary(name, {});
  if (b.size() != 16) return std::nullopt;
  std::int32_t v[4];
  for (int i = 0; i < 4; ++i)
    v[i] = static_cast<std::int32_t>(b[4 * i] | (b[4 * i + 1] << 8) | (b[4 * i + 2] << 16) |
                                     (static_cast<std::uint32_t>(b[4 * i + 3]) << 24));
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
bool ReadFont(const platform::Registry& reg, QFont& font) {
  const std::string p = kFontPrefix;
  for (const char* n : {"Name", "Height", "Bold", "Italic", "Underline", "StrikeOut", "Pitch", "Color"})
    if (!reg.ValueExists(p + n)) return false;
  TFontRecord r;
  ReadFontRecord(reg, p, kNotesFontValues, TFontRecord{}, r);
  if (r.Name.empty() || r.Size == 0 || r.Size < -1000 || r.Size > 1000) return false;
  font.setFamily(QString::fromStdString(r.Name));
  if (r.Size < 0) font.setPixelSize(-r.Size);
  else font.setPointSize(r.Size);
  font.setBold(r.Bold);
  font.setItalic(r.Italic);
  font.setUnderline(r.Underline);
  font.setStrikeOut(r.StrikeOut);
  font.setFixedPitch(r.Pitch == 2);
  return true;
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

}  // namespace

void TPreviewForm::LoadSettings() {
  if (SettingsKey.isEmpty()) return;
  platform::Registry reg;
  if (!reg.OpenKeyToRead(SettingsKey.toStdString())) {
    UpdatePageGeometry();
    RestoreDefaults();
    return;
  }
  QFont font("Arial", 8);
  RunInfoFont = ReadFont(reg, font) ? font : QFont("Arial", 8);
  MeasureLineHeight();
  LockAspectRatio->setChecked(reg.ReadBool("LockAspectRatio", LockAspectRatio->isChecked()));
  const auto show = [&](const char* name, QAction* item, TFrameDraw2* frame) {
    const bool on = reg.ReadBool(name, item->isChecked());
    if (on == item->isChecked()) return;
    item->setChecked(on);
    frame->setVisible(on);
  };
  show("Show Logo 1", ShowLogo1, Logo1Frame);
  show("Show Logo 2", ShowLogo2, Logo2Frame);
  show("Show Graph", ShowGraph, GraphFrame);
  bool logoFailed = false;
  QString failedName;
  for (auto [name, file, logo, frame] :
       {std::tuple{"Logo1Name", &Logo1FileName, &Logo1Picture, Logo1Frame},
        std::tuple{"Logo2Name", &Logo2FileName, &Logo2Picture, Logo2Frame}}) {
    *file = QString::fromStdString(reg.ReadString(name, ""));
    if (file->isEmpty()) continue;
    if (!logo->Load(*file)) {
      // A logo that is gone or unusable: the built-in one, and the operator is told.
      logoFailed = true;
      failedName = *file;
      file->clear();
    }
    frame->setGeometry(FitToPrintableArea(logo->Size(), PreviewPrintable));
  }
  ShowRunInfoNotes = reg.ReadBool("ShowRunInfoNotes", true);
  ShowRunInfoTitles = reg.ReadBool("ShowRunInfoTitles", true);
  ShowRunInfoMaxValues = reg.ReadBool("ShowRunInfoMaxValues", true);
  const int notes = reg.ReadInteger("Show Notes", 0);
  if (notes == 1) ShowNotesPage1Click(false);
  else if (notes == 2 && !RunInfoFrame->isHidden()) ShowNotesPage2Click(false);
  else ShowNotesPage1->setChecked(!RunInfoOnPage2());
  const QString letter = Metrics.PhysicalWidth > Metrics.PhysicalHeight ? "L" : "P";
  const auto rect = [&](const char* name) { return ReadRect(reg, (letter + name).toStdString()); };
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
  reg.CloseKey();
  const bool arranged = graph && logo0 && logo1 && (notesRect || RunInfoOnPage2());
  if (!arranged) {
    UpdatePageGeometry();
    RestoreDefaults();
  } else {
    Rerecord();
  }
  if (logoFailed)
    platform::MessageBox(StrId(2264, "The logo could not be loaded; the built-in logo is used instead:") + "\n" +
                             failedName.toStdString(),
                         StrId(850, "Error"), platform::MB_OK | platform::MB_ICONERROR);
}

void TPreviewForm::SaveSettings() {
  while (Zoom > 1.0) ZoomOutExecute();
  if (SettingsKey.isEmpty()) return;
  const std::string key = SettingsKey.toStdString();
  platform::WriteSettings([this, &key](platform::Registry& reg) {
    if (!reg.OpenKey(key, true)) return;
    WriteFont(reg, RunInfoFont);
    const QByteArray place = saveGeometry();
    reg.WriteBinaryData("WP", place.constData(), static_cast<std::size_t>(place.size()));
    reg.WriteBool("LockAspectRatio", LockAspectRatio->isChecked());
    const bool landscape = Metrics.PhysicalWidth > Metrics.PhysicalHeight;
    reg.WriteBool("Orientation", PrinterInstalled() && landscape);
    reg.WriteBool("Show Logo 1", ShowLogo1->isChecked());
    reg.WriteBool("Show Logo 2", ShowLogo2->isChecked());
    reg.WriteBool("Show Graph", ShowGraph->isChecked());
    reg.WriteBool("Show2Pages", false);
    reg.WriteBool("ShowRunInfoTitles", ShowRunInfoTitles);
    reg.WriteBool("ShowRunInfoNotes", ShowRunInfoNotes);
    reg.WriteBool("ShowRunInfoMaxValues", ShowRunInfoMaxValues);
    if (RunInfoPageChosen) reg.WriteInteger("Show Notes", RunInfoOnPage2() ? 2 : 1);
    const std::string letter = landscape ? "L" : "P";
    WriteRect(reg, letter + "GraphRect", GraphFrame->geometry());
    if (!RunInfoOnPage2()) WriteRect(reg, letter + "NotesRect", RunInfoFrame->geometry());
    WriteRect(reg, letter + "Logo0Rect", Logo1Frame->geometry());
    WriteRect(reg, letter + "Logo1Rect", Logo2Frame->geometry());
    reg.WriteString("Logo1Name", Logo1FileName.toStdString());
    reg.WriteString("Logo2Name", Logo2FileName.toStdString());
  });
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
