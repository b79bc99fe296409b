// The print preview's stored settings under its key: the window's place,
// the arrangement per orientation ("L" or "P" in front of each rectangle's
// name), the logos, what the run information shows and its font. One record,
// read and written only here.
#pragma once

#include <QFont>
#include <QRect>
#include <QString>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace talmik7::print {

struct TPreviewSettings {
  std::vector<std::uint8_t> place;  // the window's saved geometry
  std::optional<QFont> runInfoFont;
  std::optional<bool> lockAspectRatio, showLogo1, showLogo2, showGraph;
  QString logo1Name, logo2Name;
  bool showRunInfoNotes = true, showRunInfoTitles = true, showRunInfoMaxValues = true;
  // Where the run information goes when the operator chose: 1 or 2 (page).
  std::optional<int> showNotes;
  // Two pages side by side; taken only with the run information on page 2.
  std::optional<bool> show2Pages;
  // Only written: whether the page was landscape on a real printer.
  bool landscape = false;
  // The frames by stored name ("LGraphRect", "PNotesRect", ...), and the
  // page they stood on ("LPageRect", "PPageRect"; not in earlier settings).
  std::map<std::string, QRect> rects;

  // Empty when the key was never stored or the settings file cannot be read.
  static std::optional<TPreviewSettings> Read(const std::string& key);
  // False when the settings were not stored (the operator was told).
  bool Write(const std::string& key) const;
};

}  // namespace talmik7::print
