// The channel page's filter, its sorting rule and its settings record.
#pragma once

#include <string>

#include "obd/ObdChannel.h"

namespace talmik7::obd {

struct ChannelFilter {
  bool andMode = true;
  bool enabled = false, disabled = false, supported = false, unsupported = false, unknown = false, enhanced = false,
       generic = false;
  std::string name, abbreviation;

  bool Passes(const ChannelBase& c) const;
};

// Whether `text` holds `part`, ASCII letters compared in upper case.
bool ContainsNoCase(const std::string& text, const std::string& part);

// The cell texts of a channel's row: name, abbreviation, enhanced, enabled, supported.
struct RowTexts {
  std::string cells[5];
};
RowTexts ChannelRow(const ChannelBase& c, const std::string& yes, const std::string& enabledText,
                    const std::string& disabledText, const std::string& supportedText,
                    const std::string& unsupportedText, const std::string& unknownText);

// The page's settings, kept under the OBD-II options key.
struct ChannelPageSettings {
  bool useDefaultPath = true;
  bool autosave = true;
  ChannelFilter filter;

  static ChannelPageSettings Load();
  // False when the settings could not be stored.
  bool Save() const;
};

}  // namespace talmik7::obd
