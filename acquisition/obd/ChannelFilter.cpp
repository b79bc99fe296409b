/*
 * Decides which channels a list shows, turns a channel into the texts of its row, and keeps the
 * filter and two page options in the settings under kOptionsKey. Passes tests one channel against
 * the ticked boxes and the two search texts, which it compares through ContainsNoCase. Load and
 * Save use the same value names, so a name changed in one must change in the other.
 */
#include "obd/ChannelFilter.h"

#include "Registry.h"
#include "SettingsWrite.h"
#include "obd/ArvilInterface.h"

namespace talmik7::obd {

namespace {
// Changes only the ASCII letters a to z; other bytes, such as those of accented letters, stay as
// they are and so match only exactly.
std::string Upper(std::string s) {
  for (char& ch : s)
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  return s;
}
}  // namespace

// An empty part is found in any text, so Passes checks for an empty search text before it calls
// this.
bool ContainsNoCase(const std::string& text, const std::string& part) {
  return Upper(text).find(Upper(part)) != std::string::npos;
}

// With no box ticked and both texts empty, each channel passes.
bool ChannelFilter::Passes(const ChannelBase& c) const {
  const bool anyBox = enabled || disabled || supported || unsupported || unknown || enhanced || generic;
  if (!anyBox && name.empty() && abbreviation.empty()) return true;
  const struct {
    bool checked;
    bool holds;
  } boxes[] = {{enabled, c.enabled != 0},
               {disabled, c.enabled == 0},
               {supported, c.supported == kSupported},
               {unsupported, c.supported == kUnsupported},
               {unknown, c.supported == kSupportUnknown},
               {enhanced, c.enhanced == 1},
               {generic, c.enhanced == 0}};
  // Every ticked box and non-empty text must hold here, so ticking both enabled and disabled lets
  // nothing through.
  if (andMode) {
    for (const auto& b : boxes)
      if (b.checked && !b.holds) return false;
    if (!name.empty() && !ContainsNoCase(c.name, name)) return false;
    if (!abbreviation.empty() && !ContainsNoCase(c.abbreviation, abbreviation)) return false;
    return true;
  }
  // One match is enough here: with supported ticked and name "rpm", an unsupported channel named
  // "Engine RPM" still passes by its name.
  for (const auto& b : boxes)
    if (b.checked && b.holds) return true;
  return (!name.empty() && ContainsNoCase(c.name, name)) ||
         (!abbreviation.empty() && ContainsNoCase(c.abbreviation, abbreviation));
}

RowTexts ChannelRow(const ChannelBase& c, const std::string& yes, const std::string& enabledText,
                    const std::string& disabledText, const std::string& supportedText,
                    const std::string& unsupportedText, const std::string& unknownText) {
  RowTexts r;
  r.cells[0] = c.name;
  r.cells[1] = c.abbreviation;
  r.cells[2] = c.enhanced == 1 ? yes : std::string();
  r.cells[3] = c.enabled ? enabledText : disabledText;
  // Any value other than the two known ones shows the unknown text.
  r.cells[4] = c.supported == kSupported ? supportedText : c.supported == kUnsupported ? unsupportedText : unknownText;
  return r;
}

ChannelPageSettings ChannelPageSettings::Load() {
  ChannelPageSettings s;
  platform::ReadSettings(kOptionsKey, [&s](const platform::Registry& reg) {
    // Hands in the field's present value as the fallback, so the defaults of ChannelPageSettings
    // apply to missing values.
    auto flag = [&](const char* value, bool& out) { out = reg.ReadBool(value, out); };
    flag("FilterAnd", s.filter.andMode);
    flag("FilterEnabled", s.filter.enabled);
    flag("FilterDisabled", s.filter.disabled);
    flag("FilterSupported", s.filter.supported);
    flag("FilterUnsupported", s.filter.unsupported);
    flag("FilterUnknown", s.filter.unknown);
    flag("FilterEnhanced", s.filter.enhanced);
    flag("FilterGeneric", s.filter.generic);
    flag("Autosave", s.autosave);
    s.filter.name = reg.ReadString("FilterName", s.filter.name);
    s.filter.abbreviation = reg.ReadString("FilterAbrev", s.filter.abbreviation);
    flag("UseDefaultPath", s.useDefaultPath);
  });
  return s;
}

bool ChannelPageSettings::Save() const {
  try {
    platform::Registry reg;
    if (!reg.OpenKey(kOptionsKey, true)) return false;
    // The writes form one transaction; a RegistryError among them skips the commit and makes Save
    // return false.
    reg.BeginTransaction();
    reg.WriteBool("UseDefaultPath", useDefaultPath);
    reg.WriteBool("Autosave", autosave);
    reg.WriteBool("FilterAnd", filter.andMode);
    reg.WriteBool("FilterEnabled", filter.enabled);
    reg.WriteBool("FilterDisabled", filter.disabled);
    reg.WriteBool("FilterSupported", filter.supported);
    reg.WriteBool("FilterUnsupported", filter.unsupported);
    reg.WriteBool("FilterUnknown", filter.unknown);
    reg.WriteBool("FilterEnhanced", filter.enhanced);
    reg.WriteBool("FilterGeneric", filter.generic);
    reg.WriteString("FilterName", filter.name);
    reg.WriteString("FilterAbrev", filter.abbreviation);
    reg.CommitTransaction();
    return true;
  } catch (const platform::RegistryError&) {
    return false;
  }
}

}  // namespace talmik7::obd
